#pragma once

#include "TDataAware.h"
#include "TDBGridParts.h"

#include <QTableView>

#include <memory>

class QLineEdit;
class TDataSet;
class TDBGridCellEditor;
class TDBGridColumns;
class TDBGridKeys;
class TDBGridModel;
class TField;

// A data grid: a table view over its data source's dataset, one row per row and one column per
// visible field, with the current row marked on the left. Moving in the grid moves the
// dataset's current row. Unless read-only, cells are edited in place: typing, F2 or Enter opens
// a cell; its text goes into the field when the user moves to another cell, presses Enter or
// leaves the grid; moving to another row posts the row. F5 reads the rows again. Leaving drops
// an untouched new row, except for another control on the same dataset. Column order and widths
// belong to the dataset's fields, so every grid on the dataset shows the same layout. However it
// is scrolled, it shows whole rows from the top.
//
// A window that handles RowActivated says what a double-click on a row does (instead of opening
// the cell) and, in a read-only grid, what Enter does.
class TDBGrid : public QTableView, public TDataAware, private TDBGridParts
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    // Re-binds the grid and rebuilds its columns; text typed into a cell and not yet written
    // is dropped.
    void SetDataSource(TDataSource *source) override;
    TDataSource *DataSource() const override;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // The field of the current column, or null.
    TField *SelectedField() const;
    // Makes the column of this field current, on the current row; a field the grid does not
    // show changes nothing.
    void SetSelectedField(const TField *field);
    // The open cell editor, or null.
    QLineEdit *CellEditor() const;
    // A column's width: the field's display width in characters (as wide as the digit zero) or
    // its title, whichever is wider; a number column is at least as wide as "-2147483648".
    int ColumnWidthFor(const TField *field) const;

signals:
    // The user asked for the current row: a double-click on it, or Enter in a read-only grid.
    void RowActivated();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // What the grid's parts ask of it (TDBGridParts).
    TDataSet *DataSet() const override;
    TDBGridModel &Model() const override;
    TDBGridCellEditor &Cell() const override { return *m_cell; }
    bool CanChange() const override;
    bool CanChangeCell(const TField *field) const override;
    bool ActivationHandled() const override;
    void SetColumn(int column) override;
    bool CellEditorEvent(QLineEdit *editor, QEvent *event) override;
    bool OpenEditor(const QModelIndex &index) override;
    void CloseEditor(QWidget *editor) override;

    // Model events.
    void ModelAboutToReset();
    void ModelReset();
    void FollowCurrentRow(QAbstractItemView::ScrollHint hint = EnsureVisible);
    void ShowWholeRows();

    void MoveToRow(int row);

    void FocusLeaving(Qt::FocusReason reason);
    void LeaveGrid(const QWidget *next);

    class TModel;
    std::unique_ptr<TModel> m_model;
    std::unique_ptr<TDBGridColumns> m_columns;
    std::unique_ptr<TDBGridCellEditor> m_cell;
    std::unique_ptr<TDBGridKeys> m_keys;
    bool m_readOnly = false;
    bool m_following = false;
    int m_column = 0;
};
