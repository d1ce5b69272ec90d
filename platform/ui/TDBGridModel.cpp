/*
 * Presents a dataset to a table view, with a row for a record and a column for a visible field.
 * The column list, row count and marker row are cached, while cell texts are read from the dataset
 * on request. A change in the dataset is answered either by a full reset or by signals for just
 * the cells and headers concerned. The cached row count must change only between the matching
 * begin and end calls, or the view and the model disagree about the rows.
 */
#include "TDBGridModel.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"

const QString TDBGridModel::CurrentMarker = QStringLiteral("\u25B6");
const QString TDBGridModel::EditMarker = QStringLiteral("\u270E");
const QString TDBGridModel::InsertMarker = QStringLiteral("*");

TDBGridModel::TDBGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

TField *TDBGridModel::Field(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
}

int TDBGridModel::CurrentRow() const
{
    // RecNo counts from 1 and rows from 0, so record 1 is row 0. The result -1 matches no row.
    return Active() ? DataSet()->RecNo() - 1 : -1;
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    const TField *field = Field(index.column());
    // An invalid index has column -1, for which Field returns null, so it ends here too.
    if (!field || !Active() || index.row() >= m_rowCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Both roles give the same text, so a cell opens for editing with exactly what it
        // displayed.
        return TField::ValueToText(DataSet()->RowValue(index.row(), field));
    case Qt::TextAlignmentRole:
        return field->IsNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                  : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const TField *field = Field(section);
        if (field && role == Qt::DisplayRole)
            return field->FieldName();
        return QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // Without an active dataset CurrentRow is -1 and matches no section, so the state below is
    // asked only of an active one.
    if (section != CurrentRow())
        return QString();
    switch (DataSet()->State()) {
    case TDataSetState::dsEdit:
        return EditMarker;
    case TDataSetState::dsInsert:
        return InsertMarker;
    default:
        return CurrentMarker;
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells count as editable even in a read-only grid; there the editor itself is made read-only
    // when it is created.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TDBGridModel::LayoutChanged()
{
    // The lists are compared in order, so a field moved to another place causes a reset just as a
    // newly hidden one does.
    if (VisibleFields() != m_columns) {
        Reset();
        return;
    }
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    ColumnsChanged();
}

// The same columns: the view is told of the rows added or taken at the end and that every row
// may show anew, and keeps what it made for the rows it had (after a reset it makes its marker
// header again, a section a row: at a Refresh of millions of rows, or each time a detail follows
// its master).
void TDBGridModel::DataSetChanged()
{
    if (!m_shown || VisibleFields() != m_columns) {
        Reset();
        return;
    }
    AboutToReset();
    const int rows = RowsToShow();
    if (rows > m_rowCount) {
        // Both bounds are inclusive: growing from 3 rows to 5 announces rows 3 to 4, and shrinking
        // from 5 to 3 removes the same two.
        beginInsertRows(QModelIndex(), m_rowCount, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    } else if (rows < m_rowCount) {
        beginRemoveRows(QModelIndex(), rows, m_rowCount - 1);
        m_rowCount = rows;
        endRemoveRows();
    }
    if (m_rowCount > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_columns.size()) - 1));
    // Comes after the new row count is set, because MarkerMoved checks the old marker row against
    // it and skips a row that is gone.
    MarkerMoved();
    WasReset();
}

void TDBGridModel::SetShown()
{
    if (m_shown)
        return;
    m_shown = true;
    if (RowsToShow() != m_rowCount)
        Reset();
}

int TDBGridModel::RowsToShow() const
{
    // While m_shown is false the dataset is not even asked for its record count, and the model has
    // no rows.
    return m_shown && Active() ? DataSet()->RecordCount() : 0;
}

bool TDBGridModel::ResetOnNewRowCount()
{
    // A true result tells the caller that the reset has already renewed everything, so its
    // narrower signals are not needed.
    if (RowsToShow() == m_rowCount)
        return false;
    Reset();
    return true;
}

void TDBGridModel::DataSetScrolled(bool centered)
{
    if (!ResetOnNewRowCount()) {
        // MarkerMoved changes m_markerRow, so the two calls name different rows: on a move from
        // row 2 to row 5, the first repaints 2 and the second 5.
        RowChanged(m_markerRow);
        MarkerMoved();
        RowChanged(m_markerRow);
        CurrentRowMoved();
    }
    if (centered)
        CenterCurrentRow();
}

void TDBGridModel::RecordChanged(TField *field)
{
    if (ResetOnNewRowCount())
        return;
    const int row = CurrentRow();
    // A null field means the whole row changed. For a field without a column neither branch
    // signals, and only the marker is renewed.
    const int column = field ? ColumnOf(field) : -1;
    if (row >= 0 && column >= 0)
        emit dataChanged(index(row, column), index(row, column));
    else if (!field)
        RowChanged(row);
    MarkerMoved();
}

void TDBGridModel::EditingChanged()
{
    // The current row may be the same as before; MarkerMoved still signals its header, which then
    // shows the marker for the new state.
    if (!ResetOnNewRowCount())
        MarkerMoved();
}

QList<TField *> TDBGridModel::VisibleFields() const
{
    QList<TField *> fields;
    if (!Active())
        return fields;
    const TDataSet *dataSet = DataSet();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        if (dataSet->Fields(i)->Visible())
            fields.append(dataSet->Fields(i));
    }
    return fields;
}

void TDBGridModel::Reset()
{
    AboutToReset();
    // The three cached values are replaced together inside the reset, so the view does not meet
    // new columns with an old row count.
    beginResetModel();
    m_columns = VisibleFields();
    m_rowCount = RowsToShow();
    m_markerRow = CurrentRow();
    endResetModel();
    WasReset();
}

void TDBGridModel::RowChanged(int row)
{
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

// Repaints the marker of the row that had it and of the row that has it now.
void TDBGridModel::MarkerMoved()
{
    const int old = m_markerRow;
    m_markerRow = CurrentRow();
    // When the marker stays on its row, this signal alone repaints it, and the one below is
    // skipped as a duplicate.
    if (old >= 0 && old < m_rowCount)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (m_markerRow >= 0 && m_markerRow < m_rowCount && m_markerRow != old)
        emit headerDataChanged(Qt::Vertical, m_markerRow, m_markerRow);
}
