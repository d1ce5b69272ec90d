/*
 * Reads the rows of one or more requests again and works out how they differ from the rows held,
 * so that a few changes can be passed on as changed, added and removed rows. While one part reads,
 * another puts the held rows in key order; then each result is matched, by walking both sides in
 * key order or, where single keys were asked for, through lookup tables. A match ends by dropping
 * the store of rows read; where matching is given up, that store stays in the result.
 */
#include "platform/db/connection/TRowReread.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/drivers/TSideReader.h"

#include <QAtomicInteger>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <cstdint>

namespace {

using Record = TRowStore::Record;

struct Keyed
{
    std::int64_t key;
    Record record;
    bool operator<(const Keyed &other) const { return key != other.key ? key < other.key : record < other.record; }
};

// The keys of a million rows take 16 MB, on a worker thread: in pages of their own, given back
// to the system once freed (the allocator would keep them in that thread's arena).
template <class T>
struct PageAllocator
{
    using value_type = T;
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U> &) {}
    T *allocate(std::size_t n)
    {
        void *pages = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T *>(pages);
    }
    void deallocate(T *pages, std::size_t n) { munmap(pages, n * sizeof(T)); }
    bool operator==(const PageAllocator &) const = default;
};
using KeyList = std::vector<Keyed, PageAllocator<Keyed>>;

// Matching goes in parts on several threads, each over a range of keys.
constexpr std::size_t SmallestPart = 64 * 1024;
constexpr int MostParts = 8;

// One part for each full 65536 rows, but at least one and no more than eight or the ideal thread
// count: 200000 rows give 3 parts where three threads or more are to be had.
int PartsFor(std::size_t rows)
{
    const auto most = std::size_t(std::max(1, std::min(MostParts, QThread::idealThreadCount())));
    return int(std::clamp<std::size_t>(rows / SmallestPart, 1, most));
}

// Each part ends where the next begins, so rounding down leaves no gap or overlap: 10 rows in 3
// parts begin at 0, 3 and 6, and asking for part 3 gives 10, the end.
std::size_t PartBegin(std::size_t count, int part, int parts)
{
    return count * std::size_t(part) / std::size_t(parts);
}

// The records by key; false when a key is NULL, no integer or held twice (then they cannot be
// matched by key).
template <class Rows>
bool ByKey(const Rows &rows, const std::vector<Record> &records, int keyColumn, KeyList &out)
{
    out.resize(records.size());
    const int parts = PartsFor(records.size());
    // Each part writes only its own flag. The flags are chars since a vector of bool packs them
    // into shared bytes, which several threads must not write at once.
    std::vector<char> integers(std::size_t(parts), 1);
    std::vector<char> ascending(std::size_t(parts), 1);
    TBackgroundTasks::RunParts(parts, [&](int part) {
        const std::size_t begin = PartBegin(records.size(), part, parts);
        const std::size_t end = PartBegin(records.size(), part + 1, parts);
        for (std::size_t i = begin; i < end; ++i) {
            if (!rows.IsInteger(records[i], keyColumn)) {
                integers[std::size_t(part)] = 0;
                return;
            }
            out[i] = {rows.IntegerValue(records[i], keyColumn), records[i]};
            // The first key of a part is not compared here, since the one before it belongs to
            // another part that may not have written it yet; the borders are checked once all
            // parts are done.
            if (i > begin && !(out[i - 1].key < out[i].key))
                ascending[std::size_t(part)] = 0;
        }
    });
    if (std::find(integers.begin(), integers.end(), 0) != integers.end())
        return false;
    bool inOrder = std::find(ascending.begin(), ascending.end(), 0) == ascending.end();
    for (int part = 1; part < parts && inOrder; ++part) {
        const std::size_t begin = PartBegin(records.size(), part, parts);
        inOrder = begin == 0 || begin >= out.size() || out[begin - 1].key < out[begin].key;
    }
    if (inOrder)
        return true;   // each key greater than the one before: none twice
    std::sort(out.begin(), out.end());
    return std::adjacent_find(out.begin(), out.end(), [](const Keyed &a, const Keyed &b) { return a.key == b.key; })
        == out.end();
}

bool SameValue(const TRowStore::Cell &held, const TRowStore::Cell &read, TRowStore::ColumnKind kind)
{
    if (held.null != read.null)
        return false;
    if (held.null)
        return true;
    if (kind == TRowStore::ColumnKind::Text)
        return held.bytes == read.bytes;
    // What is held that is no integer (a real another program stored) counts as changed.
    return held.integer && read.integer && held.value == read.value;
}

// A held row against the row read, each read in one pass.
class RowComparison
{
public:
    RowComparison(const TRowStore::Snapshot &held, const TRowStore &read) : m_held(held), m_read(read) {}

    // Has to come before Same and SameRow, which look at the cells last read. Both sides must have
    // the same columns in the same order.
    void Read(Record held, Record read)
    {
        m_held.ReadCells(held, m_heldCells);
        m_read.ReadCells(read, m_readCells);
    }
    bool Same(int column) const
    {
        return SameValue(m_heldCells[std::size_t(column)], m_readCells[std::size_t(column)], m_read.Kind(column));
    }
    bool SameRow() const
    {
        for (int c = 0; c < m_read.ColumnCount(); ++c) {
            if (!Same(c))
                return false;
        }
        return true;
    }

private:
    const TRowStore::Snapshot &m_held;
    const TRowStore &m_read;
    std::vector<TRowStore::Cell> m_heldCells;
    std::vector<TRowStore::Cell> m_readCells;
};

struct Changes
{
    std::vector<std::pair<Record, Record>> changed;   // held, read
    std::vector<Record> added;
    std::vector<Record> removed;
};

using KeyRange = std::pair<KeyList::const_iterator, KeyList::const_iterator>;

// The held rows of a range of keys against the rows read of the same keys. Stops once more
// than `most` changes are counted over every part.
void Compare(const TRowReread::Request &request, const TRowStore &read, KeyRange held, KeyRange now, std::size_t most,
             std::atomic<std::size_t> &count, Changes &out)
{
    // Walks both lists in step, which needs both sorted by key without repeats. Held keys 1, 2, 4
    // against read keys 2, 3, 4 give 1 as removed, 3 as added, and 2 and 4 to be compared.
    RowComparison rows(request.held, read);
    auto h = held.first;
    auto n = now.first;
    while (h != held.second || n != now.second) {
        // Relaxed order is enough, as the count guards no other data; stopping a little late does
        // no harm, since Match looks at the total again after all parts end.
        if (count.load(std::memory_order_relaxed) > most)
            return;
        if (n == now.second || (h != held.second && h->key < n->key)) {
            out.removed.push_back((h++)->record);
            ++count;
        } else if (h == held.second || n->key < h->key) {
            out.added.push_back((n++)->record);
            ++count;
        } else {
            rows.Read(h->record, n->record);
            if (!rows.SameRow()) {
                // Where there is an index column, a new value in it makes the row one removed and
                // one added, counted as two, so the changed list holds only rows whose index value
                // stayed.
                if (request.indexColumn >= 0 && !rows.Same(request.indexColumn)) {
                    out.removed.push_back(h->record);
                    out.added.push_back(n->record);
                    count += 2;
                } else {
                    out.changed.emplace_back(h->record, n->record);
                    ++count;
                }
            }
            ++h;
            ++n;
        }
    }
}

// The rows read, matched by key with the rows held. The changes travel as values when they are
// few and, where the order matters, the rows kept stand in the order held with the new ones
// after them; else the rows read are taken whole.
// held: the held records by key, or nothing when they cannot be matched by key.
void Match(const TRowReread::Request &request, const std::optional<KeyList> &heldByKey,
           TRowReread::Result &result)
{
    const TRowStore &read = *result.store;
    KeyList now;
    if (!heldByKey || !ByKey(read, result.records, request.keyColumn, now))
        return;
    const KeyList &held = *heldByKey;
    const std::size_t most = TRowReread::MostChanges(request.heldRecords.size());
    const int parts = PartsFor(held.size());
    std::vector<Changes> found(static_cast<std::size_t>(parts));
    std::atomic<std::size_t> count = 0;
    TBackgroundTasks::RunParts(parts, [&](int part) {
        const std::size_t heldBegin = PartBegin(held.size(), part, parts);
        const std::size_t heldEnd = PartBegin(held.size(), part + 1, parts);
        // The parts are cut by the held rows, and the rows read are cut at the same keys: with a
        // border at held key 30, a read key 29 goes to the part before it, 30 and 35 to the part
        // after.
        const auto nowAt = [&](std::size_t heldAt) {
            return heldAt >= held.size() ? now.end() : std::lower_bound(now.begin(), now.end(), held[heldAt].key,
                                                          [](const Keyed &k, std::int64_t key) { return k.key < key; });
        };
        // The first and last parts reach to the ends of the rows read, so keys below or above all
        // held ones are found as added too. With nothing held there is one part and nowAt is not
        // called.
        Compare(request, read, {held.begin() + std::ptrdiff_t(heldBegin), held.begin() + std::ptrdiff_t(heldEnd)},
                {part == 0 ? now.begin() : nowAt(heldBegin), part == parts - 1 ? now.end() : nowAt(heldEnd)}, most,
                count, found[std::size_t(part)]);
    });
    // Past the limit the parts may have stopped early, so their lists can be incomplete and must
    // not be used.
    if (count > most)
        return;
    std::vector<std::pair<Record, Record>> changed;   // held, read
    std::vector<Record> added;
    std::vector<Record> removed;
    for (const Changes &part : found) {
        changed.insert(changed.end(), part.changed.begin(), part.changed.end());
        added.insert(added.end(), part.added.begin(), part.added.end());
        removed.insert(removed.end(), part.removed.begin(), part.removed.end());
    }
    std::sort(added.begin(), added.end());   // records are numbered in the order read
    const bool anyChange = !changed.empty() || !added.empty() || !removed.empty();
    if (request.orderMatters && anyChange) {
        // The rows kept must come in the order held, and the new ones after them.
        std::vector<Record> heldOf(read.RecordCount(), Record(-1));
        for (auto hk = held.cbegin(), nk = now.cbegin(); hk != held.cend() && nk != now.cend();) {
            if (hk->key < nk->key)
                ++hk;
            else if (nk->key < hk->key)
                ++nk;
            else
                heldOf[(nk++)->record] = (hk++)->record;
        }
        std::vector<Record> keptInHeldOrder;
        std::vector<bool> gone(request.held.RecordCount(), false);
        for (Record record : removed)
            gone[record] = true;
        for (Record record : request.heldRecords) {
            if (!gone[record])
                keptInHeldOrder.push_back(record);
        }
        std::size_t next = 0;
        bool newSeen = false;
        for (Record record : result.records) {
            const Record was = heldOf[record];
            // A row whose index value changed is in both removed and added, so it counts as new
            // here and must come after the rows kept.
            if (was == Record(-1) || gone[was]) {
                newSeen = true;
                continue;
            }
            // With A, B, C held and B removed, reading A, C, D passes; A, D, C fails as C follows
            // a new row, and C, A, D fails as A was expected first.
            if (newSeen || next >= keptInHeldOrder.size() || keptInHeldOrder[next++] != was)
                return;
        }
    }
    // The values have to be taken before the store is let go below.
    for (const auto &[was, record] : changed)
        result.changed.emplace_back(was, read.Values(record));
    for (Record record : added)
        result.added.push_back(read.Values(record));
    result.removed = std::move(removed);
    result.matched = true;
    result.store.reset();
    std::vector<Record>().swap(result.records);
}

// The rows of some keys read again, against the held rows of the same keys. Not matched where a
// key read is no integer.
void MatchKeys(const TRowReread::Request &request, TRowReread::Result &result)
{
    // With keys 5, 7 and 9 asked for, 5 and 7 held, and 7 and 9 read, 5 is removed, 7 is compared
    // and 9 is added. Unlike Match, this neither limits the number of changes nor looks at
    // orderMatters.
    const TRowStore &read = *result.store;
    const std::unordered_set<std::int64_t> asked(request.keys.begin(), request.keys.end());
    std::unordered_map<std::int64_t, Record> heldOf;
    for (Record record : request.heldRecords) {
        if (!request.held.IsInteger(record, request.keyColumn))
            continue;
        const std::int64_t key = request.held.IntegerValue(record, request.keyColumn);
        if (asked.count(key))
            heldOf.emplace(key, record);
    }
    RowComparison rows(request.held, read);
    std::unordered_set<std::int64_t> seen;
    std::vector<Record> added;
    for (Record record : result.records) {
        if (!read.IsInteger(record, request.keyColumn))
            return;
        const std::int64_t key = read.IntegerValue(record, request.keyColumn);
        if (!seen.insert(key).second)
            return;
        const auto held = heldOf.find(key);
        if (held == heldOf.end()) {
            added.push_back(record);
            continue;
        }
        rows.Read(held->second, record);
        if (rows.SameRow())
            continue;
        if (request.indexColumn >= 0 && !rows.Same(request.indexColumn)) {
            result.removed.push_back(held->second);
            added.push_back(record);
        } else {
            result.changed.emplace_back(held->second, read.Values(record));
        }
    }
    // What was asked for and held but did not come back counts as removed. The map has no order,
    // so these records come in none either.
    for (const auto &[key, record] : heldOf) {
        if (!seen.count(key))
            result.removed.push_back(record);
    }
    for (Record record : added)
        result.added.push_back(read.Values(record));
    result.matched = true;
    result.store.reset();
    std::vector<Record>().swap(result.records);
}

} // namespace

TRowReread::Result TRowReread::Run(const Request &request)
{
    return std::move(RunTogether({&request}).front());
}

// The held rows are put in key order while the rows are read.
std::vector<TRowReread::Result> TRowReread::RunTogether(const std::vector<const Request *> &requests)
{
    const std::size_t count = requests.size();
    std::vector<Result> results(count);
    if (count == 0)
        return results;
    std::vector<TSideReader::Order> orders(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Request &request = *requests[i];
        results[i].store = std::make_shared<TRowStore>();
        results[i].store->SetColumns(request.kinds);
        orders[i].sql = request.sql;
        orders[i].wholeTable = request.wholeTable;
        orders[i].resultColumns = request.resultColumns;
        // The orders keep plain pointers into each result, so the list of results must not grow or
        // move until the reading is done.
        orders[i].store = results[i].store.get();
        orders[i].records = &results[i].records;
    }
    std::vector<std::optional<KeyList>> held(count);
    // Reading fills the orders and results while sorting touches only the held rows and their
    // keys, so the two need no lock. ByKey starts parts of its own inside this one, which RunParts
    // has to allow.
    TBackgroundTasks::RunParts(2, [&](int part) {
        if (part == 0) {
            try {
                // The first request's reader reads for all of them; the readers of the others are
                // not used.
                requests.front()->reader->ReadTogether(orders);
            } catch (const std::exception &error) {
                for (TSideReader::Order &order : orders) {
                    order.failed = true;
                    order.error = QString::fromUtf8(error.what());
                }
            }
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Request &request = *requests[i];
            if (request.keyColumn < 0 || !request.keys.empty())
                continue;   // rows read by key are matched by key alone
            try {
                held[i].emplace();
                if (!ByKey(request.held, request.heldRecords, request.keyColumn, *held[i]))
                    held[i].reset();
            } catch (...) {
                // Running out of memory here costs only the matching: with no held keys, Match
                // leaves the rows read whole.
                held[i].reset();
            }
        }
    });
    for (std::size_t i = 0; i < count; ++i) {
        Result &result = results[i];
        try {
            // Thrown only to be caught below in the same turn, so a failed read and a failed match
            // end alike and the other requests still get their results.
            if (orders[i].failed && orders[i].unanswered)
                throw ENoAnswer(orders[i].error);
            if (orders[i].failed)
                throw EDatabaseError(orders[i].error);
            result.columnNames = orders[i].names;
            if (requests[i]->keys.empty())
                Match(*requests[i], held[i], result);
            else
                MatchKeys(*requests[i], result);
        } catch (const ENoAnswer &error) {
            // Starting from a fresh Result drops the rows and changes gathered so far, so a
            // failure carries no half-made match.
            result = Result();
            result.failed = result.unanswered = true;
            result.error = error.Message();
        } catch (const std::exception &error) {
            result = Result();
            result.failed = true;
            result.error = QString::fromUtf8(error.what());
        }
        // Frees these keys before the next request is matched, as the lists may be large.
        held[i].reset();
    }
    TBackgroundTasks::ReleaseFreedMemory();
    return results;
}
