#pragma once

#include "TDataAware.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <memory>

class QLineEdit;
class TDataSet;
class TDBGridDelegate;
class TDBGridModel;
class TField;

// A data grid: a table view over its data source's dataset, one row per row and one column per
// visible field, with the current row marked on the left. Moving in the grid moves the
// dataset's current row. Unless read-only, cells are edited in place: typing, F2 or Enter opens
// a cell; its text goes into the field when the user moves to another cell, presses Enter or
// leaves the grid; moving to another row posts the row. F5 reads the rows again. Leaving drops
// an untouched new row, except for another control on the same dataset. Column order and widths
// belong to the dataset's fields, so every grid on the dataset shows the same layout.
//
// A window that handles RowActivated says what a double-click on a row does (instead of opening
// the cell) and, in a read-only grid, what Enter does.
class TDBGrid : public QTableView, public TDataAware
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
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // Moves the focus to the next (or previous) control after the grid in the tab order.
    void LeaveByKeyboard(bool forward);
    friend class TDBGridDelegate;

    TDataSet *DataSet() const;
    bool CanChange() const;
    bool CanChangeCell(const TField *field) const;

    // Model events.
    void ModelAboutToReset();
    void ModelReset();
    void ApplyLayout();
    void FollowCurrentRow(QAbstractItemView::ScrollHint hint = EnsureVisible);

    // Columns moved or resized with the mouse.
    void ColumnMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void ColumnResized(int logicalIndex, int oldSize, int newSize);
    double CharacterWidth() const;
    int CellPadding() const;
    int TitlePadding() const;

    // Keys, on the grid or in its cell editor.
    bool HandleKey(QKeyEvent *event, bool inEditor);
    void TypeKey(QKeyEvent *event);
    bool RefuseEditorKey(const QKeyEvent *event);
    void MoveRows(int distance);
    void MoveToRow(int row);
    void SetColumn(int column);
    void TabMove(bool forward);
    void EnterKey();
    bool ActivationHandled() const;
    void EscapeKey();
    void RefreshRows();
    void InsertRow();
    void DeleteRow();
    int PageRows() const;

    // The cell editor.
    QLineEdit *CreateCellEditor(QWidget *parent, const QModelIndex &index);
    void FillCellEditor(QLineEdit *editor, const QModelIndex &index);
    bool CellEditorEvent(QLineEdit *editor, QEvent *event);
    bool OpenEditor();
    void WriteCell();
    void CloseEditor();
    void FocusLeaving(Qt::FocusReason reason);
    void LeaveGrid(const QWidget *next);

    std::unique_ptr<TDBGridModel> m_model;
    TDBGridDelegate *m_delegate = nullptr;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_cellModified = false;
    bool m_readOnly = false;
    bool m_following = false;
    bool m_layoutBusy = false;
    bool m_closingEditor = false;
    int m_column = 0;
};
