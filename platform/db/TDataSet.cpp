/*
 * Holds the rows of a table or query for the controls bound to it and carries edits back to the
 * database. Rows live in a TRowStore, which datasets on the same whole table can share, and are
 * shown through a view of record numbers; a detail's view is the part of its key index that
 * matches the master's key. Edits gather in a buffer that Post writes and Cancel drops. Before a
 * move, an edit or a post, deCheckBrowseMode lets the details settle, and an exception from them
 * stops the operation.
 */
#include "TDataSet.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TDataSource.h"
#include "TField.h"
#include "TMasterDataLink.h"
#include "TRowWriter.h"
#include "TRowFetch.h"
#include "TTableReadAhead.h"
#include "TTransaction.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

TDataSet::TDataSet(QObject *parent)
    : QObject(parent), m_store(std::make_shared<TRowStore>())
{
}

void TDataSet::SetConnection(TADOConnection *connection)
{
    // Joining the connection's list lets Delete on another dataset find this one and drop the rows
    // that went with a deleted master.
    m_connection = connection;
    if (m_connection)
        m_connection->AddDataSet(this);
}

TDataSet::~TDataSet()
{
    if (m_shared)
        m_shared->Leave(this);
    // A copy, since detaching a source can change m_sources during the loop.
    const auto sources = m_sources;
    for (TDataSource *source : sources)
        source->SetDataSet(nullptr);
}

// --- messages -------------------------------------------------------------------------------

// The one rule for the dataset's name in messages: what the dataset refuses on its own account
// (its state, its fields, its connection, a master row not yet written) is raised here and
// reads "<name>: <message>" (just the message for a dataset without a name). What the database
// answered, and the checks of a single value or field, pass as they are: they name what they
// are about themselves.
void TDataSet::Raise(const QString &message) const
{
    const QString name = objectName();
    throw EDatabaseError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        Raise(DbMessages::DataSetClosed());
}

// --- fields ------------------------------------------------------------------------------------

TField *TDataSet::AddField(const QString &name, TFieldType type, int size, bool visible)
{
    // The store's columns are laid out from the fields, so a field added while rows are held would
    // have no column there.
    if (Active())
        Raise(DbMessages::DataSetOpen());
    return m_fields.Declare(name, type, size, visible);
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return field;
    Raise(DbMessages::FieldNotFound().arg(name));
}

void TDataSet::MoveField(TField *field, int newIndex)
{
    if (m_fields.Move(field, newIndex))
        FieldLayoutChanged();
}

void TDataSet::FieldLayoutChanged()
{
    DataEvent(TDataEvent::deLayoutChange);
}

// --- events and state ----------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource *source)
{
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void TDataSet::RemoveDataSource(TDataSource *source)
{
    m_sources.removeAll(source);
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    // A copy, since a link's reaction can add or remove sources.
    const auto sources = m_sources;
    for (TDataSource *source : sources)
        source->NotifyDataEvent(event, field);
}

// The one place the state changes (the table in TDataSet.h); the links are told the events
// given, in order, once the state is set.
void TDataSet::SetState(TDataSetState state, std::initializer_list<TDataEvent> events)
{
    // Set before the events go out, so that a link asking for the state sees the new one. Clearing
    // m_modified makes a fresh edit count as untouched until SetFieldValue runs.
    m_state = state;
    m_modified = false;
    for (TDataEvent event : events)
        DataEvent(event);
}

void TDataSet::AddRecordObserver(TRecordObserver *observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void TDataSet::RemoveRecordObserver(TRecordObserver *observer)
{
    m_observers.removeAll(observer);
}

template <typename Call> void TDataSet::NotifyObservers(Call call)
{
    const auto observers = m_observers;
    for (TRecordObserver *observer : observers)
        call(observer);
}

// --- opening -----------------------------------------------------------------------------------

void TDataSet::Open()
{
    if (Active())
        return;
    if (!m_connection)
        Raise(DbMessages::MissingConnection());
    m_connection->EnsureOpen();
    try {
        // True permits rows that another dataset already holds, or rows read ahead, in place of a
        // read of its own.
        FetchRows(true);
    } catch (...) {
        // A failure can come after part of the set-up is done; emptying the rows leaves the
        // dataset plainly inactive.
        ClearRows();
        throw;
    }
    SetState(TDataSetState::dsBrowse);
    if (m_masterLink)
        m_masterLink->ForgetKey();
    // This runs after the state is set, because ApplyRestriction tells the links about the rows of
    // an active dataset.
    if (Master())
        ApplyRestriction(true);
    m_current = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(TDataEvent::deActiveChange);
    NotifyObservers([](TRecordObserver *o) { o->RecordsReset(); });
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DataEvent(TDataEvent::deCheckBrowseMode); // details settle first; a failed post keeps this open
    ClearRows();
    m_current = -1;
    m_bof = m_eof = true;
    // The record belonged to the store that ClearRows has just let go.
    m_newRecord = NoRecord;
    m_fields.ReleaseMadeFields();
    NotifyObservers([](TRecordObserver *o) { o->RecordsReset(); });
    SetState(TDataSetState::dsInactive, {TDataEvent::deActiveChange});
}

void TDataSet::ClearRows()
{
    if (m_shared)
        m_shared->Leave(this);
    // A new store instead of an emptied one, because other datasets may still be showing rows from
    // the old one.
    m_store = std::make_shared<TRowStore>();
    m_view.Clear();
    m_keyIndex.Clear();
}

// Gets the rows in one of three ways: from the rows shared for the table, from the rows read
// ahead, or from the query. The result tells whether binding replaced the fields, so that the
// caller can announce a new layout. Refresh passes false, which rules out the first two ways.
bool TDataSet::FetchRows(bool takeShared)
{
    const QString table = UpdateTable();
    const TColumnList columns = table.isEmpty() ? TColumnList() : m_connection->TableColumns(table);
    const QString wholeTable = WholeTable();
    const std::shared_ptr<TSharedRows> shared = wholeTable.isEmpty() ? nullptr : m_connection->SharedRows(wholeTable);
    if (takeShared && shared && shared->HasRows()) {
        const bool fieldsReplaced = m_fields.Bind(columns, shared->Result(), !table.isEmpty());
        // Shared rows serve only a dataset with a fitting layout; otherwise the code goes on to
        // the query and binds the fields again to its result.
        if (shared->Fits(StoreLayout())) {
            UseRows(shared->Store(), shared->Records());
            m_shared = shared;
            shared->Join(this);
            return fieldsReplaced;
        }
    }
    // Runs even when rows read ahead are used afterwards, because its record describes the result
    // that the fields are bound to.
    QSqlQuery query = m_connection->Execute(SelectStatement());
    const QSqlRecord result = query.record();
    const bool fieldsReplaced = m_fields.Bind(columns, result, !table.isEmpty());
    // Into a store of its own: a fetch that fails half-way leaves the rows held until then.
    auto store = std::make_shared<TRowStore>();
    store->SetColumns(m_fields.StoreKinds());
    std::vector<TRowStore::Record> rows;
    try {
        if (std::optional<TTableReadAhead::Rows> ahead = TakeReadAhead(wholeTable, takeShared, result.count())) {
            query.finish();
            store = std::move(ahead->store);
            rows = std::move(ahead->records);
        } else {
            const QSqlError error = TRowFetch::Fetch(m_connection->Database(), query, SelectStatement(),
                                                     m_fields.ResultColumns(), *store, rows);
            if (error.isValid())
                m_connection->Raise(error);
        }
    } catch (...) {
        if (fieldsReplaced)
            Close(); // the rows held until now do not fit the new fields
        throw;
    }
    UseRows(store, std::move(rows));
    // A dataset that now reads another table, or just part of one, leaves its former share before
    // it takes on the new state.
    if (m_shared && m_shared != shared)
        m_shared->Leave(this);
    m_shared = shared;
    if (shared)
        shared->Publish(this, m_store, result, StoreLayout());
    return fieldsReplaced;
}

// The rows read ahead for the whole table at opening, when they are held as this dataset holds
// rows: every column of the result in its order, each of the kind of its field.
std::optional<TTableReadAhead::Rows> TDataSet::TakeReadAhead(const QString &wholeTable, bool opening, int resultColumns)
{
    TTableReadAhead *readAhead = m_connection->ReadAhead();
    // Rows read ahead show the table as it was when the reading ran, so a refresh, which wants the
    // present state, does not take them.
    if (!opening || wholeTable.isEmpty() || !readAhead)
        return std::nullopt;
    std::optional<TTableReadAhead::Rows> rows = readAhead->Take(wholeTable);
    // Kinds and column count have to agree with this dataset's fields, or values would be read
    // under the wrong field.
    if (!rows || rows->store->Kinds() != m_fields.StoreKinds() || resultColumns != m_fields.StoreOrder().size())
        return std::nullopt;
    // The rows are taken as they are, without rearranging: result columns 0, 1, 2 fit, while 0, 2,
    // 1 send the caller back to the query.
    for (int c = 0; c < m_fields.ResultColumns().size(); ++c) {
        if (m_fields.ResultColumns()[c] != c)
            return std::nullopt;
    }
    return rows;
}

void TDataSet::UseRows(const std::shared_ptr<TRowStore> &store, std::vector<TRowStore::Record> rows)
{
    m_store = store;
    // Record numbers mean something within one store only, so the index and the placeholder for a
    // new row go when the store changes.
    m_keyIndex.Clear();
    m_newRecord = NoRecord;
    // Has to happen before rows is moved into the view below.
    if (!m_masterFields.isEmpty() || m_masterLink)
        m_keyIndex.Build(*m_store, rows, IndexColumn());
    // A detail's view is its restriction, made once the rows are taken.
    m_view.Assign(m_masterLink ? std::vector<TRowStore::Record>() : std::move(rows), *m_store, m_fields.KeyColumn());
}

TSharedRows::Layout TDataSet::StoreLayout() const
{
    TSharedRows::Layout layout;
    for (const TField *field : m_fields.StoreOrder())
        layout.names.append(field->FieldName());
    layout.kinds = m_fields.StoreKinds();
    return layout;
}

// --- rows ----------------------------------------------------------------------------------------

std::vector<TRowStore::Record> TDataSet::AllRecords() const
{
    // A detail's view holds the rows of one master row, so its full set comes from the key index,
    // which a new row enters when it is posted. Without a master the row being typed sits in the
    // view and is taken out here.
    std::vector<TRowStore::Record> records = m_masterLink ? m_keyIndex.Records() : m_view.Records();
    if (m_state == TDataSetState::dsInsert && !m_masterLink)
        records.erase(std::remove(records.begin(), records.end(), m_newRecord), records.end());
    return records;
}

QVariant TDataSet::RowValue(int row, const TField *field) const
{
    if (!Active() || row < 0 || row >= RecordCount())
        return QVariant();
    // The store keeps the last written values during an edit; what has been typed is in the buffer
    // alone.
    if (IsEditing() && row == m_current)
        return m_buffer[field->StoreColumn()];
    return m_store->Value(RecordAt(row), field->StoreColumn());
}

QVariant TDataSet::CurrentValue(const TField *field) const
{
    if (!Active() || field->StoreColumn() < 0)
        return QVariant();
    if (IsEditing())
        return m_buffer[field->StoreColumn()];
    // An open dataset without a current row gives the field's own null value, where a closed one
    // gives an invalid QVariant.
    if (m_current < 0)
        return field->NullValue();
    return m_store->Value(RecordAt(m_current), field->StoreColumn());
}

QVariantList TDataSet::CurrentRowValues() const
{
    return m_current < 0 ? EmptyRow() : m_store->Values(RecordAt(m_current));
}

QVariantList TDataSet::EmptyRow() const
{
    QVariantList values;
    for (const TField *field : m_fields.StoreOrder())
        values.append(field->NullValue());
    return values;
}

// --- navigation ----------------------------------------------------------------------------------

void TDataSet::MoveTo(int row, bool center)
{
    const int count = RecordCount();
    // With 5 rows, a request for 7 ends on row 4 and one for -2 on row 0. An empty dataset has no
    // current row, which is marked by -1.
    m_current = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    DataEvent(center ? TDataEvent::deCenterRecord : TDataEvent::deDataSetScroll);
}

void TDataSet::First()
{
    CheckBrowseMode();
    // Bof and Eof tell how a row was reached, not where it lies: with a single row, First sets Bof
    // and clears Eof, and Last does the opposite.
    m_bof = true;
    m_eof = RecordCount() == 0;
    MoveTo(0);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    m_eof = true;
    m_bof = RecordCount() == 0;
    MoveTo(RecordCount() - 1);
}

// Returns the distance really moved. With 5 rows and row 3 current, MoveBy(4) aims at 7, stops at
// 4, returns 1 and sets Eof; MoveBy(1) lands on the same row 4 and leaves Eof false, as nothing
// was tried past the end.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    // Counted after CheckBrowseMode, which can drop a new row and so change the count.
    const int count = RecordCount();
    if (count == 0) {
        m_bof = m_eof = true;
        MoveTo(-1);
        return 0;
    }
    const int target = m_current + distance;
    const int reached = std::clamp(target, 0, count - 1);
    const int moved = reached - m_current;
    m_bof = distance < 0 && target < 0;
    m_eof = distance > 0 && target > count - 1;
    if (moved != 0 || distance == 0)
        MoveTo(reached);
    else
        DataEvent(TDataEvent::deDataSetScroll); // the Bof/Eof change is news for navigators
    return moved;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (RecordCount() == 0)
        return;
    // Record numbers count from 1 and rows from 0: with 10 rows, 0 leads to row 0 and 12 to row 9.
    const int row = std::clamp(recNo - 1, 0, RecordCount() - 1);
    m_bof = m_eof = false;
    if (row != m_current)
        MoveTo(row);
}

void TDataSet::GotoRecord(TRowStore::Record record, bool center)
{
    CheckBrowseMode();
    // A record outside the view, such as a detail row of another master row, leaves the current
    // row where it is.
    const int row = RowOfRecord(record);
    if (row < 0)
        return;
    m_bof = m_eof = false;
    MoveTo(row, center);
}

// Scans the view from its first row and compares values as text; with loPartialKey "ab" finds
// "abc". Null fields do not match. A miss returns false and leaves the current row alone, though a
// pending edit has been settled by then.
bool TDataSet::Locate(const QString &fieldName, const QVariant &value, int options)
{
    CheckBrowseMode();
    const TField *field = FieldByName(fieldName);
    const bool partial = options & int(TLocateOption::loPartialKey);
    const Qt::CaseSensitivity cs = options & int(TLocateOption::loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = value.toString();
    for (int row = 0; row < RecordCount(); ++row) {
        const QVariant v = RowValue(row, field);
        if (v.isNull())
            continue;
        const QString text = v.toString();
        if (partial ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0) {
            m_bof = m_eof = false;
            MoveTo(row);
            return true;
        }
    }
    return false;
}

// --- editing -------------------------------------------------------------------------------------

void TDataSet::UpdateRecord()
{
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    DataEvent(TDataEvent::deUpdateRecord);
}

// Brings the dataset to rest before it moves or begins a new row: an edit with changes is posted,
// an untouched one cancelled, so a new row left blank is not stored. If the post fails, the
// exception keeps the caller from moving on.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    // Settling a detail can have posted this row already.
    if (!IsEditing())
        return;
    // Text still waiting in a control has to reach its field first: it can set m_modified and so
    // decide between posting and cancelling.
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::Edit()
{
    CheckActive();
    if (IsEditing())
        return;
    // With no row to change, editing means beginning a new one.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    m_buffer = CurrentRowValues();
    // The values as read stay beside the buffer, and InternalUpdate gives both to the writer, so
    // that a change made meanwhile by others can be noticed.
    m_original = m_buffer;
    m_changed.fill(false, m_store->ColumnCount());
    SetState(TDataSetState::dsEdit, {TDataEvent::deUpdateState, TDataEvent::deRecordChange});
}

void TDataSet::Append()
{
    CheckBrowseMode();
    BeginNewRow(RecordCount());
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    // The new row takes the place of the current one and pushes it down; without a current row it
    // goes to the top.
    BeginNewRow(m_current < 0 ? 0 : m_current);
}

// Puts a row of nulls into the view and enters insert state. The row has a record in the store
// from the start, so the view can show it like the others, while typed values stay in m_buffer
// until InternalInsert writes them.
void TDataSet::BeginNewRow(int viewPosition)
{
    m_buffer = EmptyRow();
    m_original = m_buffer;
    m_changed.fill(false, m_store->ColumnCount());
    // A cancelled new row leaves its record in the store, and the next new row takes it up again
    // instead of adding another.
    if (m_newRecord == NoRecord)
        m_newRecord = m_store->Append(m_buffer);
    // A key reserved for an earlier new row must not pass to this one. Within the same row it
    // outlives a failed post and is there for the next try.
    m_reservedKey = QVariant();
    m_view.Insert(viewPosition, m_newRecord);
    m_current = viewPosition;
    m_bof = m_eof = false;
    SetState(TDataSetState::dsInsert, {TDataEvent::deDataSetChange, TDataEvent::deUpdateState});
}

void TDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    if (field->ReadOnly())
        throw EDatabaseError(DbMessages::FieldReadOnly().arg(field->FieldName()));
    // Converted first: if StoredValue throws, the column is not marked and the row does not count
    // as modified.
    m_buffer[field->StoreColumn()] = field->StoredValue(value);
    m_changed.setBit(field->StoreColumn());
    m_modified = true;
    DataEvent(TDataEvent::deRecordChange, field);
}

// Writes the pending row in a fixed order: text waiting in controls, the details, a new master row
// this one depends on, the m_beforePost hook, the write, and last the details that waited for this
// row. If the write throws, the dataset stays in its editing state with the buffer kept, so the
// values can be corrected and posted again.
void TDataSet::Post()
{
    CheckActive();
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    UpdateRecord();
    const bool newRow = m_state == TDataSetState::dsInsert;
    // Set just while the details settle and lowered on both ways out, so that a detail's failure
    // does not leave it standing.
    m_postingNewRow = newRow;
    try {
        DataEvent(TDataEvent::deCheckBrowseMode);
    } catch (...) {
        m_postingNewRow = false;
        throw;
    }
    m_postingNewRow = false;
    if (!IsEditing())
        return; // settling a detail posted this row already
    // A row that takes its key from the master cannot be written while the master is itself a new
    // row without a stored key.
    if (newRow && WaitsForNewMaster()) {
        // The master row is written first, then every row waiting for it in the order of the
        // links, this one among them.
        Master()->Post();
        if (!IsEditing())
            return;
    }
    // The dataset is still editing here, so field values set by the hook are written with the row.
    if (m_beforePost)
        m_beforePost();
    if (newRow)
        InternalInsert();
    else
        InternalUpdate();
    SetState(TDataSetState::dsBrowse, {TDataEvent::deUpdateState});
    // This row is stored even if a waiting detail then fails. The error is kept until the links
    // and AfterPost have heard of the row, and is thrown after that.
    std::exception_ptr detailError;
    if (newRow)
        detailError = TMasterDataLink::PostWaitingDetails(*this);
    DataEvent(TDataEvent::deRecordChange);
    emit AfterPost();
    if (detailError)
        std::rethrow_exception(detailError);
}

TRowWriter TDataSet::Writer() const
{
    // A detail names no shared-key tables, since its key comes from the master row and not from a
    // new number.
    return TRowWriter(*m_connection, UpdateTable(), m_fields.StoreOrder(), m_fields.Columns(), m_fields.KeyColumn(),
                      m_masterLink ? QStringList() : m_sharedKeyTables);
}

void TDataSet::CheckWritable() const
{
    if (UpdateTable().isEmpty())
        Raise(DbMessages::ReadOnlyDataSet());
}

// Writes the new row and takes over the row that the writer hands back, so the dataset shows what
// was stored and not just what was typed.
void TDataSet::InternalInsert()
{
    CheckWritable();
    // A detail with a key column uses the master's key as its own: under master row 17 the new row
    // gets key 17, whatever the buffer held.
    const bool explicitKey = m_masterLink && m_fields.KeyColumn() >= 0;
    if (explicitKey) {
        const std::optional<qint64> key = m_masterLink->MasterKey();
        if (!key)
            Raise(DbMessages::MasterNotPosted());
        m_buffer[m_fields.KeyColumn()] = int(*key);
    }
    // The row and its companions are one unit: if m_newRowCompanions throws, the commit is not
    // reached.
    TTransaction unit(*m_connection);
    const std::optional<QVariantList> stored = Writer().Insert(m_buffer, m_changed, explicitKey, m_reservedKey);
    if (!stored)
        Raise(DbMessages::RowNotAdded());
    if (m_newRowCompanions && m_fields.KeyColumn() >= 0)
        m_newRowCompanions((*stored)[m_fields.KeyColumn()]);
    unit.Commit();
    // Memory follows the commit, so a failed write leaves the store, the view and the pending row
    // as they were.
    const TRowStore::Record record = m_newRecord;
    m_store->Replace(record, *stored);
    m_buffer = *stored;
    m_newRecord = NoRecord;
    // The view has held this record since BeginNewRow. A detail still lacks its entry in the key
    // index, without which the row would be missing the next time the restriction is made.
    if (m_masterLink)
        m_keyIndex.Insert(*m_store, record);
    else
        m_view.Posted(record, *m_store, m_fields.KeyColumn());
    NotifyObservers([record](TRecordObserver *o) { o->RecordAdded(record); });
    if (m_shared)
        m_shared->RecordAdded(this, record);
}

// Writes a row straight to the table under the given key; the rows held here, the current row and
// the state do not change. Just the named columns are marked as changed, as the key travels by the
// explicit-key argument.
void TDataSet::InsertRowWithKey(const QVariant &key, const TColumnValues &values)
{
    CheckActive();
    CheckWritable();
    const int keyColumn = m_fields.KeyColumn();
    if (keyColumn < 0)
        Raise(DbMessages::ReadOnlyDataSet());
    QVariantList row = EmptyRow();
    QBitArray changed(row.size());
    row[keyColumn] = key;
    for (const TColumnValue &value : values) {
        const TField *field = FieldByName(value.column);
        row[field->StoreColumn()] = field->StoredValue(value.value);
        changed.setBit(field->StoreColumn());
    }
    QVariant noReservedKey;
    Writer().Insert(row, changed, true, noReservedKey);
}

void TDataSet::InternalUpdate()
{
    const TRowWriter writer = Writer();
    // Comes before CheckWritable, so posting an edit without changes to write succeeds even on a
    // read-only dataset.
    if (!writer.HasChanges(m_changed))
        return;
    CheckWritable();
    // If the writer throws, the store still has the old values, and Cancel brings them back into
    // view.
    m_buffer = writer.Update(m_buffer, m_original, m_changed);
    const TRowStore::Record record = RecordAt(m_current);
    m_store->Replace(record, m_buffer);
    NotifyObservers([record](TRecordObserver *o) { o->RecordChanged(record); });
    if (m_shared)
        m_shared->RecordChanged(this, record);
}

// Reads one row by its key and fits it in: a record already held is replaced, an unknown one is
// added. Without a key column, a key value, a table or a matching row, nothing changes.
void TDataSet::FetchRow(const QVariant &key)
{
    CheckActive();
    const int keyColumn = m_fields.KeyColumn();
    if (keyColumn < 0 || key.isNull() || UpdateTable().isEmpty())
        return;
    const std::optional<QVariantList> row = Writer().Fetch(key);
    if (!row)
        return;
    if (const std::optional<TRowStore::Record> held = FindRecordByKey(key.toLongLong())) {
        const TRowStore::Record record = *held;
        if (IsEditing() && m_current >= 0 && RecordAt(m_current) == record)
            return; // what the user is typing stays; a post will tell about the other change
        m_store->Replace(record, *row);
        NotifyObservers([record](TRecordObserver *o) { o->RecordChanged(record); });
        if (m_shared)
            m_shared->RecordChanged(this, record);
    } else {
        const TRowStore::Record record = m_store->Append(*row);
        AddRecord(record);
        if (m_shared)
            m_shared->RecordAdded(this, record);
    }
    // The first row to arrive in an empty view becomes the current one.
    if (m_current < 0 && RecordCount() > 0)
        m_current = 0;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::RemoveCurrentFromView()
{
    m_view.Erase(m_current);
    // The following row moves up into the gap and becomes current. With rows 0 to 4, erasing row 4
    // leaves 3 current; erasing the sole row gives -1.
    if (m_current >= m_view.Size())
        m_current = m_view.Size() - 1;
    m_bof = m_eof = m_view.Empty(); // no move was tried past either end
}

void TDataSet::Cancel()
{
    CheckActive();
    if (!IsEditing())
        return;
    const bool newRow = m_state == TDataSetState::dsInsert;
    if (newRow)
        TMasterDataLink::CancelWaitingDetails(*this); // rows that wait for this new row cannot outlive it
    DataEvent(TDataEvent::deCheckBrowseMode);
    // Settling the details can have ended this edit, and then there is nothing left to cancel.
    if (!IsEditing())
        return;
    // A changed row needs no undoing: the store was not touched, and leaving the edit state makes
    // reads go to it again.
    if (newRow)
        RemoveCurrentFromView();
    SetState(TDataSetState::dsBrowse,
             {newRow ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange, TDataEvent::deUpdateState});
}

void TDataSet::Delete()
{
    CheckActive();
    // A new row is not in the database yet, so deleting it is the same as cancelling it.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        Raise(DbMessages::DataSetEmpty());
    DataEvent(TDataEvent::deCheckBrowseMode);
    const TRowStore::Record record = RecordAt(m_current);
    CheckWritable();
    // The values and the list of owned rows are gathered first, while the record is still held and
    // the details are still linked to it.
    const QVariantList values = m_store->Values(record);
    const QList<std::pair<QString, TColumnValue>> owned = OwnedRows(values);
    // The row and the detail rows it owns go in one transaction, so that a failure does not leave
    // details without their master.
    TTransaction unit(*m_connection);
    Writer().Delete(values);
    for (const auto &[table, rows] : owned)
        m_connection->Execute(m_connection->Dialect().DeleteRow(table, rows, {}));
    unit.Commit();
    RemoveCurrentFromView();
    if (m_masterLink)
        m_keyIndex.Remove(*m_store, record);
    NotifyObservers([record](TRecordObserver *o) { o->RecordRemoved(record); });
    if (m_shared)
        m_shared->RecordRemoved(this, record);
    SetState(TDataSetState::dsBrowse, {TDataEvent::deDataSetChange, TDataEvent::deUpdateState});
    // The owned rows were deleted by plain statements that no dataset noticed, so the open
    // datasets on those tables are told to drop them.
    for (const auto &[table, rows] : owned) {
        for (TDataSet *other : m_connection->DataSets()) {
            if (other->Active() && other->UpdateTable().compare(table, Qt::CaseInsensitive) == 0)
                other->RowsDeletedElsewhere(rows);
        }
    }
}

// Collects the detail rows that depend on this row, as pairs of a table and a column value.
// Details linked to other datasets on the same table count too. If the master field holds 17 and a
// detail on table Stock is linked by GoodsId, the pair is Stock with GoodsId = 17.
QList<std::pair<QString, TColumnValue>> TDataSet::OwnedRows(const QVariantList &row) const
{
    QList<std::pair<QString, TColumnValue>> owned;
    for (const TDataSet *onTable : m_connection->DataSets()) {
        if (onTable->UpdateTable().compare(UpdateTable(), Qt::CaseInsensitive) != 0)
            continue;
        for (const TDataSet *detail : TMasterDataLink::DetailsOf(*onTable)) {
            // Looked up in this dataset and not in onTable, because row is laid out by this
            // dataset's columns.
            const TField *masterField = FindField(detail->MasterFields());
            // Without an index field of its own, the detail's link column has the same name as the
            // master's field.
            const QString linkField = detail->IndexFieldNames().isEmpty() ? detail->MasterFields() : detail->IndexFieldNames();
            if (!masterField || detail->UpdateTable().isEmpty() || row[masterField->StoreColumn()].isNull())
                continue;
            const std::pair<QString, TColumnValue> rows{detail->UpdateTable(), {linkField, row[masterField->StoreColumn()]}};
            // Several datasets can show the same detail table linked by the same column; one
            // delete covers them.
            const bool known = std::any_of(owned.begin(), owned.end(), [&](const auto &o) {
                return o.first.compare(rows.first, Qt::CaseInsensitive) == 0 && o.second.column == rows.second.column;
            });
            if (!known)
                owned.append(rows);
        }
    }
    return owned;
}

void TDataSet::RowsDeletedElsewhere(const TColumnValue &rows)
{
    const TField *field = FindField(rows.column);
    if (!field || !field->IsNumeric())
        return;
    const int column = field->StoreColumn();
    // AllRecords returns a copy, so taking records out of the view and the index does not disturb
    // the loop.
    for (TRowStore::Record record : AllRecords()) {
        // A null link belongs to no master row and must not be compared as if it were a number.
        if (m_store->IsNull(record, column) || m_store->IntegerValue(record, column) != rows.value.toLongLong())
            continue;
        SharedRecordRemoved(record);
        if (m_shared)
            m_shared->RecordRemoved(this, record);
    }
}

bool TDataSet::AcceptsNewRow() const
{
    // A detail linked by its own key can have just one row per master row, since a second would
    // need the same key. Linked by another column, it has no such limit.
    return !m_masterLink || IndexColumn() != m_fields.KeyColumn() || RecordCount() == 0;
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    const int keyColumn = m_fields.KeyColumn();
    // The key is remembered because the same row can be at another position once the rows are read
    // again; the old position serves as a fallback.
    const QVariant key = keyColumn >= 0 && m_current >= 0 ? m_store->Value(RecordAt(m_current), keyColumn) : QVariant();
    const int oldRow = m_current;
    const bool fieldsReplaced = FetchRows(false);
    ShowRowsAgain(key, oldRow, fieldsReplaced);
    // What is shown with the master's rows is read again with them.
    for (TDataSet *detail : TMasterDataLink::DetailsOf(*this)) {
        if (detail->Active())
            detail->Refresh();
    }
}

void TDataSet::ShowRowsAgain(const QVariant &key, int oldRow, bool fieldsReplaced)
{
    // Has to come first: the search below looks for the row in the view, which for a detail is
    // empty until the restriction is made.
    if (m_masterLink)
        ApplyRestriction(true);
    int row = -1;
    const int newKeyColumn = m_fields.KeyColumn();
    if (!key.isNull() && newKeyColumn >= 0) {
        if (const std::optional<TRowStore::Record> record = FindRecordByKey(key.toLongLong()))
            row = RowOfRecord(*record);
    }
    // The row is gone or has no key, so its old position is used, drawn in to the last row: old
    // row 9 with 6 rows left gives row 5.
    if (row < 0)
        row = std::min(oldRow, RecordCount() - 1);
    // If no row was current before, oldRow is -1 and the first row becomes current.
    m_current = RecordCount() == 0 ? -1 : std::max(row, 0);
    m_bof = m_eof = RecordCount() == 0;
    NotifyObservers([](TRecordObserver *o) { o->RecordsReset(); });
    if (fieldsReplaced)
        DataEvent(TDataEvent::deLayoutChange); // links find their fields again before they show rows
    DataEvent(TDataEvent::deDataSetChange);
}

// --- rows shared with the other datasets on the same table -----------------------------------------

bool TDataSet::TakeSharedRows(const std::shared_ptr<TRowStore> &store, const std::vector<TRowStore::Record> &rows)
{
    if (IsEditing())
        return false;   // what is being typed here stays on the rows it began on
    const int keyColumn = m_fields.KeyColumn();
    // Read before UseRows, because the current record's number belongs to the store being
    // replaced.
    const QVariant key = keyColumn >= 0 && m_current >= 0 ? m_store->Value(RecordAt(m_current), keyColumn) : QVariant();
    const int oldRow = m_current;
    UseRows(store, rows);
    ShowRowsAgain(key, oldRow, false);
    return true;
}

void TDataSet::LeftSharedRows()
{
    // The rows stay as they are; the dataset just stops passing its changes on.
    m_shared.reset();
}

void TDataSet::AddRecord(TRowStore::Record record)
{
    if (m_masterLink)
        m_keyIndex.Insert(*m_store, record);
    else
        m_view.Append(record, *m_store, m_fields.KeyColumn());
    NotifyObservers([record](TRecordObserver *o) { o->RecordAdded(record); });
    // A detail's view is made again, so the record appears if it falls under the current master
    // key. During an edit this waits, as it would move the current row away from the one being
    // typed in.
    if (m_masterLink && !IsEditing())
        ApplyRestriction(true);
}

// The record that holds the key: by binary search in the key index of a detail indexed by its
// key, or in the rows of a dataset whose rows ascend by key (as fetched); else by a scan.
std::optional<TRowStore::Record> TDataSet::FindRecordByKey(std::int64_t key) const
{
    const int keyColumn = m_fields.KeyColumn();
    if (keyColumn < 0)
        return std::nullopt;
    if (m_masterLink && m_keyIndex.Column() == keyColumn) {
        const std::vector<TRowStore::Record> range = m_keyIndex.Range(key);
        return range.empty() ? std::nullopt : std::optional<TRowStore::Record>(range.front());
    }
    // During an insert the view also holds the new row, whose place does not follow its key, so a
    // binary search could miss the record and the scan below is used.
    if (!m_masterLink && m_view.AscendByKey() && m_state != TDataSetState::dsInsert)
        return m_view.FindByKey(*m_store, keyColumn, key);
    for (TRowStore::Record record : AllRecords()) {
        if (!m_store->IsNull(record, keyColumn) && m_store->IntegerValue(record, keyColumn) == key)
            return record;
    }
    return std::nullopt;
}

void TDataSet::SharedRecordAdded(TRowStore::Record record)
{
    AddRecord(record);
    if (m_current < 0 && RecordCount() > 0)
        m_current = 0;
    // The links are not told to reload during an edit, so the controls keep what is being typed.
    if (!IsEditing())
        DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::SharedRecordChanged(TRowStore::Record record)
{
    if (IsEditing() && m_current >= 0 && RecordAt(m_current) == record) {
        // What is typed here stays; the rest takes what was written, and a post here compares
        // against the written values, not the ones this edit began with.
        const QVariantList stored = m_store->Values(record);
        // If this edit changed column 2 and the other dataset wrote columns 2 and 3, the buffer
        // takes the new column 3 and keeps its own column 2.
        for (int c = 0; c < stored.size(); ++c) {
            if (!m_changed.testBit(c))
                m_buffer[c] = stored[c];
        }
        m_original = stored;
    }
    NotifyObservers([record](TRecordObserver *o) { o->RecordChanged(record); });
    if (!IsEditing())
        DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::SharedRecordRemoved(TRowStore::Record record)
{
    // Below 0 when the record is outside the view, as with a detail row under another master row;
    // the key index must still lose it.
    const int row = RowOfRecord(record);
    if (IsEditing() && row >= 0 && row == m_current)
        return;   // its post tells that the row is gone
    if (!m_masterLink)
        m_view.Remove(record);
    else if (row >= 0)
        m_view.Erase(row);
    if (m_masterLink)
        m_keyIndex.Remove(*m_store, record);
    // Rows below the gap move up by one: with row 2 removed and row 5 current, the same record is
    // now at row 4.
    if (row >= 0 && row < m_current)
        --m_current;
    // If the current row was itself removed from the end, the new last row becomes current, or -1
    // when none is left.
    m_current = std::min(m_current, RecordCount() - 1);
    if (RecordCount() == 0)
        m_bof = m_eof = true;
    NotifyObservers([record](TRecordObserver *o) { o->RecordRemoved(record); });
    if (!IsEditing())
        DataEvent(TDataEvent::deDataSetChange);
}

// --- master-detail -------------------------------------------------------------------------------

void TDataSet::SetMasterSource(TDataSource *master)
{
    m_view.SetSearched(master != nullptr);   // a restriction is short and changes with each master row
    if (!master) {
        m_masterLink.reset();
        return;
    }
    // An existing link is kept, and setting the same source on it again does nothing.
    if (!m_masterLink)
        m_masterLink = std::make_unique<TMasterDataLink>(*this);
    m_masterLink->SetDataSource(master);
}

TDataSource *TDataSet::MasterSource() const
{
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

TDataSet *TDataSet::Master() const
{
    return m_masterLink ? m_masterLink->DataSet() : nullptr;
}

// A detail with a key column takes its key from the master row, so it cannot be written before a
// master that is still being inserted.
bool TDataSet::WaitsForNewMaster() const
{
    const TDataSet *master = Master();
    return master && m_fields.KeyColumn() >= 0 && master->State() == TDataSetState::dsInsert;
}

// The column by which detail rows are found for a master key: the index field if one is named,
// else the field named like the master's, and the key column if no such field exists.
int TDataSet::IndexColumn() const
{
    const QString name = m_indexFieldNames.isEmpty() ? m_masterFields : m_indexFieldNames;
    const TField *field = FindField(name);
    return field ? field->StoreColumn() : m_fields.KeyColumn();
}

// Makes a detail's view from the rows that carry the master's current key. It uses m_masterLink
// without a test, so callers check that there is a master first.
void TDataSet::ApplyRestriction(bool force)
{
    const std::optional<qint64> key = m_masterLink->MasterKey();
    // If the link reports nothing to do, the view and the current row stay untouched.
    if (!m_masterLink->TakeKey(key, force))
        return;
    // Without a master key the detail shows no rows, rather than the rows of all masters.
    std::vector<TRowStore::Record> records = key ? m_keyIndex.Range(*key) : std::vector<TRowStore::Record>();
    const bool newRow = m_state == TDataSetState::dsInsert;
    if (newRow)
        records.push_back(m_newRecord);   // a row being typed in waits for its master row, where the user is
    m_view.Assign(std::move(records), *m_store, -1);
    // The new row was added last: with three matching rows the view has 4 entries and row 3 is
    // current, so typing goes on in the same record. Otherwise the first row becomes current, or
    // -1 in an empty view.
    m_current = newRow ? m_view.Size() - 1 : (m_view.Empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.Empty();
    if (Active())
        DataEvent(TDataEvent::deDataSetChange);
}
