#include "TDBGridKeys.h"

#include "TApplication.h"
#include "TDBGrid.h"
#include "TDBGridCellEditor.h"
#include "TDBGridModel.h"
#include "TFieldTextValidator.h"
#include "TMessageBox.h"
#include "UiMessages.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

TDBGridKeys::TDBGridKeys(TDBGrid &grid, TDBGridParts &parts, TDBGridCellEditor &cell)
    : m_grid(grid), m_parts(parts), m_cell(cell)
{
}

bool TDBGridKeys::GridKey(QKeyEvent *event)
{
    if (GuardHandled([&] { return HandleKey(event, false); }))
        return true;
    if (TFieldTextValidator::KeyTypesText(event)) {
        Guard([&] { TypeKey(event); });
        return true;
    }
    // Qt's own moves (with modifiers) or a keyboard search would move the current cell behind
    // the dataset's back.
    return IsNavigationKey(event->key()) || !event->text().isEmpty();
}

bool TDBGridKeys::EditorKey(QKeyEvent *event)
{
    return GuardHandled([&] { return HandleKey(event, true) || RefuseEditorKey(event); });
}

bool TDBGridKeys::HandleKey(QKeyEvent *event, bool inEditor)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const QModelIndex current = m_grid.currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    TDataSet *dataSet = m_parts.DataSet();
    switch (event->key()) {
    case Qt::Key_Up:
        if (plain)
            MoveRows(-1);
        return plain;
    case Qt::Key_Down:
        if (plain)
            MoveRows(1);
        return plain;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int sign = event->key() == Qt::Key_PageUp ? -1 : 1;
        if (plain)
            MoveRows(sign * PageRows());
        else if (control && dataSet)
            sign < 0 ? dataSet->First() : dataSet->Last();
        return plain || control;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = event->key() == Qt::Key_Home;
        if (control && dataSet) {
            home ? dataSet->First() : dataSet->Last();
            return true;
        }
        if (plain && !inEditor) {
            m_parts.SetColumn(home ? 0 : m_parts.Model().columnCount() - 1);
            return true;
        }
        return false;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (plain && !inEditor) {
            m_cell.Write();
            m_parts.SetColumn(column + (event->key() == Qt::Key_Left ? -1 : 1));
            return true;
        }
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & Qt::AltModifier)
            return false;
        if ((modifiers & Qt::ControlModifier) || m_grid.ReadOnly()) {
            // In a grid that is typed into, Tab moves between its cells and Ctrl+Tab is the
            // keyboard's way out of it; a read-only grid has no cells to type into, and Tab
            // leaves it as it leaves any other control.
            LeaveByKeyboard(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            return true;
        }
        TabMove(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain)
            EnterKey();
        return plain;
    case Qt::Key_F2:
        if (plain && !m_cell.Editor())
            m_cell.Open();
        return plain;
    case Qt::Key_Escape:
        if (plain)
            EscapeKey();
        return plain;
    case Qt::Key_F5:
        if (plain)
            RefreshRows();
        return plain;
    case Qt::Key_Insert:
        if (event->modifiers() == Qt::NoModifier)
            InsertRow();
        return event->modifiers() == Qt::NoModifier;
    case Qt::Key_Delete:
        if (control)
            DeleteRow();
        return control;
    default:
        return false;
    }
}

void TDBGridKeys::TypeKey(QKeyEvent *event)
{
    // A key the open editor passed on is not typed a second time.
    if (m_cell.Editor())
        return;
    TDataSet *dataSet = m_parts.DataSet();
    TField *field = m_grid.SelectedField();
    if (!dataSet || !m_parts.CanChangeCell(field))
        return;
    if (!TFieldTextValidator::AcceptsChars(field, event->text())) {
        QApplication::beep();
        return;
    }
    // Editing starts before the cell opens: on an empty dataset it makes the row to type into.
    if (!dataSet->IsEditing())
        m_grid.DataSource()->Edit();
    if (!dataSet->IsEditing() || !m_cell.Open())
        return;
    QCoreApplication::sendEvent(m_cell.Editor(), event);
}

// A key in the cell editor that would change a text the grid must not change.
bool TDBGridKeys::RefuseEditorKey(const QKeyEvent *event)
{
    if (!TFieldTextValidator::KeyChangesText(event))
        return false;
    TField *field = m_parts.Model().Field(m_cell.Column());
    if (!m_parts.CanChangeCell(field))
        return true;
    if (TFieldTextValidator::KeyTypesText(event) && !TFieldTextValidator::AcceptsChars(field, event->text())) {
        QApplication::beep();
        return true;
    }
    TDataSet *dataSet = m_parts.DataSet();
    if (!dataSet->IsEditing())
        m_grid.DataSource()->Edit();
    return !dataSet->IsEditing();
}

void TDBGridKeys::MoveRows(int distance)
{
    TDataSet *dataSet = m_parts.DataSet();
    if (!dataSet || distance == 0)
        return;
    // An untouched new row: there is nothing below it at the end, and leaving it drops it.
    if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified() && !m_cell.Modified()) {
        const bool last = dataSet->RecNo() == dataSet->RecordCount();
        if (distance > 0 && last)
            return;
        if (distance > 0 || last) {
            dataSet->Cancel();
            const int rest = distance > 0 ? distance - 1 : distance + 1;
            if (rest != 0)
                dataSet->MoveBy(rest);
            return;
        }
    }
    const int moved = dataSet->MoveBy(distance);
    if (distance == 1 && moved == 0 && m_parts.CanChange() && dataSet->AcceptsNewRow())
        dataSet->Append();
}

void TDBGridKeys::TabMove(bool forward)
{
    TDataSet *dataSet = m_parts.DataSet();
    const int columns = m_parts.Model().columnCount();
    if (!dataSet || columns == 0)
        return;
    const QModelIndex current = m_grid.currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    m_cell.Write();
    m_cell.Close();
    if (forward) {
        if (column + 1 < columns) {
            m_parts.SetColumn(column + 1);
            return;
        }
        MoveRows(1);
        m_parts.SetColumn(0);
        return;
    }
    if (column > 0) {
        m_parts.SetColumn(column - 1);
        return;
    }
    const int before = dataSet->RecNo();
    MoveRows(-1);
    if (dataSet->RecNo() != before)
        m_parts.SetColumn(columns - 1);
}

// Moves the focus to the next (or previous) control after the grid in the tab order.
void TDBGridKeys::LeaveByKeyboard(bool forward)
{
    QWidget *w = &m_grid;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == &m_grid)
            return;
        if (!m_grid.isAncestorOf(w) && w->window() == m_grid.window() && w->isVisibleTo(m_grid.window())
            && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TDBGridKeys::EnterKey()
{
    if (m_cell.Editor()) {
        m_cell.Write();
        m_cell.Close();
        return;
    }
    if (m_grid.ReadOnly() && m_parts.ActivationHandled()) {
        emit m_grid.RowActivated();
        return;
    }
    m_cell.Open();
}

void TDBGridKeys::EscapeKey()
{
    // A changed cell shows the field again; an unchanged one gives up the row's changes.
    if (m_cell.Editor() && m_cell.Modified()) {
        m_cell.Close();
        return;
    }
    m_cell.Close();
    TDataSet *dataSet = m_parts.DataSet();
    if (m_parts.CanChange() && dataSet->IsEditing())
        dataSet->Cancel();
}

void TDBGridKeys::RefreshRows()
{
    // As the navigator's refresh: a pending row is posted first (the open cell with it), and
    // stays as typed when that fails.
    TDataSet *dataSet = m_parts.DataSet();
    if (dataSet && dataSet->Active())
        dataSet->BeginRefresh();
}

void TDBGridKeys::InsertRow()
{
    // A detail that holds its master's one row takes no second.
    if (!m_parts.CanChange() || !m_parts.DataSet()->AcceptsNewRow())
        return;
    // Inserting settles the row first, which writes the open cell.
    m_parts.DataSet()->Insert();
}

void TDBGridKeys::DeleteRow()
{
    TDataSet *dataSet = m_parts.DataSet();
    if (!m_parts.CanChange() || dataSet->IsEmpty())
        return;
    if (!ConfirmBox(UiMessages::DeleteRecord()))
        return;
    m_cell.Close();
    dataSet->Delete();
}

int TDBGridKeys::PageRows() const
{
    const int rowHeight = std::max(1, m_grid.verticalHeader()->defaultSectionSize());
    return std::max(1, m_grid.viewport()->height() / rowHeight - 1);
}
