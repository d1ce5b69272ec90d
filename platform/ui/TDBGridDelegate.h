#pragma once

#include <QStyledItemDelegate>

class TDBGrid;
class TDBGridParts;

// The cell editor factory of a data grid. Qt's own commit and close logic is left out: the
// grid decides when a cell's text goes into its field, so every event of the editor goes to
// the grid first.
class TDBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TDBGridDelegate(TDBGrid *grid, TDBGridParts &parts);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TDBGridParts &m_parts;
};
