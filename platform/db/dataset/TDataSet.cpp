#include "platform/db/dataset/TDataSet.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TConnectionDataSets.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/dataset/TMasterDataLink.h"
#include "platform/db/dataset/TOwnedRows.h"
#include "platform/db/dataset/TRowWriter.h"
#include "platform/db/connection/TTransaction.h"

#include <QVarLengthArray>

#include <algorithm>

TDataSet::TDataSet(QObject *parent)
    : QObject(parent), m_store(std::make_shared<TRowStore>())
{
}

void TDataSet::SetConnection(TADOConnection *connection)
{
    m_connection = connection;
    if (m_connection)
        TConnectionDataSets::Of(*m_connection).Add(this);
}

TDataSet::~TDataSet()
{
    if (m_shared)
        m_shared->Leave(this);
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
    const QVarLengthArray<TDataSource *, 8> sources(m_sources.cbegin(), m_sources.cend());   // on the stack
    for (TDataSource *source : sources)
        source->NotifyDataEvent(event, field);
}

// The one place the state changes (the table in TDataSet.h); the links are told the events
// given, in order, once the state is set.
void TDataSet::SetState(TDataSetState state, std::initializer_list<TDataEvent> events)
{
    m_state = state;
    m_modified = false;
    for (TDataEvent event : events)
        DataEvent(event);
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
        m_rowSource.Open();
    } catch (...) {
        ClearRows();
        throw;
    }
    SetState(TDataSetState::dsBrowse);
    if (m_masterLink)
        m_masterLink->ForgetKey();
    if (Master())
        m_masterLink->Restrict(true);
    m_current = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(TDataEvent::deActiveChange);
    m_observers.Notify([](TRecordObserver *o) { o->RecordsReset(); });
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DataEvent(TDataEvent::deCheckBrowseMode); // details settle first; a failed post keeps this open
    ClearRows();
    m_current = -1;
    m_bof = m_eof = true;
    m_newRecord = NoRecord;
    m_fields.ReleaseMadeFields();
    m_observers.Notify([](TRecordObserver *o) { o->RecordsReset(); });
    SetState(TDataSetState::dsInactive, {TDataEvent::deActiveChange});
}

void TDataSet::ClearRows()
{
    m_rowSource.DropReread();
    if (m_shared)
        m_shared->Leave(this);
    m_store = std::make_shared<TRowStore>();
    m_view.Clear();
    m_keyIndex.Clear();
}

// --- rows ----------------------------------------------------------------------------------------

std::vector<TRowStore::Record> TDataSet::AllRecords() const
{
    std::vector<TRowStore::Record> records = m_masterLink ? m_keyIndex.Records() : m_view.Records();
    if (m_state == TDataSetState::dsInsert && !m_masterLink)
        records.erase(std::remove(records.begin(), records.end(), m_newRecord), records.end());
    return records;
}

QVariant TDataSet::RowValue(int row, const TField *field) const
{
    if (!Active() || row < 0 || row >= RecordCount())
        return QVariant();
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
    m_current = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    DataEvent(center ? TDataEvent::deCenterRecord : TDataEvent::deDataSetScroll);
}

void TDataSet::First()
{
    CheckBrowseMode();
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

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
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
    const int row = std::clamp(recNo - 1, 0, RecordCount() - 1);
    m_bof = m_eof = false;
    if (row != m_current)
        MoveTo(row);
}

void TDataSet::GotoRecord(TRowStore::Record record, bool center)
{
    CheckBrowseMode();
    GotoSettledRecord(record, center);
}

void TDataSet::GotoSettledRecord(TRowStore::Record record, bool center)
{
    const int row = RowOfRecord(record);
    if (row < 0)
        return;
    m_bof = m_eof = false;
    MoveTo(row, center);
}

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

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (!IsEditing())
        return;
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
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    m_buffer = CurrentRowValues();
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
    BeginNewRow(m_current < 0 ? 0 : m_current);
}

void TDataSet::BeginNewRow(int viewPosition)
{
    m_buffer = EmptyRow();
    m_original = m_buffer;
    m_changed.fill(false, m_store->ColumnCount());
    if (m_newRecord == NoRecord)
        m_newRecord = m_store->Append(m_buffer);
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
    m_buffer[field->StoreColumn()] = field->StoredValue(value);
    m_changed.setBit(field->StoreColumn());
    m_modified = true;
    DataEvent(TDataEvent::deRecordChange, field);
}

void TDataSet::Post()
{
    CheckActive();
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    UpdateRecord();
    const bool newRow = m_state == TDataSetState::dsInsert;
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
    if (newRow && WaitsForNewMaster()) {
        // The master row is written first, then every row waiting for it in the order of the
        // links, this one among them.
        Master()->Post();
        if (!IsEditing())
            return;
    }
    if (m_beforePost)
        m_beforePost();
    if (!newRow) {
        InternalUpdate();
        FinishPost();
        return;
    }
    const TNewRows rows = InternalInsert();
    TakeNewRow(rows.row);
    SetState(TDataSetState::dsBrowse, {TDataEvent::deUpdateState});
    for (const auto &[detail, row] : rows.details) {
        detail->TakeNewRow(row);
        detail->FinishPost();
    }
    for (TDataSet *detail : rows.unchangedDetails) {
        if (detail->State() == TDataSetState::dsInsert)
            detail->Cancel();
    }
    DataEvent(TDataEvent::deRecordChange);
    emit AfterPost();
}

void TDataSet::FinishPost()
{
    SetState(TDataSetState::dsBrowse, {TDataEvent::deUpdateState});
    DataEvent(TDataEvent::deRecordChange);
    emit AfterPost();
}

TRowWriter TDataSet::Writer() const
{
    return TRowWriter(*m_connection, UpdateTable(), m_fields.StoreOrder(), m_fields.Columns(), m_fields.KeyColumn(),
                      m_masterLink ? QStringList() : m_sharedKeyTables, m_onlyFirstTableTakesKeys);
}

void TDataSet::CheckWritable() const
{
    if (UpdateTable().isEmpty())
        Raise(DbMessages::ReadOnlyDataSet());
}

// One unit of work: the row, the rows written with it (SetNewRowCompanions) and the new rows of
// its details that wait for it are stored together or not at all; nothing of the datasets
// changes before the commit, so a failure leaves every row pending as typed.
TDataSet::TNewRows TDataSet::InternalInsert()
{
    CheckWritable();
    TNewRows rows;
    for (TDataSet *detail : TMasterDataLink::DetailsOf(*this)) {
        if (!detail->Active() || detail->State() != TDataSetState::dsInsert || detail->m_fields.KeyColumn() < 0)
            continue;
        detail->UpdateRecord();
        if (!detail->m_modified) {
            rows.unchangedDetails.append(detail);
            continue;
        }
        detail->CheckWritable();
        if (detail->m_beforePost)
            detail->m_beforePost();
        rows.details.append({detail, QVariantList()});
    }
    const int keyColumn = m_fields.KeyColumn();
    const bool explicitKey = m_masterLink && keyColumn >= 0;
    if (explicitKey) {
        const std::optional<qint64> key = m_masterLink->MasterKey();
        if (!key)
            Raise(DbMessages::MasterNotPosted());
        m_buffer[keyColumn] = qlonglong(*key);
    }
    try {
        TTransaction unit(*m_connection);
        bool storedBefore = false;
        const std::optional<QVariantList> stored = Writer().Insert(m_buffer, m_changed, explicitKey, m_reservedKey, &storedBefore);
        if (!stored)
            Raise(DbMessages::RowNotAdded());
        rows.row = *stored;
        if (keyColumn >= 0) {
            const QVariant key = rows.row[keyColumn];
            if (m_newRowCompanions)
                m_newRowCompanions(key, storedBefore);
            for (auto &[detail, row] : rows.details)
                row = detail->WriteWaitingRow(key, storedBefore);
        }
        unit.Commit();
    } catch (...) {
        // The database answered the failure, so the unit is rolled back and the key taken for
        // it need not be looked for: the next attempt takes a key afresh (the one refused may be
        // another's row in a detail table).
        if (m_connection->Connected())
            m_reservedKey = QVariant();
        throw;
    }
    return rows;
}

QVariantList TDataSet::WriteWaitingRow(const QVariant &masterKey, bool mayBeStored)
{
    m_buffer[m_fields.KeyColumn()] = masterKey;
    const std::optional<QVariantList> stored = Writer().InsertKeyed(m_buffer, m_changed, mayBeStored);
    if (!stored)
        Raise(DbMessages::RowNotAdded());
    return *stored;
}

void TDataSet::TakeNewRow(const QVariantList &stored)
{
    const TRowStore::Record record = m_newRecord;
    m_store->Replace(record, stored);
    m_buffer = stored;
    m_newRecord = NoRecord;
    if (m_masterLink)
        m_keyIndex.Insert(*m_store, record);
    else
        m_view.Posted(record, *m_store, m_fields.KeyColumn());
    m_observers.Notify([record](TRecordObserver *o) { o->RecordAdded(record); });
    if (m_shared)
        m_shared->RecordAdded(this, record);
}

void TDataSet::InsertRowWithKey(const QVariant &key, const TColumnValues &values, bool mayBeStored)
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
    Writer().InsertKeyed(row, changed, mayBeStored);
}

void TDataSet::InternalUpdate()
{
    const TRowWriter writer = Writer();
    if (!writer.HasChanges(m_changed))
        return;
    CheckWritable();
    m_buffer = writer.Update(m_buffer, m_original, m_changed);
    const TRowStore::Record record = RecordAt(m_current);
    m_store->Replace(record, m_buffer);
    m_observers.Notify([record](TRecordObserver *o) { o->RecordChanged(record); });
    if (m_shared)
        m_shared->RecordChanged(this, record);
}

void TDataSet::FetchRow(const QVariant &key)
{
    CheckActive();
    m_rowSource.ReadRow(key);
}

void TDataSet::RemoveCurrentFromView()
{
    m_view.Erase(m_current);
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
    if (!IsEditing())
        return;
    if (newRow)
        RemoveCurrentFromView();
    SetState(TDataSetState::dsBrowse,
             {newRow ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange, TDataEvent::deUpdateState});
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        Raise(DbMessages::DataSetEmpty());
    DataEvent(TDataEvent::deCheckBrowseMode);
    const TRowStore::Record record = RecordAt(m_current);
    CheckWritable();
    const QVariantList values = m_store->Values(record);
    const TOwnedRows owned(*this, values);
    TTransaction unit(*m_connection);
    Writer().Delete(values);
    owned.Delete(*m_connection);
    unit.Commit();
    RemoveCurrentFromView();
    if (m_masterLink)
        m_keyIndex.Remove(*m_store, record);
    m_observers.Notify([record](TRecordObserver *o) { o->RecordRemoved(record); });
    if (m_shared)
        m_shared->RecordRemoved(this, record);
    SetState(TDataSetState::dsBrowse, {TDataEvent::deDataSetChange, TDataEvent::deUpdateState});
    owned.LetGo(*m_connection);
}

bool TDataSet::AcceptsNewRow() const
{
    return !m_masterLink || IndexColumn() != m_fields.KeyColumn() || RecordCount() == 0;
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    m_rowSource.ReadAgain();
    // What is shown with the master's rows is read again with them.
    for (TDataSet *detail : TMasterDataLink::DetailsOf(*this)) {
        if (detail->Active())
            detail->Refresh();
    }
}

void TDataSet::BeginRefresh()
{
    CheckBrowseMode();
    m_rowSource.ReadAgainInBackground();
    for (TDataSet *detail : TMasterDataLink::DetailsOf(*this)) {
        if (detail->Active())
            detail->BeginRefresh();
    }
}

// --- master-detail -------------------------------------------------------------------------------

void TDataSet::SetMasterSource(TDataSource *master)
{
    m_view.SetSearched(master != nullptr);   // a restriction is short and changes with each master row
    if (!master) {
        m_masterLink.reset();
        return;
    }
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

bool TDataSet::WaitsForNewMaster() const
{
    const TDataSet *master = Master();
    return master && m_fields.KeyColumn() >= 0 && master->State() == TDataSetState::dsInsert;
}

int TDataSet::IndexColumn() const
{
    const QString name = m_indexFieldNames.isEmpty() ? m_masterFields : m_indexFieldNames;
    const TField *field = FindField(name);
    return field ? field->StoreColumn() : m_fields.KeyColumn();
}
