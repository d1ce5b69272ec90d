#pragma once

#include <QPersistentModelIndex>
#include <QPointer>

class QLineEdit;
class QModelIndex;
class QWidget;
class TDBGrid;
class TDBGridParts;

// The cell editor of a data grid: a line edit opened on the current cell, holding its text until
// the grid writes it into the field (on leaving the cell, Enter, or the dataset asking for its
// pending data), and closed without Qt's own commit.
class TDBGridCellEditor
{
public:
    TDBGridCellEditor(TDBGrid &grid, TDBGridParts &parts);

    // The open editor, or null. An editor the view has already let go of (a reset, a move to
    // another row) is not open.
    QLineEdit *Editor() const;
    // The cell it was opened on.
    const QPersistentModelIndex &Index() const { return m_index; }
    int Column() const { return m_index.column(); }
    // Whether the user changed the open cell's text since it was opened or written.
    bool Modified() const { return m_modified; }
    // Whether the grid itself is closing the editor (the focus passes back to the grid).
    bool Closing() const { return m_closing; }

    // For the grid's delegate: makes the editor of a cell, and shows the cell's value in it.
    QLineEdit *Create(QWidget *parent, const QModelIndex &index);
    void Fill(QLineEdit *editor, const QModelIndex &index);

    // Opens the editor on the current cell; whether it is open.
    bool Open();
    // Writes a changed text into the field, starting the dataset's editing if need be.
    void Write();
    // Closes the editor; text not written is dropped.
    void Close();
    // Follows the grid's read-only setting.
    void UpdateReadOnly();

private:
    TDBGrid &m_grid;
    TDBGridParts &m_parts;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_index;
    bool m_modified = false;
    bool m_closing = false;
};
