#include "platform/db/dataset/TRowSource.h"

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/connection/TReadSnapshot.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/dataset/TConnectionDataSets.h"
#include "platform/db/dataset/TDataModule.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSetPrivate.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/dataset/TMasterDataLink.h"
#include "platform/db/dataset/TRowWriter.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/drivers/TSideReader.h"

#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <unordered_set>
#include <utility>

// A read under way off the event loop: what it reads, and what it hands back. Rows to be taken
// whole come with what the dataset makes of them, made beside the read: a detail's key index
// (by indexColumn), a whole dataset's view (keyColumn), as the dataset stood when the read began.
struct TRowSource::Reread
{
    TRowReread::Request request;
    TRowReread::Result result;
    TRecordList held;              // the dataset's records, listed off the event loop
    int keyColumn = -1;
    int indexColumn = -1;
    bool detail = false;
    bool keyed = false;   // only some rows read: never taken whole
    bool made = false;
    TDetailKeyIndex keyIndex;
    TRowView view;

    void MakeIndexAndView()
    {
        if (!result.store || result.matched)
            return;
        if (indexColumn >= 0)
            keyIndex.Build(*result.store, result.records, indexColumn);
        if (!detail)
            view.Assign(result.records, *result.store, keyColumn);
        made = true;
    }
};

TRowSource::TRowSource(TDataSet &dataSet, TDataSetPrivate &inside) : m_dataSet(dataSet), m_d(inside)
{
}

TRowSource::~TRowSource() = default;

bool TRowSource::Fetch(bool takeShared)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    const QString table = ds.UpdateTable();
    const TColumnList columns = table.isEmpty() ? TColumnList() : d.m_connection->TableColumns(table);
    const QString wholeTable = ds.WholeTable();
    const std::shared_ptr<TSharedRows> shared = wholeTable.isEmpty() ? nullptr : TConnectionDataSets::Of(*d.m_connection).SharedRows(wholeTable);
    if (takeShared && shared && shared->HasRows()) {
        const bool fieldsReplaced = d.m_fields.Bind(columns, shared->Result(), !table.isEmpty());
        if (shared->Fits(StoreLayout())) {
            UseRows(shared->Store(), shared->Records());
            m_resultNames = TResultReader::ColumnNames(shared->Result());
            d.m_shared = shared;
            shared->Join(this);
            return fieldsReplaced;
        }
    }
    // Into a store of its own: a fetch that fails half-way leaves the rows held until then.
    auto store = std::make_shared<TRowStore>();
    std::vector<TRowStore::Record> rows;
    bool fieldsReplaced = false;
    std::optional<TTableReadAhead::Rows> ahead = TakeReadAhead(wholeTable, takeShared);
    try {
        std::optional<QSqlRecord> result;
        if (ahead && !ahead->result.isEmpty()) {
            // Read on a connection of its own, its columns described with its rows.
            fieldsReplaced = d.m_fields.Bind(columns, ahead->result, !table.isEmpty());
            if (FitsReadAhead(*ahead, ahead->result.count())) {
                store = std::move(ahead->store);
                rows = std::move(ahead->records);
                result = ahead->result;
            }
            ahead.reset();
        }
        if (!result) {
            result = d.m_connection->ReadRows(ds.SelectStatement(), [&](const QSqlRecord &described) {
                fieldsReplaced = d.m_fields.Bind(columns, described, !table.isEmpty()) || fieldsReplaced;
                store->SetColumns(d.m_fields.StoreKinds());
                return d.m_fields.ResultColumns();
            }, *store, rows);
        }
        if (!result)
            result = FetchThroughQuery(columns, table, wholeTable, ahead, store, rows, fieldsReplaced);
        UseRows(store, std::move(rows));
        m_resultNames = TResultReader::ColumnNames(*result);
        if (d.m_shared && d.m_shared != shared)
            d.m_shared->Leave(this);
        d.m_shared = shared;
        if (shared)
            shared->Publish(this, d.m_store, *result, StoreLayout());
    } catch (...) {
        if (fieldsReplaced)
            ds.Close(); // the rows held until now do not fit the new fields
        throw;
    }
    return fieldsReplaced;
}

// The rows through the dataset's statement run by Qt's driver (or read ahead from a SQLite
// file, where running it only describes the result).
QSqlRecord TRowSource::FetchThroughQuery(const TColumnList &columns, const QString &table, const QString &wholeTable,
                                         std::optional<TTableReadAhead::Rows> &ahead, std::shared_ptr<TRowStore> &store,
                                         std::vector<TRowStore::Record> &rows, bool &fieldsReplaced)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    QSqlQuery query = d.m_connection->Execute(ds.SelectStatement());
    const QSqlRecord result = query.record();
    fieldsReplaced = d.m_fields.Bind(columns, result, !table.isEmpty()) || fieldsReplaced;
    store->SetColumns(d.m_fields.StoreKinds());
    if (ahead && FitsReadAhead(*ahead, result.count())) {
        query.finish();
        store = std::move(ahead->store);
        rows = std::move(ahead->records);
        return result;
    }
    d.m_connection->Fetch([&] {
        return d.m_connection->Dialect().FetchRows(d.m_connection->Database(), query, ds.SelectStatement(),
                                                    d.m_fields.ResultColumns(), *store, rows, wholeTable);
    });
    return result;
}

// The rows read ahead for the whole table at opening, if any.
std::optional<TTableReadAhead::Rows> TRowSource::TakeReadAhead(const QString &wholeTable, bool opening)
{
    TTableReadAhead *readAhead = m_d.m_connection->ReadAhead();
    if (!opening || wholeTable.isEmpty() || !readAhead)
        return std::nullopt;
    return readAhead->Take(wholeTable);
}

// Whether rows read ahead are held as this dataset holds rows: every column of the result in
// its order, each of the kind of its field.
bool TRowSource::FitsReadAhead(const TTableReadAhead::Rows &rows, int resultColumns) const
{
    const TFieldList &fields = m_d.m_fields;
    if (rows.store->Kinds() != fields.StoreKinds() || resultColumns != fields.StoreOrder().size())
        return false;
    for (int c = 0; c < fields.ResultColumns().size(); ++c) {
        if (fields.ResultColumns()[c] != c)
            return false;
    }
    return true;
}

void TRowSource::UseRows(const std::shared_ptr<TRowStore> &store, std::vector<TRowStore::Record> rows)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    d.m_store = store;
    d.m_keyIndex.Clear();
    d.m_newRecord = TDataSetPrivate::NoRecord;
    if (!d.m_masterFields.isEmpty() || d.m_masterLink)
        d.m_keyIndex.Build(*d.m_store, rows, d.IndexColumn());
    // A detail's view is its restriction, made once the rows are taken.
    d.m_view.Assign(d.m_masterLink ? std::vector<TRowStore::Record>() : std::move(rows), *d.m_store,
                     d.m_fields.KeyColumn());
}

// The same with what UseRows makes of the rows made already: a detail's key index, a whole
// dataset's view.
void TRowSource::UseMade(const std::shared_ptr<TRowStore> &store, TDetailKeyIndex keyIndex, TRowView view)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    d.m_store = store;
    d.m_newRecord = TDataSetPrivate::NoRecord;
    d.m_keyIndex = std::move(keyIndex);
    if (d.m_masterLink)
        d.m_view.Clear();   // a detail's view is its restriction, made once the rows are taken
    else
        d.m_view = std::move(view);
}

TSharedRows::Layout TRowSource::StoreLayout() const
{
    TSharedRows::Layout layout;
    for (const TField *field : m_d.m_fields.StoreOrder())
        layout.names.append(field->FieldName());
    layout.kinds = m_d.m_fields.StoreKinds();
    return layout;
}

QVariant TRowSource::CurrentKey() const
{
    const TDataSet &ds = m_dataSet;
    const TDataSetPrivate &d = m_d;
    const int keyColumn = d.m_fields.KeyColumn();
    return keyColumn >= 0 && d.m_current >= 0 ? d.m_store->Value(ds.RecordAt(d.m_current), keyColumn) : QVariant();
}

void TRowSource::ReadAgainInBackground()
{
    ReadAgainInBackground({this});
}

void TRowSource::ReadAgainInBackground(const std::vector<TRowSource *> &sources)
{
    ReadAgain(StartRereads(sources));
}

void TRowSource::ReadAgain(const std::vector<TRowSource *> &sources)
{
    if (sources.empty())
        return;
    const TReadSnapshot snapshot(*sources.front()->m_d.m_connection);
    for (TRowSource *source : sources)
        source->ReadAgain();
}

void TRowSource::FollowDatabase()
{
    FollowDatabase({this});
}

void TRowSource::FollowDatabase(const std::vector<TRowSource *> &sources)
{
    std::vector<TRowSource *> reading;
    for (TRowSource *source : sources) {
        const TSharedRows *shared = source->m_d.m_shared.get();
        if (shared && !shared->Members().isEmpty() && shared->Members().front() != source)
            continue;
        if (source->m_reread)
            source->m_followAgain = true;
        else
            reading.push_back(source);
    }
    StartRereads(reading);
}

// At most this many rows are read again by key; beyond, every row is.
constexpr std::size_t kMostFollowedKeys = 1000;

void TRowSource::FollowRows(const std::set<std::int64_t> &keys)
{
    TDataSetPrivate &d = m_d;
    if (d.m_shared && !d.m_shared->Members().isEmpty() && d.m_shared->Members().front() != this)
        return;
    if (m_dataSet.WholeTable().isEmpty() || keys.size() > kMostFollowedKeys)
        return FollowDatabase();
    if (m_reread) {
        if (!m_followAgain)
            m_followKeys.insert(keys.begin(), keys.end());
        return;
    }
    StartReread(keys);
}

void TRowSource::ReadAgain()
{
    DropReread();
    const QVariant key = CurrentKey();
    const int oldRow = m_d.m_current;
    const bool fieldsReplaced = Fetch(false);
    ShowAgain(key, oldRow, fieldsReplaced);
}

// After the rows were read anew: the current row found again by its key (else kept at its
// position), the details restricted, observers and links told.
void TRowSource::ShowAgain(const QVariant &key, int oldRow, bool fieldsReplaced)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (d.m_masterLink)
        d.m_masterLink->Restrict(true);
    int row = -1;
    if (!key.isNull() && d.m_fields.KeyColumn() >= 0) {
        if (const std::optional<TRowStore::Record> record = FindRecordByKey(key.toLongLong()))
            row = ds.RowOfRecord(*record);
    }
    if (row < 0)
        row = std::min(oldRow, ds.RecordCount() - 1);
    d.m_current = ds.RecordCount() == 0 ? -1 : std::max(row, 0);
    d.m_bof = d.m_eof = ds.RecordCount() == 0;
    m_dataSet.RecordEvent(TRecordEvent::reReset);
    if (fieldsReplaced)
        ds.DataEvent(TDataEvent::deLayoutChange); // links find their fields again before they show rows
    ds.DataEvent(TDataEvent::deDataSetChange);
}

void TRowSource::ReadRow(const QVariant &key)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (d.m_fields.KeyColumn() < 0 || key.isNull() || ds.UpdateTable().isEmpty())
        return;
    const std::optional<QVariantList> row = d.Writer().Fetch(key);
    if (!row)
        return;
    if (const std::optional<TRowStore::Record> held = FindRecordByKey(key.toLongLong())) {
        const TRowStore::Record record = *held;
        if (ds.IsEditing() && d.m_current >= 0 && ds.RecordAt(d.m_current) == record)
            return; // what the user is typing stays; a post will tell about the other change
        d.m_store->Replace(record, *row);
        m_dataSet.RecordEvent(TRecordEvent::reChanged, record);
        if (d.m_shared)
            d.m_shared->RecordChanged(this, record);
    } else {
        const TRowStore::Record record = d.m_store->Append(*row);
        AddRecord(record);
        if (d.m_shared)
            d.m_shared->RecordAdded(this, record);
    }
    if (d.m_current < 0 && ds.RecordCount() > 0)
        d.m_current = 0;
    ds.DataEvent(TDataEvent::deDataSetChange);
}

void TRowSource::AddRecord(TRowStore::Record record)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (d.m_masterLink)
        d.m_keyIndex.Insert(*d.m_store, record);
    else
        d.m_view.Append(record, *d.m_store, d.m_fields.KeyColumn());
    m_dataSet.RecordEvent(TRecordEvent::reAdded, record);
    if (d.m_masterLink && !ds.IsEditing())
        d.m_masterLink->Restrict(true);
}

// The record that holds the key: by binary search in the key index of a detail indexed by its
// key, or in the rows of a dataset whose rows ascend by key (as fetched); else by a scan.
std::optional<TRowStore::Record> TRowSource::FindRecordByKey(std::int64_t key) const
{
    const TDataSet &ds = m_dataSet;
    const TDataSetPrivate &d = m_d;
    const int keyColumn = d.m_fields.KeyColumn();
    if (keyColumn < 0)
        return std::nullopt;
    if (d.m_masterLink && d.m_keyIndex.Column() == keyColumn) {
        const std::vector<TRowStore::Record> range = d.m_keyIndex.Range(key);
        return range.empty() ? std::nullopt : std::optional<TRowStore::Record>(range.front());
    }
    if (!d.m_masterLink && d.m_view.AscendByKey() && d.m_state != TDataSetState::dsInsert)
        return d.m_view.FindByKey(*d.m_store, keyColumn, key);
    if (!d.m_masterLink) {
        // From the end: a row just added (shown again once its unit of work is stored) is found
        // at once.
        for (int row = d.m_view.Size() - 1; row >= 0; --row) {
            const TRowStore::Record record = d.m_view.At(row);
            if (d.m_state == TDataSetState::dsInsert && record == d.m_newRecord)
                continue;
            if (!d.m_store->IsNull(record, keyColumn) && d.m_store->IntegerValue(record, keyColumn) == key)
                return record;
        }
        return std::nullopt;
    }
    for (TRowStore::Record record : ds.AllRecords()) {
        if (!d.m_store->IsNull(record, keyColumn) && d.m_store->IntegerValue(record, keyColumn) == key)
            return record;
    }
    return std::nullopt;
}

// --- rows shared with the other datasets on the same table ------------------------------------

bool TRowSource::TakeShared(const std::shared_ptr<TRowStore> &store, const TRowSource &from)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (ds.IsEditing())
        return false;   // what is being typed here stays on the rows it began on
    const QVariant key = CurrentKey();
    const int oldRow = d.m_current;
    // Two whole datasets hold the rows in one order: the other's view serves as it is.
    const TDataSetPrivate &f = from.m_d;
    const auto whole = [](const TDataSetPrivate &in) { return !in.m_masterLink && in.m_masterFields.isEmpty(); };
    if (whole(d) && whole(f) && f.m_state != TDataSetState::dsInsert && d.m_fields.KeyColumn() == f.m_fields.KeyColumn())
        UseMade(store, TDetailKeyIndex(), f.m_view);
    else
        UseRows(store, from.m_dataSet.AllRecords());
    ShowAgain(key, oldRow, false);
    return true;
}

void TRowSource::LeftShared()
{
    m_d.m_shared.reset();
}

void TRowSource::SharedRecordAdded(TRowStore::Record record)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    AddRecord(record);
    if (d.m_current < 0 && ds.RecordCount() > 0)
        d.m_current = 0;
    if (!ds.IsEditing())
        ds.DataEvent(TDataEvent::deDataSetChange);
}

void TRowSource::SharedRecordChanged(TRowStore::Record record)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (ds.IsEditing() && d.m_current >= 0 && ds.RecordAt(d.m_current) == record) {
        // What is typed here stays; the rest takes what was written, and a post here compares
        // against the written values, not the ones this edit began with.
        const QVariantList stored = d.m_store->Values(record);
        for (int c = 0; c < stored.size(); ++c) {
            if (!d.m_changed.testBit(c))
                d.m_buffer[c] = stored[c];
        }
        d.m_original = stored;
    }
    m_dataSet.RecordEvent(TRecordEvent::reChanged, record);
    if (!ds.IsEditing())
        ds.DataEvent(TDataEvent::deDataSetChange);
}

void TRowSource::SharedRecordRemoved(TRowStore::Record record)
{
    RemoveRecord(record);
    if (!m_dataSet.IsEditing())
        m_dataSet.DataEvent(TDataEvent::deDataSetChange);
}

void TRowSource::RemoveRecord(TRowStore::Record record)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    const int row = ds.RowOfRecord(record);
    if (ds.IsEditing() && row >= 0 && row == d.m_current) {
        m_goneWhileEdited = record;   // its post tells that the row is gone; a cancel lets it go
        return;
    }
    if (!d.m_masterLink)
        d.m_view.Remove(record);
    else if (row >= 0)
        d.m_view.Erase(row);
    if (d.m_masterLink)
        d.m_keyIndex.Remove(*d.m_store, record);
    if (row >= 0 && row < d.m_current)
        --d.m_current;
    d.m_current = std::min(d.m_current, ds.RecordCount() - 1);
    if (ds.RecordCount() == 0)
        d.m_bof = d.m_eof = true;
    m_dataSet.RecordEvent(TRecordEvent::reRemoved, record);
}

void TRowSource::EditEnded()
{
    const std::optional<TRowStore::Record> gone = std::exchange(m_goneWhileEdited, std::nullopt);
    TDataSet &ds = m_dataSet;
    if (!gone || ds.RowOfRecord(*gone) < 0)
        return;
    RemoveRecord(*gone);
    ds.DataEvent(TDataEvent::deDataSetChange);
}

void TRowSource::RowsDeletedElsewhere(const TColumnValue &rows)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    const TField *field = ds.FindField(rows.column);
    if (!field || !field->IsNumeric())
        return;
    const int column = field->StoreColumn();
    for (TRowStore::Record record : ds.AllRecords()) {
        if (d.m_store->IsNull(record, column) || d.m_store->IntegerValue(record, column) != rows.value.toLongLong())
            continue;
        SharedRecordRemoved(record);
        if (d.m_shared)
            d.m_shared->RecordRemoved(this, record);
    }
}

// --- a refresh read off the event loop ---------------------------------------------------------

bool TRowSource::StartReread(const std::set<std::int64_t> &keys)
{
    return StartRereads({this}, keys).empty();
}

// Sources that share the first one's connection read together through one reader, in one state
// of the database; the others are handed back.
std::vector<TRowSource *> TRowSource::StartRereads(const std::vector<TRowSource *> &sources,
                                                  const std::set<std::int64_t> &keys)
{
    if (sources.empty())
        return {};
    TADOConnection *connection = sources.front()->m_d.m_connection;
    const std::shared_ptr<const TSideReader> reader = connection->Dialect().SideReader(connection->Database());
    std::vector<TRowSource *> left;
    std::vector<std::shared_ptr<Reread>> group;
    std::vector<std::pair<QPointer<TDataSet>, TRowSource *>> readers;
    for (TRowSource *source : sources) {
        std::shared_ptr<Reread> reread =
            reader && source->m_d.m_connection == connection ? source->PrepareReread(reader, keys) : nullptr;
        if (!reread) {
            left.push_back(source);
            continue;
        }
        group.push_back(reread);
        readers.emplace_back(&source->m_dataSet, source);
    }
    if (group.empty())
        return left;
    std::vector<std::weak_ptr<Reread>> delivered(group.begin(), group.end());
    TBackgroundTasks::RunThen(
        [group] {
            std::vector<const TRowReread::Request *> requests;
            for (const std::shared_ptr<Reread> &reread : group) {
                reread->request.heldRecords = reread->held.ToVector();
                reread->held = TRecordList();   // the dataset's list is its own again
                requests.push_back(&reread->request);
            }
            std::vector<TRowReread::Result> results = TRowReread::RunTogether(requests);
            TBackgroundTasks::RunParts(int(group.size()), [&](int i) {
                Reread &reread = *group[std::size_t(i)];
                reread.result = std::move(results[std::size_t(i)]);
                reread.request = TRowReread::Request();   // the snapshot is let go here
                reread.MakeIndexAndView();
            });
        },
        &TConnectionDataSets::Of(*connection), [readers, delivered] {
            std::vector<std::pair<TRowSource *, std::shared_ptr<Reread>>> members;
            for (std::size_t i = 0; i < readers.size(); ++i) {
                std::shared_ptr<Reread> done = delivered[i].lock();
                if (readers[i].first && done && done == readers[i].second->m_reread)
                    members.emplace_back(readers[i].second, std::move(done));
            }
            DeliverTogether(members);
        });
    return left;
}

// All at once (a refresh's master first): no row shows without the rows read with it. Where a
// read of several failed, the others' rows are not shown alone: they are all read again here and
// now, together.
void TRowSource::DeliverTogether(const std::vector<std::pair<TRowSource *, std::shared_ptr<Reread>>> &members)
{
    const bool readAgain = members.size() > 1 && std::any_of(members.begin(), members.end(), [](const auto &member) {
        return member.second->result.failed && !member.second->result.unanswered;
    });
    std::vector<TRowSource *> again;
    QString told;   // a server that did not answer is told of once
    for (const auto &[source, done] : members) {
        TRowReread::Result &result = done->result;
        if (result.unanswered && std::exchange(told, result.error) == result.error)
            result.error.clear();
        if (!readAgain) {
            source->Delivered(done);
            continue;
        }
        const bool reset = source->m_journal.reset;
        source->DropReread();
        if (!source->m_dataSet.Active() || reset)
            continue;
        if (!source->m_dataSet.IsEditing())
            again.push_back(source);
        else if (result.failed)
            TDataModule::ReportError(result.error);
    }
    if (!readAgain)
        return;
    try {
        ReadAgain(again);   // as a refresh here and now reads, and reports what fails
    } catch (const std::exception &error) {
        TDataModule::ReportError(QString::fromUtf8(error.what()));
    }
    for (const auto &[source, done] : members) {
        if (std::exchange(source->m_followAgain, false) && source->m_dataSet.Active() && !source->m_reread)
            source->StartReread();
    }
}

std::shared_ptr<TRowSource::Reread> TRowSource::PrepareReread(const std::shared_ptr<const TSideReader> &reader,
                                                             const std::set<std::int64_t> &keys)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (d.m_fields.KeyColumn() < 0 || m_resultNames.isEmpty())
        return nullptr;   // read on the connection that has the session
    DropReread();
    TRowReread::Request request;
    request.reader = reader;
    if (keys.empty()) {
        request.sql = ds.SelectStatement();
        request.wholeTable = ds.WholeTable();
    } else {
        request.sql = d.m_connection->Dialect().SelectRows(
            ds.WholeTable(), d.m_fields.StoreOrder()[d.m_fields.KeyColumn()]->FieldName(), keys);
        request.keys.assign(keys.begin(), keys.end());
    }
    request.resultColumns = d.m_fields.ResultColumns();
    request.kinds = d.m_fields.StoreKinds();
    request.keyColumn = d.m_fields.KeyColumn();
    request.indexColumn = d.m_masterLink || !d.m_masterFields.isEmpty() ? d.IndexColumn() : -1;
    request.orderMatters = ds.WholeTable().isEmpty();
    request.held = d.m_store->TakeSnapshot();
    auto reread = std::make_shared<Reread>();
    reread->held = HeldRecords();
    reread->keyColumn = request.keyColumn;
    reread->indexColumn = request.indexColumn;
    reread->detail = d.m_masterLink != nullptr;
    reread->keyed = !keys.empty();
    reread->request = std::move(request);
    m_reread = reread;
    m_journal = Journal();
    return reread;
}

// The records held, in the dataset's order, for the reader to list.
TRecordList TRowSource::HeldRecords() const
{
    const TDataSet &ds = m_dataSet;
    const TDataSetPrivate &d = m_d;
    if (d.m_state == TDataSetState::dsInsert)   // without the row being typed in
        return TRecordList(std::make_shared<const std::vector<TRowStore::Record>>(ds.AllRecords()));
    return d.m_masterLink ? d.m_keyIndex.Share() : d.m_view.Share();
}

void TRowSource::DropReread()
{
    if (!m_reread)
        return;
    m_reread.reset();
}

void TRowSource::RecordEvent(TRecordEvent event, TRowStore::Record record)
{
    if (!m_reread)
        return;
    if (event == TRecordEvent::reReset)
        m_journal.reset = true;
    else
        m_journal.touched.push_back(record);
}

void TRowSource::Delivered(const std::shared_ptr<Reread> &reread)
{
    if (reread != m_reread)
        return;   // dropped, or another read took its place
    Show(reread);
    std::set<std::int64_t> keys = std::exchange(m_followKeys, {});
    if (std::exchange(m_followAgain, false) && m_dataSet.Active() && !m_reread)
        StartReread();
    else if (!keys.empty() && m_dataSet.Active() && !m_reread)
        StartReread(keys);
}

void TRowSource::Show(const std::shared_ptr<Reread> &reread)
{
    const Journal journal = m_journal;
    DropReread();
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    if (!ds.Active() || journal.reset)
        return;   // closed, or the rows were read anew meanwhile
    TRowReread::Result &result = reread->result;
    const bool sameColumns = result.columnNames == m_resultNames;
    if (!result.failed && sameColumns && result.matched) {
        ApplyChanges(result, journal);
    } else if (!result.failed && sameColumns && result.store && journal.touched.empty() && !ds.IsEditing()
               && !reread->keyed) {
        TakeWhole(*reread);
    } else if (result.unanswered) {
        if (!result.error.isEmpty())   // read again here, it would wait as long again
            TDataModule::ReportError(result.error);
    } else if (!ds.IsEditing()) {
        try {
            ReadAgain();   // as a refresh here and now reads, and reports what fails
        } catch (const std::exception &error) {
            TDataModule::ReportError(QString::fromUtf8(error.what()));
        }
    } else if (result.failed) {
        TDataModule::ReportError(result.error);
    }
}

// Many changes: the rows read are taken as they are, as a refresh here and now takes them. The
// rows held until now are let go off the event loop.
void TRowSource::TakeWhole(Reread &reread)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    const QVariant key = CurrentKey();
    const int oldRow = d.m_current;
    std::shared_ptr<TRowStore> previous = d.m_store;
    TRowReread::Result &result = reread.result;
    const bool sameIndexAndView = reread.made && reread.keyColumn == d.m_fields.KeyColumn()
        && reread.indexColumn == (d.m_masterLink || !d.m_masterFields.isEmpty() ? d.IndexColumn() : -1)
        && reread.detail == (d.m_masterLink != nullptr);
    if (sameIndexAndView)
        UseMade(result.store, std::move(reread.keyIndex), std::move(reread.view));
    else
        UseRows(result.store, std::move(result.records));
    if (d.m_shared)
        d.m_shared->Publish(this, d.m_store, d.m_shared->Result(), StoreLayout());
    ShowAgain(key, oldRow, false);
    TBackgroundTasks::Run([previous = std::move(previous)]() mutable { previous.reset(); });
}

// What was read that this program has not written since the read began goes into the store.
void TRowSource::ApplyChanges(const TRowReread::Result &result, const Journal &journal)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    TRowStore &store = *d.m_store;
    const int keyColumn = d.m_fields.KeyColumn();
    const std::unordered_set<TRowStore::Record> touched(journal.touched.begin(), journal.touched.end());
    std::unordered_set<std::int64_t> touchedKeys;
    for (TRowStore::Record record : touched) {
        if (store.IsInteger(record, keyColumn))
            touchedKeys.insert(store.IntegerValue(record, keyColumn));
    }
    std::vector<TRowStore::Record> removed;
    std::vector<TRowStore::Record> changed;
    std::vector<TRowStore::Record> added;
    for (TRowStore::Record record : result.removed) {
        if (!touched.count(record))
            removed.push_back(record);
    }
    for (const auto &[record, values] : result.changed) {
        if (touched.count(record))
            continue;
        store.Replace(record, values);
        changed.push_back(record);
    }
    for (const QVariantList &values : result.added) {
        if (!touchedKeys.count(values[keyColumn].toLongLong()))
            added.push_back(store.Append(values));
    }
    const QList<TRowSource *> members = d.m_shared ? d.m_shared->Members() : QList<TRowSource *>{this};
    for (TRowSource *member : members)
        member->Follow(removed, changed, added);
}

void TRowSource::Follow(const std::vector<TRowStore::Record> &removed, const std::vector<TRowStore::Record> &changed,
                        const std::vector<TRowStore::Record> &added)
{
    TDataSet &ds = m_dataSet;
    TDataSetPrivate &d = m_d;
    const std::optional<TRowStore::Record> current =
        d.m_current >= 0 ? std::optional<TRowStore::Record>(ds.RecordAt(d.m_current)) : std::nullopt;
    for (TRowStore::Record record : removed)
        RemoveRecord(record);
    for (TRowStore::Record record : changed)
        m_dataSet.RecordEvent(TRecordEvent::reChanged, record);
    for (TRowStore::Record record : added) {
        if (d.m_masterLink)
            d.m_keyIndex.Insert(*d.m_store, record);
        else
            d.m_view.Append(record, *d.m_store, d.m_fields.KeyColumn());
        m_dataSet.RecordEvent(TRecordEvent::reAdded, record);
    }
    if (ds.IsEditing())
        return;   // the links hear of it when the edit ends
    if (d.m_masterLink) {
        d.m_masterLink->Restrict(true);
        const int row = current ? ds.RowOfRecord(*current) : -1;
        if (row >= 0)
            d.m_current = row;
    }
    if (d.m_current < 0 && ds.RecordCount() > 0)
        d.m_current = 0;
    ds.DataEvent(TDataEvent::deDataSetChange);
}
