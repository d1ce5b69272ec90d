/*
 * Moves a dataset between inactive, browse, edit and insert, keeping its stored rows, the view
 * over them and the current row in step, and telling its data sources of each change. Typed values
 * stay in a buffer beside the store: Post has them written and puts the row as stored into the
 * store, Cancel drops them. Navigation first settles pending work through CheckBrowseMode. A new
 * master row and the new detail rows waiting for it are written in one transaction. A row number
 * is a place in the view; a record names a row of the store wherever the view shows it.
 */
#include "platform/db/dataset/TDataSet.h"

#include "platform/db/dataset/TDataSetPrivate.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TConnectionDataSets.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/dataset/TMasterDataLink.h"
#include "platform/db/dataset/TOwnedRows.h"
#include "platform/db/dataset/TRowWriter.h"
#include "platform/db/connection/TStatementBatch.h"
#include "platform/db/connection/TTransaction.h"

#include <QVarLengthArray>

#include <algorithm>
#include <optional>

TDataSet::TDataSet(QObject *parent) : QObject(parent), d(std::make_unique<TDataSetPrivate>(*this)), m_data(d.get())
{
}

void TDataSet::SetConnection(TADOConnection *connection)
{
    // The former connection is not told: its list passes over a dataset whose Connection is
    // another.
    d->m_connection = connection;
    if (d->m_connection)
        TConnectionDataSets::Of(*d->m_connection).Add(this);
}

TDataSet::~TDataSet()
{
    // The row source lives inside d, so it has to leave the shared rows before d is destroyed.
    if (d->m_shared)
        d->m_shared->Leave(&d->m_rowSource);
    // A copy is walked, so a source taken off the list through RemoveDataSource meanwhile does not
    // upset the loop.
    const auto sources = d->m_sources;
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
    return d->m_fields.Declare(name, type, size, visible);
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return field;
    // Raise always throws, so no return has to follow.
    Raise(DbMessages::FieldNotFound().arg(name));
}

void TDataSet::MoveField(TField *field, int newIndex)
{
    if (d->m_fields.Move(field, newIndex))
        FieldLayoutChanged();
}

void TDataSet::FieldLayoutChanged()
{
    DataEvent(TDataEvent::deLayoutChange);
}

// --- events and state ----------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource *source)
{
    if (!d->m_sources.contains(source))
        d->m_sources.append(source);
}

void TDataSet::RemoveDataSource(TDataSource *source)
{
    d->m_sources.removeAll(source);
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    // A handler may bind or unbind a source and so change m_sources; the loop walks a copy to stay
    // valid.
    const QVarLengthArray<TDataSource *, 8> sources(d->m_sources.cbegin(), d->m_sources.cend());   // on the stack
    for (TDataSource *source : sources)
        source->NotifyDataEvent(event, field);
}

void TDataSet::RecordEvent(TRecordEvent event, TRowStore::Record record)
{
    d->m_rowSource.RecordEvent(event, record);
    const QVarLengthArray<TDataSource *, 8> sources(d->m_sources.cbegin(), d->m_sources.cend());   // on the stack
    for (TDataSource *source : sources)
        source->NotifyRecordEvent(event, record);
}

// The one place the state changes (the table in TDataSet.h); the links are told the events
// given, in order, once the state is set.
void TDataSet::SetState(TDataSetState state, std::initializer_list<TDataEvent> events)
{
    d->m_state = state;
    // Every edit or insert starts unmodified, which is what lets CheckBrowseMode tell an untouched
    // row from one worth posting.
    d->m_modified = false;
    for (TDataEvent event : events)
        DataEvent(event);
}

// --- opening -----------------------------------------------------------------------------------

void TDataSet::Open()
{
    if (Active())
        return;
    if (!d->m_connection)
        Raise(DbMessages::MissingConnection());
    d->m_connection->EnsureOpen();
    try {
        // If reading fails, whatever was fetched is dropped before the state has changed, so the
        // dataset stays closed and Open can be tried again.
        d->m_rowSource.Open();
    } catch (...) {
        ClearRows();
        throw;
    }
    // Set without events: the links are told below, once the master's restriction and the current
    // row are in place, so none of them sees an unrestricted view.
    SetState(TDataSetState::dsBrowse);
    if (d->m_masterLink)
        d->m_masterLink->ForgetKey();
    if (Master())
        d->m_masterLink->Restrict(true);
    // Without rows the position is -1 and both Bof and Eof hold; with rows the first is current
    // and only Bof holds.
    d->m_current = RecordCount() > 0 ? 0 : -1;
    d->m_bof = true;
    d->m_eof = RecordCount() == 0;
    DataEvent(TDataEvent::deActiveChange);
    RecordEvent(TRecordEvent::reReset);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DataEvent(TDataEvent::deCheckBrowseMode); // details settle first; a failed post keeps this open
    ClearRows();
    d->m_current = -1;
    d->m_bof = d->m_eof = true;
    d->m_newRecord = TDataSetPrivate::NoRecord;
    d->m_fields.ReleaseMadeFields();
    // Followers of the records hear that the rows are gone before the links hear of the closing;
    // the store is already empty by then.
    RecordEvent(TRecordEvent::reReset);
    SetState(TDataSetState::dsInactive, {TDataEvent::deActiveChange});
}

// The store is replaced, not emptied, because others may hold it too through its shared pointer. A
// reread under way is dropped first, as it was begun for the rows now going.
void TDataSet::ClearRows()
{
    d->m_rowSource.DropReread();
    if (d->m_shared)
        d->m_shared->Leave(&d->m_rowSource);
    d->m_store = std::make_shared<TRowStore>();
    d->m_view.Clear();
    d->m_keyIndex.Clear();
}

// --- rows ----------------------------------------------------------------------------------------

std::vector<TRowStore::Record> TDataSet::AllRecords() const
{
    // With a master the view holds only the rows of the current master row, so all records come
    // from the key index, which a new row enters only once it is posted. Without a master the view
    // holds everything, and the row being typed in is taken out below.
    std::vector<TRowStore::Record> records = d->m_masterLink ? d->m_keyIndex.Records() : d->m_view.Records();
    if (d->m_state == TDataSetState::dsInsert && !d->m_masterLink)
        records.erase(std::remove(records.begin(), records.end(), d->m_newRecord), records.end());
    return records;
}

// Gives the same records as AllRecords without copying them. A shared list cannot have the row
// being typed in taken out, so that record is named in skipped for the caller to pass over.
TRecordList TDataSet::AllRecordsShared(std::optional<TRowStore::Record> &skipped) const
{
    skipped.reset();
    if (d->m_masterLink)
        return d->m_keyIndex.Share();
    if (d->m_state == TDataSetState::dsInsert)
        skipped = d->m_newRecord;
    return d->m_view.Share();
}

QVariant TDataSet::RowValue(int row, const TField *field) const
{
    if (!Active() || row < 0 || row >= RecordCount())
        return QVariant();
    // The row being edited is read from the buffer, so a grid shows what has been typed before it
    // is stored.
    if (IsEditing() && row == d->m_current)
        return d->m_buffer[field->StoreColumn()];
    return d->m_store->Value(RecordAt(row), field->StoreColumn());
}

QVariant TDataSet::CurrentValue(const TField *field) const
{
    // A closed dataset gives an invalid QVariant, whereas an open one without a current row gives
    // the field's own null value.
    if (!Active() || field->StoreColumn() < 0)
        return QVariant();
    if (IsEditing())
        return d->m_buffer[field->StoreColumn()];
    if (d->m_current < 0)
        return field->NullValue();
    return d->m_store->Value(RecordAt(d->m_current), field->StoreColumn());
}

QVariantList TDataSet::CurrentRowValues() const
{
    // Reads the store even while a row is being edited, so typed values are not in the answer
    // until they are posted.
    return d->m_current < 0 ? EmptyRow() : d->m_store->Values(RecordAt(d->m_current));
}

QVariantList TDataSet::EmptyRow() const
{
    // Built in store order, so that StoreColumn indexes this row, the buffer and a store row
    // alike.
    QVariantList values;
    for (const TField *field : d->m_fields.StoreOrder())
        values.append(field->NullValue());
    return values;
}

// --- navigation ----------------------------------------------------------------------------------

void TDataSet::MoveTo(int row, bool center)
{
    const int count = RecordCount();
    // std::clamp needs a low bound no higher than the high one, hence the separate case for no
    // rows. With 5 rows, 9 becomes 4 and -3 becomes 0.
    d->m_current = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    DataEvent(center ? TDataEvent::deCenterRecord : TDataEvent::deDataSetScroll);
}

void TDataSet::First()
{
    CheckBrowseMode();
    // Set after settling, which may change the number of rows, and before MoveTo, whose event lets
    // navigators read the flags.
    d->m_bof = true;
    d->m_eof = RecordCount() == 0;
    MoveTo(0);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    d->m_eof = true;
    d->m_bof = RecordCount() == 0;
    MoveTo(RecordCount() - 1);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    const int count = RecordCount();
    if (count == 0) {
        d->m_bof = d->m_eof = true;
        MoveTo(-1);
        return 0;
    }
    const int target = d->m_current + distance;
    const int reached = std::clamp(target, 0, count - 1);
    const int moved = reached - d->m_current;
    // A flag is set only when the move was tried past an end. With 5 rows and row 3 current,
    // MoveBy(1) reaches row 4 and leaves Eof false; a second MoveBy(1) has target 5, moves 0 and
    // sets Eof. MoveBy(4) from row 3 has target 7, stops at row 4, returns 1 and sets Eof at once.
    d->m_bof = distance < 0 && target < 0;
    d->m_eof = distance > 0 && target > count - 1;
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
    // RecNo counts from 1: with 5 rows, 3 gives row 2, 0 gives row 0 and 9 gives row 4. Neither
    // end flag is set, even on the first or last row.
    const int row = std::clamp(recNo - 1, 0, RecordCount() - 1);
    d->m_bof = d->m_eof = false;
    if (row != d->m_current)
        MoveTo(row);
}

// Settling may add, remove or move rows, so the target is given as a record and its row is looked
// up only afterwards.
void TDataSet::GotoRecord(TRowStore::Record record, bool center)
{
    CheckBrowseMode();
    GotoSettledRecord(record, center);
}

void TDataSet::GotoSettledRecord(TRowStore::Record record, bool center)
{
    // A record outside the view, such as one belonging to another master row, leaves the position
    // and the flags as they are.
    const int row = RowOfRecord(record);
    if (row < 0)
        return;
    d->m_bof = d->m_eof = false;
    MoveTo(row, center);
}

bool TDataSet::Locate(const QString &fieldName, const QVariant &value, int options)
{
    CheckBrowseMode();
    const TField *field = FieldByName(fieldName);
    const bool partial = options & int(TLocateOption::loPartialKey);
    const Qt::CaseSensitivity cs = options & int(TLocateOption::loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Values are compared as text, so the number 5 finds "5", and with loPartialKey also 57. Null
    // fields are passed over, even when the wanted text is empty. If nothing matches, the current
    // row stays, though pending edits have been settled by then.
    const QString wanted = value.toString();
    for (int row = 0; row < RecordCount(); ++row) {
        const QVariant v = RowValue(row, field);
        if (v.isNull())
            continue;
        const QString text = v.toString();
        if (partial ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0) {
            d->m_bof = d->m_eof = false;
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
    // Tested after the event, because a detail that posts while it settles may post this row as
    // its master.
    if (!IsEditing())
        return;
    // Controls hand over their pending text before m_modified is read; otherwise a row whose only
    // change still sits in a control would be cancelled.
    UpdateRecord();
    if (d->m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::Edit()
{
    CheckActive();
    if (IsEditing())
        return;
    // With no row to edit, editing starts a new one.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    d->m_buffer = CurrentRowValues();
    // The values as they were before typing are kept beside the buffer, and m_changed holds one
    // bit for each store column; the writer is given all three for the update.
    d->m_original = d->m_buffer;
    d->m_changed.fill(false, d->m_store->ColumnCount());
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
    // The new row goes in front of the current one, or to place 0 when there is none, while Append
    // puts it after the last.
    BeginNewRow(d->m_current < 0 ? 0 : d->m_current);
}

void TDataSet::BeginNewRow(int viewPosition)
{
    d->m_buffer = EmptyRow();
    d->m_original = d->m_buffer;
    d->m_changed.fill(false, d->m_store->ColumnCount());
    // Cancel keeps m_newRecord, so the next new row takes the same store record again and
    // abandoned rows do not make the store grow. Only posting or closing gives it up.
    if (d->m_newRecord == TDataSetPrivate::NoRecord)
        d->m_newRecord = d->m_store->Append(d->m_buffer);
    // A reserved key serves repeated attempts at one row and must not pass to the next row.
    d->m_reservedKey = QVariant();
    d->m_view.Insert(viewPosition, d->m_newRecord);
    d->m_current = viewPosition;
    d->m_bof = d->m_eof = false;
    SetState(TDataSetState::dsInsert, {TDataEvent::deDataSetChange, TDataEvent::deUpdateState});
}

void TDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    if (field->ReadOnly())
        throw EDatabaseError(DbMessages::FieldReadOnly().arg(field->FieldName()));
    d->m_buffer[field->StoreColumn()] = field->StoredValue(value);
    // The bit is set even when the new value equals the old one.
    d->m_changed.setBit(field->StoreColumn());
    d->m_modified = true;
    DataEvent(TDataEvent::deRecordChange, field);
}

void TDataSet::Post()
{
    CheckActive();
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    UpdateRecord();
    const bool newRow = d->m_state == TDataSetState::dsInsert;
    // Lets a detail that settles during the event ask PostingNewRow; it is cleared on both ways
    // out, so a failure does not leave it standing.
    d->m_postingNewRow = newRow;
    try {
        DataEvent(TDataEvent::deCheckBrowseMode);
    } catch (...) {
        d->m_postingNewRow = false;
        throw;
    }
    d->m_postingNewRow = false;
    if (!IsEditing())
        return; // settling a detail posted this row already
    if (newRow && WaitsForNewMaster()) {
        // The master row is written first, then every row waiting for it in the order of the
        // links, this one among them.
        Master()->Post();
        // The master's insert has usually written this row as well and put it back to browsing, so
        // nothing is left to do.
        if (!IsEditing())
            return;
    }
    // Comes after the branch for a waiting detail: a row written with its master has had this
    // handler called by InternalInsert already and returns above.
    if (d->m_beforePost)
        d->m_beforePost(*this);
    if (!newRow) {
        InternalUpdate();
        FinishPost();
        return;
    }
    // Once this returns, everything is committed. This dataset leaves dsInsert before its details
    // finish, so their handlers find the master posted; its own record event and after-post
    // handler wait until the details are done.
    const TNewRows rows = InternalInsert();
    TakeNewRow(rows.row);
    SetState(TDataSetState::dsBrowse, {TDataEvent::deUpdateState});
    for (const auto &[detail, row] : rows.details) {
        detail->TakeNewRow(row);
        detail->FinishPost();
    }
    // Waiting rows that nobody typed into were not written, and they are dropped now that the
    // master row exists.
    for (TDataSet *detail : rows.unchangedDetails) {
        if (detail->State() == TDataSetState::dsInsert)
            detail->Cancel();
    }
    DataEvent(TDataEvent::deRecordChange);
    if (d->m_afterPost)
        d->m_afterPost(*this);
}

void TDataSet::FinishPost()
{
    SetState(TDataSetState::dsBrowse, {TDataEvent::deUpdateState});
    DataEvent(TDataEvent::deRecordChange);
    if (d->m_afterPost)
        d->m_afterPost(*this);
}

void TDataSet::CheckWritable() const
{
    // An empty table name means read-only, as TADOQuery gives for a statement over a join.
    if (UpdateTable().isEmpty())
        Raise(DbMessages::ReadOnlyDataSet());
}

// One unit of work: the row, the rows written with it (OnNewRowCompanions) and the new rows of
// its details that wait for it are stored together or not at all; nothing of the datasets
// changes before the commit, so a failure leaves every row pending as typed.
TDataSet::TNewRows TDataSet::InternalInsert()
{
    CheckWritable();
    TNewRows rows;
    for (TDataSet *detail : TMasterDataLink::DetailsOf(*this)) {
        // Only an open detail with a key column and a new row takes part, the same conditions
        // under which WaitsForNewMaster holds for it.
        if (!detail->Active() || detail->State() != TDataSetState::dsInsert || detail->d->m_fields.KeyColumn() < 0)
            continue;
        detail->UpdateRecord();
        if (!detail->d->m_modified) {
            rows.unchangedDetails.append(detail);
            continue;
        }
        // A detail that refuses writing, or whose handler throws, stops the post before the
        // transaction begins.
        detail->CheckWritable();
        if (detail->d->m_beforePost)
            detail->d->m_beforePost(*detail);
        rows.details.append({detail, QVariantList()});
    }
    const int keyColumn = d->m_fields.KeyColumn();
    // A dataset with a master stores the master's key in its own key column, so the key is given
    // here and not generated.
    const bool explicitKey = d->m_masterLink && keyColumn >= 0;
    if (explicitKey) {
        const std::optional<qint64> key = d->m_masterLink->MasterKey();
        if (!key)
            Raise(DbMessages::MasterNotPosted());
        d->m_buffer[keyColumn] = qlonglong(*key);
    }
    // If the connection is lost, it is unknown whether the commit went through, so the reserved
    // key is then kept and the next attempt can find out whether the row was stored.
    try {
        TTransaction unit(*d->m_connection);
        WriteNewRows(rows, explicitKey);
        unit.Commit();
    } catch (...) {
        // The database answered the failure, so the unit is rolled back and the key taken for
        // it need not be looked for: the next attempt takes a key afresh (the one refused may be
        // another's row in a detail table).
        if (d->m_connection->Connected())
            d->m_reservedKey = QVariant();
        throw;
    }
    return rows;
}

void TDataSet::WriteNewRows(TNewRows &rows, bool explicitKey)
{
    const int keyColumn = d->m_fields.KeyColumn();
    const TRowWriter writer = d->Writer();
    if (!explicitKey && d->m_connection->Dialect().SendsBatches()) {
        TStatementBatch batch(*d->m_connection);
        // No value here means that the insert could not be queued, and the row is then written by
        // itself further down.
        if (const std::optional<QVariant> key = writer.QueueInsert(batch, d->m_buffer, d->m_changed, rows.row, d->m_reservedKey,
                                                                     [this] { Raise(DbMessages::RowNotAdded()); })) {
            if (d->m_onNewRowCompanions)
                d->m_onNewRowCompanions(*this, *key, false);
            for (auto &[detail, row] : rows.details)
                detail->WriteWaitingRow(*key, false, row);
            // Up to here the statements are only queued; the stored rows of this dataset and its
            // details are filled in when the batch runs.
            batch.Run();
            return;
        }
    }
    bool storedBefore = false;
    // storedBefore tells that an earlier attempt under the reserved key had stored the row after
    // all. Its companions and details may then be stored too, so the flag is passed on to them.
    const std::optional<QVariantList> stored = writer.Insert(d->m_buffer, d->m_changed, explicitKey, d->m_reservedKey, &storedBefore);
    if (!stored)
        Raise(DbMessages::RowNotAdded());
    rows.row = *stored;
    // Without a key column there is no key to give to companions or waiting details.
    if (keyColumn < 0)
        return;
    const QVariant key = rows.row[keyColumn];
    if (d->m_onNewRowCompanions)
        d->m_onNewRowCompanions(*this, key, storedBefore);
    for (auto &[detail, row] : rows.details)
        detail->WriteWaitingRow(key, storedBefore, row);
}

void TDataSet::WriteWaitingRow(const QVariant &masterKey, bool mayBeStored, QVariantList &stored)
{
    const int keyColumn = d->m_fields.KeyColumn();
    // A row that an earlier attempt may have stored is not queued; it goes through InsertKeyed,
    // which is told of the possibility.
    if (TStatementBatch *batch = d->m_connection->Batch(); batch && !mayBeStored) {
        // The key is the server's to work out until the batch runs: the row typed in keeps its own.
        QVariantList row = d->m_buffer;
        row[keyColumn] = masterKey;
        // The address of stored leads into the list in TNewRows, so that list must not change
        // until the batch has run.
        d->Writer().QueueInsertKeyed(*batch, row, d->m_changed, &stored, [this] { Raise(DbMessages::RowNotAdded()); });
        return;
    }
    d->m_buffer[keyColumn] = masterKey;
    const std::optional<QVariantList> inserted = d->Writer().InsertKeyed(d->m_buffer, d->m_changed, mayBeStored);
    if (!inserted)
        Raise(DbMessages::RowNotAdded());
    stored = *inserted;
}

void TDataSet::TakeNewRow(const QVariantList &stored)
{
    const TRowStore::Record record = d->m_newRecord;
    d->m_store->Replace(record, stored);
    // The state is still dsInsert, and reads of the current row come from the buffer, so it has to
    // show the stored values as well.
    d->m_buffer = stored;
    // Given up so that the next new row gets a record of its own and this one counts as posted.
    d->m_newRecord = TDataSetPrivate::NoRecord;
    // With a master the record joins the key index only now, its place in the view being taken
    // already; without one the view is told that its new row is posted.
    if (d->m_masterLink)
        d->m_keyIndex.Insert(*d->m_store, record);
    else
        d->m_view.Posted(record, *d->m_store, d->m_fields.KeyColumn());
    RecordEvent(TRecordEvent::reAdded, record);
    if (d->m_shared)
        d->m_shared->RecordAdded(&d->m_rowSource, record);
}

// Writes straight to the table: the store, the view and the row being edited stay as they are. The
// key and mayBeStored can be passed on as a new-row companions handler receives them.
void TDataSet::InsertRowWithKey(const QVariant &key, const TColumnValues &values, bool mayBeStored)
{
    CheckActive();
    CheckWritable();
    const int keyColumn = d->m_fields.KeyColumn();
    if (keyColumn < 0)
        Raise(DbMessages::ReadOnlyDataSet());
    QVariantList row = EmptyRow();
    QBitArray changed(row.size());
    // As in WriteWaitingRow, the key goes into the row without a bit in changed; only the given
    // values set theirs.
    row[keyColumn] = key;
    for (const TColumnValue &value : values) {
        const TField *field = FieldByName(value.column);
        row[field->StoreColumn()] = field->StoredValue(value.value);
        changed.setBit(field->StoreColumn());
    }
    d->Writer().InsertKeyed(row, changed, mayBeStored);
}

void TDataSet::InternalUpdate()
{
    const TRowWriter writer = d->Writer();
    // With no column to write, nothing is sent and the table is not checked, so posting such a row
    // succeeds on a read-only dataset too.
    if (!writer.HasChanges(d->m_changed))
        return;
    CheckWritable();
    // If this throws, the buffer, the store and the state are untouched, and the typed values can
    // be corrected and posted again.
    d->m_buffer = writer.Update(d->m_buffer, d->m_original, d->m_changed);
    const TRowStore::Record record = RecordAt(d->m_current);
    d->m_store->Replace(record, d->m_buffer);
    RecordEvent(TRecordEvent::reChanged, record);
    if (d->m_shared)
        d->m_shared->RecordChanged(&d->m_rowSource, record);
}

void TDataSet::FetchRow(const QVariant &key)
{
    CheckActive();
    d->m_rowSource.ReadRow(key);
}

// The row that followed becomes current, or the one before if the last was removed: of 5 rows,
// removing row 2 leaves 2 current, removing row 4 leaves 3. Removing the only row leaves -1. The
// store itself is not touched.
void TDataSet::RemoveCurrentFromView()
{
    d->m_view.Erase(d->m_current);
    if (d->m_current >= d->m_view.Size())
        d->m_current = d->m_view.Size() - 1;
    d->m_bof = d->m_eof = d->m_view.Empty(); // no move was tried past either end
}

void TDataSet::Cancel()
{
    CheckActive();
    if (!IsEditing())
        return;
    const bool newRow = d->m_state == TDataSetState::dsInsert;
    if (newRow)
        TMasterDataLink::CancelWaitingDetails(*this); // rows that wait for this new row cannot outlive it
    DataEvent(TDataEvent::deCheckBrowseMode);
    // Settling a detail may have ended this edit already, and removing the row again would take
    // away a neighbour.
    if (!IsEditing())
        return;
    if (newRow)
        RemoveCurrentFromView();
    // Dropping a new row changes the number of rows, so everything shown reloads; giving up an
    // edit only restores the values of the current row.
    SetState(TDataSetState::dsBrowse,
             {newRow ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange, TDataEvent::deUpdateState});
    d->m_rowSource.EditEnded();
}

void TDataSet::Delete()
{
    CheckActive();
    // A new row is not in the database yet, so deleting it is the same as cancelling it.
    if (d->m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        Raise(DbMessages::DataSetEmpty());
    DataEvent(TDataEvent::deCheckBrowseMode);
    // Taken after the details have settled, since that may change which record is current.
    const TRowStore::Record record = RecordAt(d->m_current);
    CheckWritable();
    // Read from the store and not from the buffer: the row is deleted by the values last stored,
    // whatever has been typed since.
    const QVariantList values = d->m_store->Values(record);
    const TOwnedRows owned(*this, values);
    TTransaction unit(*d->m_connection);
    {
        // Where the backend sends statements together, the row and the rows it owns go in one.
        std::optional<TStatementBatch> batch;
        if (d->m_connection->Dialect().SendsBatches())
            batch.emplace(*d->m_connection);
        d->Writer().Delete(values);
        owned.Delete(*d->m_connection);
        if (batch)
            batch->Run();
    }
    // The block above has ended the batch by now. The view, index and store followers change only
    // after this commit, so a failure leaves the row shown.
    unit.Commit();
    RemoveCurrentFromView();
    if (d->m_masterLink)
        d->m_keyIndex.Remove(*d->m_store, record);
    RecordEvent(TRecordEvent::reRemoved, record);
    if (d->m_shared)
        d->m_shared->RecordRemoved(&d->m_rowSource, record);
    SetState(TDataSetState::dsBrowse, {TDataEvent::deDataSetChange, TDataEvent::deUpdateState});
    owned.LetGo(*d->m_connection);
}

bool TDataSet::AcceptsNewRow() const
{
    // Where the index column is also the key, one master key can have only one row, so a second is
    // refused while one is shown. Other datasets take any number.
    return !d->m_masterLink || d->IndexColumn() != d->m_fields.KeyColumn() || RecordCount() == 0;
}

// The rows a refresh of the dataset reads: its own, and those shown with them (its active
// details', and theirs), master first, each settled beforehand.
std::vector<TRowSource *> TDataSet::SettledForRefresh()
{
    CheckBrowseMode();
    std::vector<TRowSource *> sources{&d->m_rowSource};
    for (TDataSet *detail : TMasterDataLink::DetailsOf(*this)) {
        // A closed detail is left out together with its own details. A post that fails while
        // settling throws from here, before anything is read again.
        if (detail->Active()) {
            const std::vector<TRowSource *> details = detail->SettledForRefresh();
            sources.insert(sources.end(), details.begin(), details.end());
        }
    }
    return sources;
}

void TDataSet::Refresh()
{
    TRowSource::ReadAgain(SettledForRefresh());
}

void TDataSet::BeginRefresh()
{
    TRowSource::ReadAgainInBackground(SettledForRefresh());
}

// Unlike Refresh, this settles nothing beforehand, so news from another program does not by itself
// post a row still being typed. Closed datasets are passed over.
void TDataSet::FollowDatabase(const QList<TDataSet *> &dataSets)
{
    std::vector<TRowSource *> sources;
    for (TDataSet *dataSet : dataSets) {
        if (dataSet->Active())
            sources.push_back(&dataSet->d->m_rowSource);
    }
    TRowSource::FollowDatabase(sources);
}

void TDataSet::FollowDatabase()
{
    if (Active())
        d->m_rowSource.FollowDatabase();
}

void TDataSet::FollowRows(const std::set<std::int64_t> &keys)
{
    if (Active())
        d->m_rowSource.FollowRows(keys);
}

// --- master-detail -------------------------------------------------------------------------------

void TDataSet::SetMasterSource(TDataSource *master)
{
    d->m_view.SetSearched(master != nullptr);   // a restriction is short and changes with each master row
    if (!master) {
        // Destroying the link takes it off the master's data source.
        d->m_masterLink.reset();
        return;
    }
    // An existing link is kept and only bound to the other source, which tells it through
    // ActiveChanged.
    if (!d->m_masterLink)
        d->m_masterLink = std::make_unique<TMasterDataLink>(*this, *d);
    d->m_masterLink->SetDataSource(master);
}

TDataSource *TDataSet::MasterSource() const
{
    return d->m_masterLink ? d->m_masterLink->DataSource() : nullptr;
}

// Null without a link, and also when the master's data source has no dataset.
TDataSet *TDataSet::Master() const
{
    return d->m_masterLink ? d->m_masterLink->DataSet() : nullptr;
}

bool TDataSet::WaitsForNewMaster() const
{
    const TDataSet *master = Master();
    // Until the master row is posted there is no key to store in this row's key column.
    return master && d->m_fields.KeyColumn() >= 0 && master->State() == TDataSetState::dsInsert;
}

// --- the inside ----------------------------------------------------------------------------------

TDataSetPrivate::TDataSetPrivate(TDataSet &dataSet) : q(dataSet)
{
}

TDataSetPrivate::~TDataSetPrivate() = default;

void TDataSetPrivate::ShowRecords(std::vector<TRowStore::Record> records)
{
    const bool newRow = m_state == TDataSetState::dsInsert;
    if (newRow)
        records.push_back(m_newRecord);   // a row being typed in waits for its master row, where the user is
    m_view.Assign(std::move(records), *m_store, -1);
    // A row being typed in is last in the view and stays current: 3 records and a new row make 4,
    // with row 3 current. Otherwise the first row becomes current, or -1 if there is none. No
    // event is sent from here.
    m_current = newRow ? m_view.Size() - 1 : (m_view.Empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.Empty();
}

TRowWriter TDataSetPrivate::Writer() const
{
    // A dataset with a master takes its key from there, so the tables that share a key sequence
    // with it are left out.
    return TRowWriter(*m_connection, q.UpdateTable(), m_fields.StoreOrder(), m_fields.Columns(), m_fields.KeyColumn(),
                      m_masterLink ? QStringList() : m_sharedKeyTables, m_onlyFirstTableTakesKeys);
}

int TDataSetPrivate::IndexColumn() const
{
    const QString name = m_indexFieldNames.isEmpty() ? m_masterFields : m_indexFieldNames;
    // The text is looked up as the name of one field. The index field names come before the master
    // fields, and if no such field exists the key column serves.
    const TField *field = q.FindField(name);
    return field ? field->StoreColumn() : m_fields.KeyColumn();
}

// --- what the dataset shows of its state ----------------------------------------------------------

TADOConnection *TDataSet::Connection() const
{
    return d->m_connection;
}

int TDataSet::FieldCount() const
{
    return d->m_fields.Count();
}

TField *TDataSet::Fields(int index) const
{
    return d->m_fields.At(index);
}

TField *TDataSet::FindField(const QString &name) const
{
    return d->m_fields.Find(name);
}

int TDataSet::FieldIndex(const TField *field) const
{
    return d->m_fields.IndexOf(field);
}

// Negative when the view does not show the record, which GotoSettledRecord relies on.
int TDataSet::RowOfRecord(TRowStore::Record record) const
{
    return d->m_view.RowOf(record);
}

bool TDataSet::Refreshing() const
{
    return d->m_rowSource.Rereading();
}

void TDataSet::SetMasterFields(const QString &fields)
{
    // Only stored: rows already shown are not restricted again by this call.
    d->m_masterFields = fields;
}

const QString &TDataSet::MasterFields() const
{
    return d->m_masterFields;
}

void TDataSet::SetIndexFieldNames(const QString &fields)
{
    d->m_indexFieldNames = fields;
}

const QString &TDataSet::IndexFieldNames() const
{
    return d->m_indexFieldNames;
}

bool TDataSet::PostingNewRow() const
{
    // True only while Post lets the details of a new row settle.
    return d->m_postingNewRow;
}

void TDataSet::SetBeforePost(TDataSetNotifyEvent handler)
{
    d->m_beforePost = std::move(handler);
}

void TDataSet::SetAfterPost(TDataSetNotifyEvent handler)
{
    d->m_afterPost = std::move(handler);
}

void TDataSet::SetOnNewRowCompanions(TDataSetNewRowEvent handler)
{
    d->m_onNewRowCompanions = std::move(handler);
}

void TDataSet::SetSharedKeyTables(const QStringList &tables, bool onlyFirstTableTakesKeys)
{
    // Read each time a writer is made, so a change applies from the next write.
    d->m_sharedKeyTables = tables;
    d->m_onlyFirstTableTakesKeys = onlyFirstTableTakesKeys;
}

void TDataSet::RowsDeletedElsewhere(const TColumnValue &rows)
{
    d->m_rowSource.RowsDeletedElsewhere(rows);
}
