/*
 * Passes the view's requests for a cell's widget and value to the grid's cell editor object, and
 * the events of a line edit to the grid itself, whose answer decides whether the widget sees them.
 */
#include "TDBGridDelegate.h"

#include "TDBGrid.h"
#include "TDBGridCellEditor.h"

#include <QLineEdit>

TDBGridDelegate::TDBGridDelegate(TDBGrid *grid, TDBGridParts &parts)
    : QStyledItemDelegate(grid), m_parts(parts)
{
}

QWidget *TDBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &index) const
{
    return m_parts.Cell().Create(parent, index);
}

void TDBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(editor))
        m_parts.Cell().Fill(lineEdit, index);
}

void TDBGridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The grid writes the cell's text into its field itself (TDBGridCellEditor::Write).
}

bool TDBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The base class filter is not called, because it would commit or close the editor on Tab,
    // Enter, Escape or loss of focus.
    if (auto *lineEdit = qobject_cast<QLineEdit *>(object))
        return m_parts.CellEditorEvent(lineEdit, event);
    return false;
}
