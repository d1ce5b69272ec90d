#pragma once

class QKeyEvent;
class TDBGrid;
class TDBGridParts;
class TDBGridCellEditor;

// The keys of a data grid, on the grid or in its open cell editor. Up, Down and the page keys
// move the dataset's current row (Down past the last row appends one; leaving an untouched new
// row drops it), Left, Right, Home, End and Tab move between cells, Ctrl+Tab leaves the grid (Tab too,
// in a read-only grid);
// typing, F2 and Enter open a cell, Enter writes it, Escape drops the cell's or the row's
// changes; Insert, Ctrl+Delete and F5 insert, delete and read the rows again.
class TDBGridKeys
{
public:
    TDBGridKeys(TDBGrid &grid, TDBGridParts &parts, TDBGridCellEditor &cell);

    // A key pressed on the grid: whether the grid used it or must keep it from Qt's view.
    bool GridKey(QKeyEvent *event);
    // A key pressed in the open cell editor: whether the editor must not see it.
    bool EditorKey(QKeyEvent *event);

private:
    bool HandleKey(QKeyEvent *event, bool inEditor);
    void TypeKey(QKeyEvent *event);
    bool RefuseEditorKey(const QKeyEvent *event);
    void MoveRows(int distance);
    void TabMove(bool forward);
    void LeaveByKeyboard(bool forward);
    void EnterKey();
    void EscapeKey();
    void RefreshRows();
    void InsertRow();
    void DeleteRow();
    int PageRows() const;

    TDBGrid &m_grid;
    TDBGridParts &m_parts;
    TDBGridCellEditor &m_cell;
};
