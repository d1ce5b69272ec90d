#include "TDBGrid.h"

#include "TApplication.h"
#include "TDBGridCellEditor.h"
#include "TDBGridColumns.h"
#include "TDBGridDelegate.h"
#include "TDBGridKeys.h"
#include "TDBGridModel.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

// The grid's model, telling the grid what it took in; from the grid's destructor on, nothing.
class TDBGrid::TModel final : public TDBGridModel
{
public:
    explicit TModel(TDBGrid &grid) : m_grid(&grid) {}
    void Unbind() { m_grid = nullptr; }

protected:
    void AboutToReset() override
    {
        if (m_grid)
            m_grid->ModelAboutToReset();
    }
    void WasReset() override
    {
        if (m_grid)
            m_grid->ModelReset();
    }
    void ColumnsChanged() override
    {
        if (m_grid)
            m_grid->m_columns->Apply();
    }
    void CurrentRowMoved() override
    {
        if (m_grid)
            m_grid->FollowCurrentRow();
    }
    void CenterCurrentRow() override
    {
        if (m_grid)
            m_grid->FollowCurrentRow(PositionAtCenter);
    }
    void UpdateData() override
    {
        if (m_grid)
            m_grid->m_cell->Write();
    }

private:
    TDBGrid *m_grid;
};

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent),
      m_model(std::make_unique<TModel>(*this)),
      m_columns(std::make_unique<TDBGridColumns>(*this, *m_model)),
      m_cell(std::make_unique<TDBGridCellEditor>(*this, static_cast<TDBGridParts &>(*this))),
      m_keys(std::make_unique<TDBGridKeys>(*this, static_cast<TDBGridParts &>(*this), *m_cell))
{
    setModel(m_model.get());
    setItemDelegate(new TDBGridDelegate(this, static_cast<TDBGridParts &>(*this)));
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
    connect(titles, &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to) { m_columns->ColumnMoved(logical, from, to); });
    connect(titles, &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { m_columns->ColumnResized(logical, size); });

    QHeaderView *markers = verticalHeader();
    markers->setSectionsClickable(false);
    markers->setSectionResizeMode(QHeaderView::Fixed);
    markers->setDefaultSectionSize(fontMetrics().height() + 4);
    markers->setFixedWidth(fontMetrics().horizontalAdvance(TDBGridModel::CurrentMarker) + 10);
}

TDBGrid::~TDBGrid()
{
    m_model->Unbind();
    setModel(nullptr);
}

TDBGridModel &TDBGrid::Model() const
{
    return *m_model;
}

void TDBGrid::showEvent(QShowEvent *event)
{
    m_model->SetShown();
    QTableView::showEvent(event);
}

// The window closes with a cell typed into: its text goes into the field, so that the row
// shows, where it is pending, what the next post would save.
void TDBGrid::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    if (m_cell->Modified())
        Guard([this] { m_cell->Write(); });
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    ShowWholeRows();
}

void TDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    ShowWholeRows();
}

// Scrolled to its end, Qt's view shows the last row at the bottom edge and the top row cut by
// the titles wherever the rows do not fill the view exactly; the grid shows whole rows from the
// top instead, as it does everywhere else, and leaves the rest of the last page empty.
void TDBGrid::ShowWholeRows()
{
    const QScrollBar *bar = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem || bar->maximum() <= 0 || bar->value() != bar->maximum())
        return;
    QHeaderView *markers = verticalHeader();
    const int firstShown = markers->logicalIndex(bar->value());
    if (firstShown < 0 || markers->offset() == markers->sectionPosition(firstShown))
        return;
    markers->setOffsetToSectionPosition(bar->value());
    viewport()->update();
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    // Setting the same source again must not reach Close, which would drop the text of an open
    // cell.
    if (source == m_model->DataSource())
        return;
    m_cell->Close();
    m_model->SetDataSource(source);
}

TDataSource *TDBGrid::DataSource() const
{
    return m_model->DataSource();
}

void TDBGrid::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_cell->UpdateReadOnly();
}

TField *TDBGrid::SelectedField() const
{
    const QModelIndex current = currentIndex();
    // Without a current index the remembered column is used, cut to the last one: column 5 in a
    // grid of 3 columns becomes 2, and a grid without columns gives -1.
    return m_model->Field(current.isValid() ? current.column() : std::min(m_column, m_model->columnCount() - 1));
}

void TDBGrid::SetSelectedField(const TField *field)
{
    const int column = m_model->ColumnOf(field);
    if (column < 0)
        return;
    // SetColumn closes the cell, so its text is written first. m_column is set here as well
    // because SetColumn returns early when there is no current row; the next FollowCurrentRow then
    // picks the column up.
    m_cell->Write();
    m_column = column;
    SetColumn(column);
}

QLineEdit *TDBGrid::CellEditor() const
{
    return m_cell->Editor();
}

int TDBGrid::ColumnWidthFor(const TField *field) const
{
    return m_columns->WidthFor(field);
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

bool TDBGrid::ActivationHandled() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TDBGrid::RowActivated)) && m_model->CurrentRow() >= 0;
}

// --- model events --------------------------------------------------------------------------------

void TDBGrid::ModelAboutToReset()
{
    // Rows are about to be re-read: an open cell has nothing left to show. Text that was to be
    // kept has been written by the dataset's settling before it got here.
    m_columns->SetResetting(true);
    m_cell->Close();
}

void TDBGrid::ModelReset()
{
    m_columns->SetResetting(false);
    m_columns->Apply();
    FollowCurrentRow();
}

void TDBGrid::FollowCurrentRow(QAbstractItemView::ScrollHint hint)
{
    const int row = m_model->CurrentRow();
    const int columns = m_model->columnCount();
    if (row < 0 || columns == 0)
        return;
    // The remembered column may lie past the end after the fields change: 5 with 3 columns left
    // gives 2, which currentChanged stores in m_column once the index moves.
    const QModelIndex index = m_model->index(row, std::clamp(m_column, 0, columns - 1));
    // Tells currentChanged that this move follows the dataset, so that it does not write the cell
    // and move the dataset in turn.
    m_following = true;
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_following = false;
    scrollTo(index, hint);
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
    // Drops text not yet written, so a caller that wants to keep it calls Write beforehand, as
    // SetSelectedField does.
    m_cell->Close();
    m_column = column;
    FollowCurrentRow();
}

// --- keys and mouse --------------------------------------------------------------------------------

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (!m_keys->GridKey(event))
        QTableView::keyPressEvent(event);
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    bool moved = false;
    const bool failed = GuardHandled([&] {
        // A click inside the open cell leaves it open. For another cell, an error from Write skips
        // both Close and the move, so the refused text stays in its editor on the old row.
        if (CellEditor() && index != m_cell->Index()) {
            m_cell->Write();
            m_cell->Close();
        }
        if (index.row() != m_model->CurrentRow()) {
            MoveToRow(index.row());
            moved = true;
        }
        return false;
    });
    event->accept();
    // The press is not passed on to QTableView, which would make the clicked cell current although
    // the write or the move failed.
    if (failed) {
        if (QLineEdit *editor = CellEditor())
            editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (moved) {
        // Settling may have dropped a new row above the click: the dataset's row is the one.
        m_column = index.column();
        // If settling drops a new row 2 after a click on row 5, the clicked record is now row 4.
        // QTableView would go by whatever lies under the mouse now, so it does not get the press.
        FollowCurrentRow();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    event->accept();
    // The first press has already made the cell current; when that move failed, the index differs
    // and the double-click does nothing.
    if (!index.isValid() || index != currentIndex() || event->button() != Qt::LeftButton)
        return;
    if (ActivationHandled())
        emit RowActivated();
    else
        GuardHandled([&] { return m_cell->Open(); });
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The grid's keys and clicks move the dataset first; this catches any other way Qt moves
    // the current cell.
    const bool strayMove = !m_following && current.isValid() && current.row() != m_model->CurrentRow();
    if (strayMove) {
        Guard([&] {
            m_cell->Write();
            MoveToRow(current.row());
        });
    }
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    // When the dataset stayed on another row, the view has to go back to it. The call is queued
    // because the selection model is still in the middle of reporting this change.
    if (strayMove && current.row() != m_model->CurrentRow())
        QMetaObject::invokeMethod(this, [this] { FollowCurrentRow(); }, Qt::QueuedConnection);
}

// --- focus -----------------------------------------------------------------------------------------

bool TDBGrid::OpenEditor(const QModelIndex &index)
{
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void TDBGrid::CloseEditor(QWidget *editor)
{
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TDBGrid::CellEditorEvent(QLineEdit *editor, QEvent *event)
{
    // An editor the view has already let go of can still send events; they must not act on the
    // cell that is open now.
    if (editor != CellEditor())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return m_keys->EditorKey(static_cast<QKeyEvent *>(event));
    case QEvent::FocusOut:
        FocusLeaving(static_cast<QFocusEvent *>(event)->reason());
        return false;
    default:
        return false;
    }
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    FocusLeaving(event->reason());
}

void TDBGrid::FocusLeaving(Qt::FocusReason reason)
{
    // Switching windows (an error or confirmation box among them) or opening a popup is not
    // leaving the grid, nor is a move of the focus between the grid and its cell editor.
    if (m_cell->Closing() || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || !isVisible())
        return;
    // Qt names the new focus widget before it sends the focus-out event, so this is where the
    // focus is going, or null. The cell editor is a descendant of the grid and counts as inside.
    const QWidget *next = QApplication::focusWidget();
    if (next && (next == this || isAncestorOf(next)))
        return;
    Guard([&] {
        try {
            LeaveGrid(next);
        } catch (...) {
            // A failed Write leaves the cell open, so the focus returns to the refused text; the
            // error then goes on to Guard.
            if (QLineEdit *editor = CellEditor())
                editor->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
            throw;
        }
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
    // Text in an open cell has not reached the dataset, so the row counts as untouched only if the
    // cell is unmodified too. With no next widget, or one that is not data-aware, sameRowGoesOn is
    // false and an untouched row is dropped.
    if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified() && !m_cell->Modified() && !sameRowGoesOn) {
        m_cell->Close();
        dataSet->Cancel();
        return;
    }
    m_cell->Write();
    m_cell->Close();
}
