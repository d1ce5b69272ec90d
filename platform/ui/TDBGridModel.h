#pragma once

#include "platform/db/dataset/TDataLink.h"

#include <QAbstractTableModel>
#include <QList>

class TField;

// The table model of a data grid: a data link that adapts its data source's dataset to Qt's
// views without copying rows. One row per row of the dataset's view, one column per visible
// field in field order; cells are read from the dataset on demand (the current row shows its
// edit buffer). The vertical header is the marker column: the current row, and whether it is
// being edited or inserted.
class TDBGridModel : public QAbstractTableModel, public TDataLink
{
    Q_OBJECT
public:
    static const QString CurrentMarker;   // browsing
    static const QString EditMarker;      // the current row is being edited
    static const QString InsertMarker;    // the current row is a new row

    explicit TDBGridModel(QObject *parent = nullptr);

    TField *Field(int column) const;
    int ColumnOf(const TField *field) const { return int(m_columns.indexOf(const_cast<TField *>(field))); }
    // The row of the dataset's current row, -1 when there is none.
    int CurrentRow() const;

    // The rows are shown to the view only once the grid has been shown: a view keeps a header
    // section for every row, which a grid in a window never opened need not hold.
    void SetShown();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    // What the grid does once the model has taken an event in (nothing unless overridden):
    // before a reset (the grid closes its cell editor) and after it,
    virtual void AboutToReset() {}
    virtual void WasReset() {}
    // the columns' order or widths changed,
    virtual void ColumnsChanged() {}
    // the current row moved (and is to be shown in the middle),
    virtual void CurrentRowMoved() {}
    virtual void CenterCurrentRow() {}
    // and the pending cell text is to be written into its field (UpdateData; errors pass to
    // the dataset's caller).

    void ActiveChanged() override { Reset(); }
    void DataSetChanged() override;
    void LayoutChanged() override;
    void DataSetScrolled(bool centered) override;
    void RecordChanged(TField *field) override;
    void EditingChanged() override;

private:
    // Whatever the dataset says, a view must never see a row count it was not told about:
    // resets when the count differs, and says whether it did.
    bool ResetOnNewRowCount();
    int RowsToShow() const;
    QList<TField *> VisibleFields() const;
    void Reset();
    void RowChanged(int row);
    void MarkerMoved();

    QList<TField *> m_columns;
    int m_rowCount = 0;
    int m_markerRow = -1;
    bool m_shown = false;
};
