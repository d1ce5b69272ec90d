/*
 * Reads a statement's rows again into a store of their own and works out how they differ from a
 * snapshot of the rows held. Run calls Read, which fills the store, the record list and the column
 * names, then Match, which pairs both sides by integer key. When the differences are few enough,
 * the result carries them as values and the new store is dropped; otherwise Match returns early
 * and leaves what Read filled in. An exception from either step becomes a failed result with its
 * text.
 */
#include "TRowReread.h"

#include "EDatabaseError.h"
#include "TBackgroundTasks.h"
#include "TRowFetch.h"
#include "TSqliteFetch.h"

#include <QAtomicInteger>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdint>

namespace {

using Record = TRowStore::Record;

// Ordering by key first puts equal keys side by side, which the duplicate test in ByKey relies on;
// the record number merely breaks ties.
struct Keyed
{
    std::int64_t key;
    Record record;
    bool operator<(const Keyed &other) const { return key != other.key ? key < other.key : record < other.record; }
};

// The records by key; false when a key is NULL, no integer or held twice (then they cannot be
// matched by key).
template <class Rows>
bool ByKey(const Rows &rows, const std::vector<Record> &records, int keyColumn, std::vector<Keyed> &out)
{
    out.reserve(records.size());
    bool ascending = true;
    for (Record record : records) {
        if (!rows.IsInteger(record, keyColumn))
            return false;
        out.push_back({rows.IntegerValue(record, keyColumn), record});
        // Strictly rising keys need no sort. An equal neighbour also ends the run: 3, 5, 5 gets
        // sorted, adjacent_find then meets the two fives, and the result is false.
        ascending = ascending && (out.size() == 1 || out[out.size() - 2].key < out.back().key);
    }
    if (!ascending)
        std::sort(out.begin(), out.end());
    return std::adjacent_find(out.begin(), out.end(), [](const Keyed &a, const Keyed &b) { return a.key == b.key; })
        == out.end();
}

bool SameValue(const TRowStore::Snapshot &held, Record a, const TRowStore &read, Record b, int column)
{
    const bool aNull = held.IsNull(a, column);
    if (aNull != read.IsNull(b, column))
        return false;
    if (aNull)
        return true;
    if (read.Kind(column) == TRowStore::ColumnKind::Text)
        return held.TextBytes(a, column) == read.TextBytes(b, column);
    // What is held that is no integer (a real another program stored) counts as changed.
    return held.IsInteger(a, column) && read.IsInteger(b, column)
        && held.IntegerValue(a, column) == read.IntegerValue(b, column);
}

bool SameRow(const TRowStore::Snapshot &held, Record a, const TRowStore &read, Record b)
{
    for (int c = 0; c < read.ColumnCount(); ++c) {
        if (!SameValue(held, a, read, b, c))
            return false;
    }
    return true;
}

// A connection of this thread's own, copied from the Qt connection.
void ReadThroughCopy(const TRowReread::Request &request, QStringList &names, TRowStore &store,
                     std::vector<Record> &records)
{
    // Numbers the copies so that rereads of one connection running at once do not share a
    // connection name; uniqueness is needed, not ordering, hence the relaxed increment.
    static QAtomicInteger<quint64> copies;
    const QString name = request.connectionName + QStringLiteral("/reread-") + QString::number(copies.fetchAndAddRelaxed(1));
    // Declared outside the inner block so that its destructor runs after the query and the
    // database handle are gone, also when an exception leaves the block; Qt wants no handle in use
    // when a connection is removed.
    struct Remove
    {
        const QString &name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{name};
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(request.connectionName, name);
        if (!db.open())
            throw EDatabaseError(db.lastError().text());
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(request.sql))
            throw EDatabaseError(query.lastError().text());
        const QSqlRecord result = query.record();
        for (int c = 0; c < result.count(); ++c)
            names.append(result.fieldName(c));
        if (std::any_of(request.resultColumns.begin(), request.resultColumns.end(), [&](int c) { return c >= names.size(); }))
            return;
        const QSqlError error = TRowFetch::Fetch(db, query, request.sql, request.resultColumns, store, records);
        if (error.isValid())
            throw EDatabaseError(error.text());
    }
}

} // namespace

TRowReread::Result TRowReread::Run(const Request &request)
{
    Result result;
    try {
        Read(request, result);
        Match(request, result);
    } catch (const std::exception &error) {
        // Drops whatever was read or matched before the exception, so a failed result holds just
        // the flag and the text.
        result = Result();
        result.failed = true;
        result.error = QString::fromUtf8(error.what());
    }
    TBackgroundTasks::ReleaseFreedMemory();
    return result;
}

void TRowReread::Read(const Request &request, Result &result)
{
    result.store = std::make_shared<TRowStore>();
    result.store->SetColumns(request.kinds);
    if (!request.sqlitePath.isEmpty())
        TSqliteFetch::FetchFile(request.sqlitePath, request.sql, request.resultColumns, result.columnNames,
                                *result.store, result.records);
    else
        ReadThroughCopy(request, result.columnNames, *result.store, result.records);
}

// The rows read, matched by key with the rows held. The changes travel as values when they are
// few and, where the order matters, the rows kept stand in the order held with the new ones
// after them; else the rows read are taken whole.
void TRowReread::Match(const Request &request, Result &result)
{
    const TRowStore &read = *result.store;
    std::vector<Keyed> held;
    std::vector<Keyed> now;
    // Returning here or further down leaves the store and the records in place and does not set
    // matched, which is how the rows are taken whole.
    if (request.keyColumn < 0 || !ByKey(request.held, request.heldRecords, request.keyColumn, held)
        || !ByKey(read, result.records, request.keyColumn, now))
        return;
    const std::size_t most = MostChanges(request.heldRecords.size());
    std::vector<std::pair<Record, Record>> changed;   // held, read
    std::vector<Record> added;
    std::vector<Record> removed;
    auto h = held.begin();
    auto n = now.begin();
    // Merges two lists sorted by key. Held keys 1, 2, 4 against read keys 2, 3, 4 give 1 as
    // removed and 3 as added, while 2 and 4 are compared column by column.
    while (h != held.end() || n != now.end()) {
        if (changed.size() + added.size() + removed.size() > most)
            return;
        if (n == now.end() || (h != held.end() && h->key < n->key)) {
            removed.push_back((h++)->record);
        } else if (h == held.end() || n->key < h->key) {
            added.push_back((n++)->record);
        } else {
            if (!SameRow(request.held, h->record, read, n->record)) {
                // A row whose index column differs is not changed in place: its held record goes
                // and the read one comes in as new.
                if (request.indexColumn >= 0 && !SameValue(request.held, h->record, read, n->record, request.indexColumn)) {
                    removed.push_back(h->record);
                    added.push_back(n->record);
                } else {
                    changed.emplace_back(h->record, n->record);
                }
            }
            ++h;
            ++n;
        }
    }
    std::sort(added.begin(), added.end());   // records are numbered in the order read
    const bool anyChange = !changed.empty() || !added.empty() || !removed.empty();
    if (request.orderMatters && anyChange) {
        // The rows kept must come in the order held, and the new ones after them.
        std::vector<Record> heldOf(read.RecordCount(), Record(-1));
        for (auto hk = held.begin(), nk = now.begin(); hk != held.end() && nk != now.end();) {
            if (hk->key < nk->key)
                ++hk;
            else if (nk->key < hk->key)
                ++nk;
            else
                heldOf[(nk++)->record] = (hk++)->record;
        }
        std::vector<Record> keptInHeldOrder;
        // Sized by the snapshot's record count and not by the rows held, since it is indexed by
        // record number, which can run higher than the number of rows held.
        std::vector<bool> gone(request.held.RecordCount(), false);
        for (Record record : removed)
            gone[record] = true;
        for (Record record : request.heldRecords) {
            if (!gone[record])
                keptInHeldOrder.push_back(record);
        }
        std::size_t next = 0;
        bool newSeen = false;
        // Kept rows must match keptInHeldOrder one by one, with no kept row after a new one. With
        // held record 1 removed, reading 0, 2, new passes; 0, new, 2 returns at the last row.
        for (Record record : result.records) {
            const Record was = heldOf[record];
            if (was == Record(-1) || gone[was]) {
                newSeen = true;
                continue;
            }
            if (newSeen || next >= keptInHeldOrder.size() || keptInHeldOrder[next++] != was)
                return;
        }
    }
    // The values are copied out before the store is reset below, because read refers to that
    // store.
    for (const auto &[was, record] : changed)
        result.changed.emplace_back(was, read.Values(record));
    for (Record record : added)
        result.added.push_back(read.Values(record));
    result.removed = std::move(removed);
    result.matched = true;
    result.store.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<Record>().swap(result.records);
}
