#include "TDBGrid.h"

#include "TApplication.h"
#include "TDBGridDelegate.h"
#include "TDBGridModel.h"
#include "TFieldTextValidator.h"
#include "TMessageBox.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Runs a user action; an error goes to the error box and counts as handled.
template <class F>
bool Handled(F action)
{
    try {
        return action();
    } catch (...) {
        HandleGuardedException();
        return true;
    }
}

// The widest text of a 32-bit integer.
const QString WidestInteger = QStringLiteral("-2147483648");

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

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent), m_model(std::make_unique<TDBGridModel>())
{
    m_delegate = new TDBGridDelegate(this);
    setModel(m_model.get());
    setItemDelegate(m_delegate);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);
    setWordWrap(false);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    connect(titles, &QHeaderView::sectionMoved, this, &TDBGrid::ColumnMoved);
    connect(titles, &QHeaderView::sectionResized, this, &TDBGrid::ColumnResized);

    QHeaderView *markers = verticalHeader();
    markers->setSectionsClickable(false);
    markers->setSectionResizeMode(QHeaderView::Fixed);
    markers->setDefaultSectionSize(fontMetrics().height() + 4);
    markers->setFixedWidth(fontMetrics().horizontalAdvance(TDBGridModel::CurrentMarker) + 10);

    m_model->SetOnAboutToReset([this] { ModelAboutToReset(); });
    m_model->SetOnReset([this] { ModelReset(); });
    m_model->SetOnLayout([this] { ApplyLayout(); });
    m_model->SetOnScroll([this] { FollowCurrentRow(); });
    m_model->SetOnCenter([this] { FollowCurrentRow(PositionAtCenter); });
    m_model->SetOnUpdateData([this] { WriteCell(); });
}

TDBGrid::~TDBGrid()
{
    m_model->SetOnAboutToReset(nullptr);
    m_model->SetOnReset(nullptr);
    m_model->SetOnLayout(nullptr);
    m_model->SetOnScroll(nullptr);
    m_model->SetOnCenter(nullptr);
    m_model->SetOnUpdateData(nullptr);
    setModel(nullptr);
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    if (source == m_model->DataSource())
        return;
    CloseEditor();
    m_model->SetDataSource(source);
}

TDataSource *TDBGrid::DataSource() const
{
    return m_model->DataSource();
}

void TDBGrid::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (QLineEdit *editor = CellEditor())
        editor->setReadOnly(!CanChangeCell(m_model->Field(m_editorIndex.column())));
}

TField *TDBGrid::SelectedField() const
{
    const QModelIndex current = currentIndex();
    return m_model->Field(current.isValid() ? current.column() : std::min(m_column, m_model->columnCount() - 1));
}

void TDBGrid::SetSelectedField(const TField *field)
{
    const int column = m_model->ColumnOf(field);
    if (column < 0)
        return;
    WriteCell();
    m_column = column;
    SetColumn(column);
}

QLineEdit *TDBGrid::CellEditor() const
{
    // An editor the view has already let go of (a reset, a move to another row) is not open.
    if (m_editor && m_editorIndex.isValid() && indexWidget(m_editorIndex) == m_editor)
        return m_editor;
    return nullptr;
}

TDataSet *TDBGrid::DataSet() const
{
    return m_model->Active() ? m_model->DataSet() : nullptr;
}

bool TDBGrid::CanChange() const
{
    return !m_readOnly && DataSet();
}

bool TDBGrid::CanChangeCell(const TField *field) const
{
    return CanChange() && field && !field->ReadOnly();
}

// --- model events --------------------------------------------------------------------------------

void TDBGrid::ModelAboutToReset()
{
    // Rows are about to be re-read: an open cell has nothing left to show. Text that was to be
    // kept has been written by the dataset's settling before it got here.
    m_layoutBusy = true;
    CloseEditor();
}

void TDBGrid::ModelReset()
{
    m_layoutBusy = false;
    ApplyLayout();
    FollowCurrentRow();
}

void TDBGrid::ApplyLayout()
{
    const bool busy = m_layoutBusy;
    m_layoutBusy = true;
    QHeaderView *titles = horizontalHeader();
    // Columns stand in field order; a column dragged to a new place has already moved its field.
    for (int visual = 0; visual < titles->count(); ++visual) {
        if (titles->logicalIndex(visual) != visual)
            titles->moveSection(titles->visualIndex(visual), visual);
    }
    for (int column = 0; column < m_model->columnCount(); ++column)
        titles->resizeSection(column, ColumnWidthFor(m_model->Field(column)));
    m_layoutBusy = busy;
}

void TDBGrid::FollowCurrentRow(QAbstractItemView::ScrollHint hint)
{
    const int row = m_model->CurrentRow();
    const int columns = m_model->columnCount();
    if (row < 0 || columns == 0)
        return;
    const QModelIndex index = m_model->index(row, std::clamp(m_column, 0, columns - 1));
    m_following = true;
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_following = false;
    scrollTo(index, hint);
}

// --- columns ---------------------------------------------------------------------------------------

int TDBGrid::CellPadding() const
{
    // The item delegate's text margins on both sides, and the grid line.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
}

int TDBGrid::TitlePadding() const
{
    return 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 2;
}

// A character of a display width is as wide as the digit zero, so that a number as long as the
// display width is shown whole.
double TDBGrid::CharacterWidth() const
{
    return std::max(1.0, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')));
}

int TDBGrid::ColumnWidthFor(const TField *field) const
{
    if (!field)
        return horizontalHeader()->defaultSectionSize();
    int cell = int(std::ceil(field->DisplayWidth() * CharacterWidth())) + CellPadding();
    // Every value of a number column shows whole, its sign included.
    if (field->IsNumeric())
        cell = std::max(cell, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(WidestInteger))) + CellPadding());
    const int title = horizontalHeader()->fontMetrics().horizontalAdvance(field->FieldName()) + TitlePadding();
    return std::max(cell, title);
}

void TDBGrid::ColumnMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    TDataSet *dataSet = DataSet();
    TField *field = m_model->Field(logicalIndex);
    if (m_layoutBusy || !dataSet || !field)
        return;
    // The field goes next to the column it now stands beside, among all fields (hidden ones too).
    QList<TField *> order;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        order.append(dataSet->Fields(i));
    order.removeOne(field);
    const QHeaderView *titles = horizontalHeader();
    int target = 0;
    if (newVisualIndex > oldVisualIndex)
        target = int(order.indexOf(m_model->Field(titles->logicalIndex(newVisualIndex - 1)))) + 1;
    else
        target = int(order.indexOf(m_model->Field(titles->logicalIndex(newVisualIndex + 1))));
    dataSet->MoveField(field, target);
    ApplyLayout();
}

void TDBGrid::ColumnResized(int logicalIndex, int, int newSize)
{
    TField *field = m_model->Field(logicalIndex);
    if (m_layoutBusy || !field)
        return;
    const int characters = std::max(1, int(std::lround((newSize - CellPadding()) / CharacterWidth())));
    field->SetDisplayWidth(characters);
    ApplyLayout();
}

// --- keys ------------------------------------------------------------------------------------------

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (Handled([&] { return HandleKey(event, false); }))
        return;
    if (TFieldTextValidator::KeyTypesText(event)) {
        Handled([&] { TypeKey(event); return true; });
        return;
    }
    // Qt's own moves (with modifiers) or a keyboard search would move the current cell behind
    // the dataset's back.
    if (IsNavigationKey(event->key()) || !event->text().isEmpty())
        return;
    QTableView::keyPressEvent(event);
}

bool TDBGrid::HandleKey(QKeyEvent *event, bool inEditor)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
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
        else if (control && DataSet())
            sign < 0 ? DataSet()->First() : DataSet()->Last();
        return plain || control;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = event->key() == Qt::Key_Home;
        if (control && DataSet()) {
            home ? DataSet()->First() : DataSet()->Last();
            return true;
        }
        if (plain && !inEditor) {
            SetColumn(home ? 0 : m_model->columnCount() - 1);
            return true;
        }
        return false;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (plain && !inEditor) {
            WriteCell();
            SetColumn(column + (event->key() == Qt::Key_Left ? -1 : 1));
            return true;
        }
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & Qt::AltModifier)
            return false;
        if (modifiers & Qt::ControlModifier) {
            // Tab stays inside the grid; Ctrl+Tab is the keyboard's way out of it.
            LeaveByKeyboard(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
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
        if (plain && !CellEditor())
            OpenEditor();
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

void TDBGrid::TypeKey(QKeyEvent *event)
{
    // A key the open editor passed on is not typed a second time.
    if (CellEditor())
        return;
    TDataSet *dataSet = DataSet();
    TField *field = SelectedField();
    if (!dataSet || !CanChangeCell(field))
        return;
    if (!TFieldTextValidator::AcceptsChars(field, event->text())) {
        QApplication::beep();
        return;
    }
    // Editing starts before the cell opens: on an empty dataset it makes the row to type into.
    if (!dataSet->IsEditing())
        DataSource()->Edit();
    if (!dataSet->IsEditing() || !OpenEditor())
        return;
    QCoreApplication::sendEvent(CellEditor(), event);
}

// A key in the cell editor that would change a text the grid must not change.
bool TDBGrid::RefuseEditorKey(const QKeyEvent *event)
{
    if (!TFieldTextValidator::KeyChangesText(event))
        return false;
    TField *field = m_model->Field(m_editorIndex.column());
    if (!CanChangeCell(field))
        return true;
    if (TFieldTextValidator::KeyTypesText(event) && !TFieldTextValidator::AcceptsChars(field, event->text())) {
        QApplication::beep();
        return true;
    }
    TDataSet *dataSet = DataSet();
    if (!dataSet->IsEditing())
        DataSource()->Edit();
    return !dataSet->IsEditing();
}

void TDBGrid::MoveRows(int distance)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || distance == 0)
        return;
    // An untouched new row: there is nothing below it at the end, and leaving it drops it.
    if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified() && !m_cellModified) {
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
    if (distance == 1 && moved == 0 && CanChange() && dataSet->AcceptsNewRow())
        dataSet->Append();
}

void TDBGrid::MoveToRow(int row)
{
    TDataSet *dataSet = DataSet();
    if (dataSet && row >= 0 && row < dataSet->RecordCount())
        dataSet->GotoRecord(dataSet->RecordAt(row));
}

void TDBGrid::SetColumn(int column)
{
    const int row = m_model->CurrentRow();
    if (row < 0 || column < 0 || column >= m_model->columnCount())
        return;
    CloseEditor();
    m_column = column;
    FollowCurrentRow();
}

void TDBGrid::TabMove(bool forward)
{
    TDataSet *dataSet = DataSet();
    const int columns = m_model->columnCount();
    if (!dataSet || columns == 0)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    WriteCell();
    CloseEditor();
    if (forward) {
        if (column + 1 < columns) {
            SetColumn(column + 1);
            return;
        }
        MoveRows(1);
        SetColumn(0);
        return;
    }
    if (column > 0) {
        SetColumn(column - 1);
        return;
    }
    const int before = dataSet->RecNo();
    MoveRows(-1);
    if (dataSet->RecNo() != before)
        SetColumn(columns - 1);
}

void TDBGrid::EnterKey()
{
    if (CellEditor()) {
        WriteCell();
        CloseEditor();
        return;
    }
    if (m_readOnly && ActivationHandled()) {
        emit RowActivated();
        return;
    }
    OpenEditor();
}

bool TDBGrid::ActivationHandled() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TDBGrid::RowActivated)) && m_model->CurrentRow() >= 0;
}

void TDBGrid::EscapeKey()
{
    // A changed cell shows the field again; an unchanged one gives up the row's changes.
    if (CellEditor() && m_cellModified) {
        CloseEditor();
        return;
    }
    CloseEditor();
    TDataSet *dataSet = DataSet();
    if (CanChange() && dataSet->IsEditing())
        dataSet->Cancel();
}

void TDBGrid::RefreshRows()
{
    // As the navigator's refresh: a pending row is posted first (the open cell with it), and
    // stays as typed when that fails.
    TDataSet *dataSet = DataSet();
    if (dataSet && dataSet->Active())
        dataSet->Refresh();
}

void TDBGrid::InsertRow()
{
    // A detail that holds its master's one row takes no second.
    if (!CanChange() || !DataSet()->AcceptsNewRow())
        return;
    // Inserting settles the row first, which writes the open cell.
    DataSet()->Insert();
}

void TDBGrid::DeleteRow()
{
    TDataSet *dataSet = DataSet();
    if (!CanChange() || dataSet->IsEmpty())
        return;
    if (!ConfirmBox(QStringLiteral("Delete record?")))
        return;
    CloseEditor();
    dataSet->Delete();
}

int TDBGrid::PageRows() const
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight - 1);
}

// --- mouse -----------------------------------------------------------------------------------------

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    bool moved = false;
    const bool failed = Handled([&] {
        if (CellEditor() && index != m_editorIndex) {
            WriteCell();
            CloseEditor();
        }
        if (index.row() != m_model->CurrentRow()) {
            MoveToRow(index.row());
            moved = true;
        }
        return false;
    });
    event->accept();
    if (failed) {
        if (QLineEdit *editor = CellEditor())
            editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (moved) {
        // Settling may have dropped a new row above the click: the dataset's row is the one.
        m_column = index.column();
        FollowCurrentRow();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    event->accept();
    if (!index.isValid() || index != currentIndex() || event->button() != Qt::LeftButton)
        return;
    if (ActivationHandled())
        emit RowActivated();
    else
        Handled([&] { return OpenEditor(); });
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The grid's keys and clicks move the dataset first; this catches any other way Qt moves
    // the current cell.
    const bool strayMove = !m_following && current.isValid() && current.row() != m_model->CurrentRow();
    if (strayMove) {
        Handled([&] {
            WriteCell();
            MoveToRow(current.row());
            return true;
        });
    }
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    if (strayMove && current.row() != m_model->CurrentRow())
        QMetaObject::invokeMethod(this, [this] { FollowCurrentRow(); }, Qt::QueuedConnection);
}

// --- focus -----------------------------------------------------------------------------------------

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    FocusLeaving(event->reason());
}

void TDBGrid::FocusLeaving(Qt::FocusReason reason)
{
    // Switching windows (an error or confirmation box among them) or opening a popup is not
    // leaving the grid, nor is a move of the focus between the grid and its cell editor.
    if (m_closingEditor || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || !isVisible())
        return;
    const QWidget *next = QApplication::focusWidget();
    if (next && (next == this || isAncestorOf(next)))
        return;
    Handled([&] {
        try {
            LeaveGrid(next);
        } catch (...) {
            if (QLineEdit *editor = CellEditor())
                editor->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
            throw;
        }
        return true;
    });
}

// Leaving the grid writes the open cell but does not post; an untouched new row is dropped,
// unless the focus goes to another control on the same dataset, where the row is typed on.
void TDBGrid::LeaveGrid(const QWidget *next)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet)
        return;
    const auto *nextControl = dynamic_cast<const TDataAware *>(next);
    const bool sameRowGoesOn = nextControl && nextControl->DataSource() && nextControl->DataSource()->DataSet() == dataSet;
    if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified() && !m_cellModified && !sameRowGoesOn) {
        CloseEditor();
        dataSet->Cancel();
        return;
    }
    WriteCell();
    CloseEditor();
}

// --- the cell editor -------------------------------------------------------------------------------

QLineEdit *TDBGrid::CreateCellEditor(QWidget *parent, const QModelIndex &index)
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    const int column = index.column();
    editor->setValidator(new TFieldTextValidator([this, column] { return m_model->Field(column); }, editor));
    editor->setReadOnly(!CanChangeCell(m_model->Field(column)));
    connect(editor, &QLineEdit::textEdited, this, [this] { m_cellModified = true; });
    m_editor = editor;
    m_editorIndex = index;
    m_cellModified = false;
    return editor;
}

void TDBGrid::FillCellEditor(QLineEdit *editor, const QModelIndex &index)
{
    const QString value = index.data(Qt::EditRole).toString();
    if (!editor->property("filled").toBool()) {
        editor->setProperty("filled", true);
        editor->setText(value);
        editor->selectAll();
        return;
    }
    // The row changed under an untouched cell: show the new value; typed text is kept.
    if (editor == m_editor && !m_cellModified && editor->text() != value)
        editor->setText(value);
}

bool TDBGrid::CellEditorEvent(QLineEdit *editor, QEvent *event)
{
    if (editor != CellEditor())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        return Handled([&] { return HandleKey(key, true) || RefuseEditorKey(key); });
    }
    case QEvent::FocusOut:
        FocusLeaving(static_cast<QFocusEvent *>(event)->reason());
        return false;
    default:
        return false;
    }
}

bool TDBGrid::OpenEditor()
{
    if (CellEditor())
        return true;
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !edit(index, AllEditTriggers, nullptr))
        return false;
    return CellEditor() != nullptr;
}

void TDBGrid::WriteCell()
{
    QLineEdit *editor = CellEditor();
    TDataSet *dataSet = DataSet();
    TField *field = m_model->Field(m_editorIndex.column());
    if (!editor || !m_cellModified || !dataSet || !field)
        return;
    if (!dataSet->IsEditing())
        DataSource()->Edit();
    field->SetAsString(editor->text());
    m_cellModified = false;
}

void TDBGrid::CloseEditor()
{
    QLineEdit *editor = CellEditor();
    m_cellModified = false;
    if (!editor)
        return;
    m_closingEditor = true;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_closingEditor = false;
}

void TDBGrid::LeaveByKeyboard(bool forward)
{
    QWidget *w = this;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (!isAncestorOf(w) && w->window() == window() && w->isVisibleTo(window()) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}
