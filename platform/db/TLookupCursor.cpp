/*
 * Walks a dataset's rows in the order of one index field and finds rows by a criterion. The order
 * is sorted in a background task from a snapshot; row changes reported meanwhile are queued, and
 * replayed when TakeBuilt() adopts the result. Until then a first search on a text index field
 * goes through the rows directly and parks its answer in m_scanned or m_scanMissed, which
 * EnsureBuilt() later turns into a position. Methods that need the real order call EnsureBuilt(),
 * which sorts on the spot if no finished build is there.
 */
#include "TLookupCursor.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TCriterion.h"
#include "TField.h"
#include "TBackgroundTasks.h"
#include "TLookupIndex.h"
#include "TextFold.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace {

// PositionOf() returns this for a record outside the order. As the largest size_t it reads as past
// the end when it lands in m_current.
constexpr std::size_t kNotFound = std::size_t(-1);

// The first count characters of UTF-8 text (a character folds to one byte or more, so the
// folded form of as many characters as a folded key has bytes covers that key).
std::string_view LeadingCharacters(std::string_view utf8, std::size_t count)
{
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls before a lead byte and
        // never inside a character: "éab" with count 2 gives the three bytes of "éa".
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && count-- == 0)
            break;
    }
    return utf8.substr(0, i);
}
} // namespace

// A build off the event loop: what it reads, and what it hands back once done.
struct TLookupCursor::Build
{
    TRowStore::Snapshot rows;
    std::vector<TRowStore::Record> records;
    int column = -1;
    bool text = false;
    // Set last by the task; failed and index may be read on the event loop only after this is seen
    // as true.
    std::atomic<bool> done{false};
    bool failed = false;
    TLookupIndex index;
};

TLookupCursor::TLookupCursor(TDataSet &dataSet) : m_dataSet(dataSet), m_observed(&dataSet)
{
    m_dataSet.AddRecordObserver(this);
}

TLookupCursor::~TLookupCursor()
{
    if (m_observed)
        m_observed->RemoveRecordObserver(this);
}

void TLookupCursor::SetIndexFieldNames(const QString &field)
{
    // Setting the same field again keeps the order and the current position.
    if (field == m_indexField)
        return;
    m_indexField = field;
    Invalidate();
    StartBuild();
}

void TLookupCursor::ClearFilter()
{
    m_dataSet.CheckActive();
    m_scanned.reset();
    m_scanMissed = false;
    TakeBuilt();
    // Reset after TakeBuilt(), because replaying queued changes can move m_current: a row inserted
    // at position 0 pushes it to 1.
    m_current = 0;
}

bool TLookupCursor::Ready()
{
    // Adopts a finished build as a side effect, but neither waits for one nor starts one.
    return TakeBuilt();
}

// Searches forward from the current row, that row included, so a caller looking for the next match
// calls Next() first. A miss leaves the cursor at the end.
bool TLookupCursor::Find(const TCriterion &criterion)
{
    m_dataSet.CheckActive();
    const bool onIndexField = !m_indexField.isEmpty() && criterion.FieldName() == m_indexField
        && (criterion.IsPrefixMatch() || criterion.IsExactMatch());
    // The scan yields the first match of the whole dataset, which is the right answer only when
    // the search starts at the first row.
    const bool atFirstRow = !m_scanned && !m_scanMissed && m_current == 0;
    if (onIndexField && atFirstRow && !TakeBuilt() && SetColumn() && m_textColumn) {
        // Correct before the order is ready: the same row, found by going through every row.
        m_scanned = FindFirstByScan(criterion);
        // m_scanned is empty both after a miss and when no scan was made; this flag tells the two
        // apart.
        m_scanMissed = !m_scanned;
        return m_scanned.has_value();
    }
    EnsureBuilt();
    // The index field was looked up when the order was built; other fields are looked up now.
    const int column = m_column >= 0 && criterion.FieldName() == m_indexField
                           ? m_column
                           : m_dataSet.FieldByName(criterion.FieldName())->StoreColumn();
    // Binary search works only on folded text keys. An integer index field, or another kind of
    // criterion, is compared row by row.
    if (column == m_column && m_textColumn && (criterion.IsPrefixMatch() || criterion.IsExactMatch()))
        return FindByKey(criterion);
    return FindByScan(criterion, column);
}

void TLookupCursor::Next()
{
    EnsureBuilt();
    if (!Eof())
        ++m_current;
}

int TLookupCursor::RecordCount()
{
    EnsureBuilt();
    return int(m_order.size());
}

bool TLookupCursor::Eof()
{
    // A parked scan result answers without the order: a found row is not the end, a miss is.
    if (m_scanned || m_scanMissed)
        return m_scanMissed;
    EnsureBuilt();
    return m_current >= m_order.size();
}

TRowStore::Record TLookupCursor::CurrentRecord()
{
    if (m_scanned)
        return *m_scanned;
    // Raise() must not return here, since m_current is no valid index into m_order at the end.
    if (Eof())
        m_dataSet.Raise(DbMessages::NoCurrentRecord());
    return m_order[m_current];
}

// --- keeping in step with the dataset ------------------------------------------------------

void TLookupCursor::RecordAdded(TRowStore::Record record)
{
    Changed(Change::Added, record);
}

void TLookupCursor::RecordChanged(TRowStore::Record record)
{
    Changed(Change::Changed, record);
}

void TLookupCursor::RecordRemoved(TRowStore::Record record)
{
    Changed(Change::Removed, record);
}

void TLookupCursor::RecordsReset()
{
    // Also drops a build still running on the former rows, and puts the cursor back on the first
    // row.
    Invalidate();
    StartBuild();
}

// Before the order is ready, changes wait for it; a build's snapshot does not hold them.
void TLookupCursor::Changed(Change change, TRowStore::Record record)
{
    // With neither a build under way nor a finished order the change is dropped: the next build
    // reads the rows as they are then.
    if (m_build)
        m_changes.emplace_back(change, record);
    else if (m_built)
        Apply(change, record);
}

void TLookupCursor::Apply(Change change, TRowStore::Record record)
{
    switch (change) {
    case Change::Added:
        // The record may already stand in the order, and must not appear in it twice; for an
        // absent one Erase() does nothing.
        Erase(record);
        Insert(record);
        break;
    case Change::Changed: {
        // Without an index column the order does not depend on field values, so a record already
        // present stays where it is.
        if (m_column < 0 && Contains(record))
            return;
        if (m_column >= 0 && HasKey(record) && KeepsPlace(record))
            return;
        // Noted before Erase(), which leaves m_current on the following row. In order {4, 7, 9}
        // with 7 current, a change that sorts 7 last gives {4, 9, 7}, and m_current follows from 1
        // to 2.
        const bool wasCurrent = !Eof() && m_order[m_current] == record;
        Erase(record);
        Insert(record);
        if (wasCurrent)
            m_current = PositionOf(record);
        break;
    }
    case Change::Removed:
        Erase(record);
        break;
    }
}

// --- the order -----------------------------------------------------------------------------

void TLookupCursor::EnsureBuilt()
{
    m_dataSet.CheckActive();
    // Copied and cleared before anything else: BuildNow() wipes both through Invalidate(), and
    // Eof(), used while changes are replayed, would answer from them instead of from m_current.
    const std::optional<TRowStore::Record> scanned = m_scanned;
    const bool missed = m_scanMissed;
    m_scanned.reset();
    m_scanMissed = false;
    if (!TakeBuilt())
        BuildNow();
    // Next() can now go on from the row the scan found. If that row has left the dataset since,
    // the position is kNotFound and the cursor is at the end.
    if (scanned)
        m_current = PositionOf(*scanned);
    else if (missed)
        m_current = m_order.size();
}

// The store column of the index field, where the dataset holds rows (not while it closes).
bool TLookupCursor::SetColumn()
{
    const TRowStore &store = m_dataSet.Store();
    if (!m_dataSet.Active() || store.ColumnCount() == 0)
        return false;
    m_column = m_indexField.isEmpty() ? -1 : m_dataSet.FieldByName(m_indexField)->StoreColumn();
    if (m_column >= store.ColumnCount())
        return false;
    m_textColumn = m_column >= 0 && store.Kind(m_column) == TRowStore::ColumnKind::Text;
    return true;
}

// The order built here and now, from the dataset's rows as they are (a build under way is
// dropped).
void TLookupCursor::BuildNow()
{
    Invalidate();
    SetColumn();
    if (m_column >= 0)
        UseIndex(TLookupIndexBuilder::Build(m_dataSet.Store(), m_dataSet.AllRecords(), m_column, m_textColumn));
    else
        UseIndex(TLookupIndex{m_dataSet.AllRecords(), {}, {}});
}

void TLookupCursor::StartBuild()
{
    // Only an index field calls for sorting; otherwise EnsureBuilt() copies the record list when
    // it is first needed.
    if (m_indexField.isEmpty() || !SetColumn() || m_column < 0)
        return;
    auto build = std::make_shared<Build>();
    build->rows = m_dataSet.Store().TakeSnapshot();
    build->records = m_dataSet.AllRecords();
    build->column = m_column;
    build->text = m_textColumn;
    m_build = build;
    // The snapshot was just taken, so only changes from here on need replaying.
    m_changes.clear();
    // The task holds build and not the cursor, which may be invalidated or destroyed while the
    // task runs.
    TBackgroundTasks::Run([build] {
        if (build.use_count() > 1) {   // nobody waits for it any more otherwise
            try {
                build->index = TLookupIndexBuilder::Build(build->rows, std::move(build->records), build->column, build->text);
            } catch (...) {
                // An exception stays inside the task, so done is still set. TakeBuilt() then
                // reports no order, and EnsureBuilt() sorts again on the caller's side, where an
                // error can reach the caller.
                build->failed = true;
            }
            // Given up before done is set, so the snapshot is not held until the cursor comes to
            // adopt the build.
            build->rows = TRowStore::Snapshot();
            TBackgroundTasks::ReleaseFreedMemory();   // what sorting took
        }
        build->done.store(true, std::memory_order_release);
    });
}

bool TLookupCursor::TakeBuilt()
{
    if (m_built)
        return true;
    // The acquire pairs with the task's release store, making index and failed visible once done
    // is true.
    if (!m_build || !m_build->done.load(std::memory_order_acquire))
        return false;
    // Moved out of m_build, so that later changes go to Apply() and not to the queue. After a
    // failed build neither a build nor an order is left.
    const std::shared_ptr<Build> build = std::move(m_build);
    if (build->failed)
        return false;
    const std::vector<std::pair<Change, TRowStore::Record>> changes = std::move(m_changes);
    m_changes.clear();
    UseIndex(std::move(build->index));
    // Replayed in order of arrival, on the adopted index. Keys are made from the store as it is
    // now, not as it was at each change, so for a record changed twice the first pass normally
    // places it and the second finds nothing to move.
    for (const auto &[change, record] : changes)
        Apply(change, record);
    return true;
}

void TLookupCursor::UseIndex(TLookupIndex index)
{
    // The offsets point into keys, so the three parts are replaced together.
    m_order = std::move(index.order);
    m_keyOffsets = std::move(index.keyOffsets);
    m_keys = std::move(index.keys);
    m_garbageBytes = 0;
    m_current = 0;
    m_built = true;
}

void TLookupCursor::Invalidate()
{
    m_built = false;
    m_build.reset();
    m_changes.clear();
    m_scanned.reset();
    m_scanMissed = false;
    m_current = 0;
    // Swapping with an empty container gives the memory back, which clear() would not do.
    std::vector<TRowStore::Record>().swap(m_order);
    std::vector<std::uint32_t>().swap(m_keyOffsets);
    std::string().swap(m_keys);
    m_garbageBytes = 0;
}

bool TLookupCursor::MakeKey(TRowStore::Record record)
{
    // The key is left in m_scratch, overwriting the one before; false means the value is NULL and
    // has no key.
    return TLookupIndexBuilder::MakeKey(m_dataSet.Store(), record, m_column, m_textColumn, m_scratch);
}

void TLookupCursor::StoreKey(TRowStore::Record record)
{
    // Offsets are indexed by record number, and gaps are marked as having no key: with 3 entries,
    // storing record 5 grows the vector to 6 and leaves 3 and 4 at NoKey.
    if (record >= m_keyOffsets.size())
        m_keyOffsets.resize(std::size_t(record) + 1, NoKey);
    if (!MakeKey(record)) {
        m_keyOffsets[record] = NullKey;
        return;
    }
    // Offsets are 32 bits wide and a real one must stay below the NullKey marker; the 8 leaves
    // room for the length written ahead of the key.
    if (m_keys.size() + m_scratch.size() + 8 >= NullKey)
        m_dataSet.Raise(DbMessages::LookupIndexTooLarge());
    // Taken before the length is appended, because Key() expects the offset to point at the
    // length.
    m_keyOffsets[record] = std::uint32_t(m_keys.size());
    TLookupIndexBuilder::AppendLength(m_keys, m_scratch.size());
    m_keys += m_scratch;
}

// Whether a changed record still sorts where it stands (its key and its place among its
// neighbours unchanged), as after a post that left the index field alone.
bool TLookupCursor::KeepsPlace(TRowStore::Record record)
{
    const bool isNull = !MakeKey(record);
    if (isNull != IsNullKey(record) || (!isNull && Key(record) != m_scratch))
        return false;
    const std::size_t position = PositionOf(record);
    if (position == kNotFound)
        return false;
    // An unchanged key is not enough: rows with equal keys are ordered by their stored text and
    // then by record number, so the row must still fit between its neighbours.
    return (position == 0 || Less(m_order[position - 1], record))
        && (position + 1 == m_order.size() || Less(record, m_order[position + 1]));
}

bool TLookupCursor::HasKey(TRowStore::Record record) const
{
    // A NULL value counts as having a key here; only NoKey, or a record beyond the vector, means
    // the record is not indexed.
    return record < m_keyOffsets.size() && m_keyOffsets[record] != NoKey;
}

std::string_view TLookupCursor::Key(TRowStore::Record record) const
{
    // Valid only for a record whose offset is neither NoKey nor NullKey. ReadLength() moves data
    // past the length, and the returned view lasts only until m_keys is next modified.
    const char *data = m_keys.data() + m_keyOffsets[record];
    const std::size_t length = TLookupIndexBuilder::ReadLength(data);
    return std::string_view(data, length);
}

bool TLookupCursor::Less(TRowStore::Record a, TRowStore::Record b) const
{
    return TLookupKeyOrder<TRowStore>(m_dataSet.Store(), m_column, m_textColumn, m_keyOffsets, m_keys).Less(a, b);
}

bool TLookupCursor::Contains(TRowStore::Record record) const
{
    // Insert() stores a key and Erase() releases it, so with an index column the key alone tells
    // membership, without a search.
    if (m_column >= 0)
        return HasKey(record);
    return std::find(m_order.begin(), m_order.end(), record) != m_order.end();
}

// Found by the key it was sorted with, which stays in m_keys after the stored text changed.
std::size_t TLookupCursor::PositionOf(TRowStore::Record record) const
{
    auto first = m_order.begin();
    auto last = m_order.end();
    if (m_column >= 0) {
        if (!HasKey(record))
            return kNotFound;
        const auto keyLess = [this](TRowStore::Record a, TRowStore::Record b) {
            const bool aNull = IsNullKey(a);
            const bool bNull = IsNullKey(b);
            if (aNull || bNull)
                return aNull && !bNull;
            return Key(a) < Key(b);
        };
        // Narrows the search to the run of equal keys, all NULL rows forming one run at the front;
        // the record itself is then looked for one by one inside it.
        std::tie(first, last) = std::equal_range(first, last, record, keyLess);
    }
    const auto it = std::find(first, last, record);
    return it == last ? kNotFound : std::size_t(it - m_order.begin());
}

void TLookupCursor::Insert(TRowStore::Record record)
{
    std::size_t position = m_order.size();
    if (m_column >= 0) {
        // The key must be stored before the search, as Less() compares stored keys.
        StoreKey(record);
        position = std::size_t(std::lower_bound(m_order.begin(), m_order.end(), record,
                                                [this](TRowStore::Record a, TRowStore::Record b) { return Less(a, b); })
                               - m_order.begin());
    }
    m_order.insert(m_order.begin() + std::ptrdiff_t(position), record);
    // Keeps the cursor on its row: with m_current 2, an insertion at 2 moves that row to 3. A
    // cursor standing at the end stays at the end.
    if (position <= m_current)
        ++m_current;
}

void TLookupCursor::Erase(TRowStore::Record record)
{
    const std::size_t position = PositionOf(record);
    if (position == kNotFound)
        return;
    // Taken out of m_order before its key is released, since ReleaseKey() may run CompactKeys(),
    // which expects a key for each record in m_order.
    m_order.erase(m_order.begin() + std::ptrdiff_t(position));
    // Erasing the current row itself leaves m_current unchanged, and so on the row after it.
    if (position < m_current)
        --m_current;
    if (m_column >= 0)
        ReleaseKey(record);
}

void TLookupCursor::ReleaseKey(TRowStore::Record record)
{
    if (!IsNullKey(record)) {
        const char *start = m_keys.data() + m_keyOffsets[record];
        const char *data = start;
        const std::size_t length = TLookupIndexBuilder::ReadLength(data);
        // The bytes stay in m_keys for now; the length prefix is counted along with the key.
        m_garbageBytes += std::size_t(data - start) + length;
    }
    m_keyOffsets[record] = NoKey;
    // Both limits must be passed, so small indexes are not rewritten over and over: with 200 KiB
    // of keys, 90 KiB of garbage is left alone and 101 KiB is compacted.
    if (m_garbageBytes > 64 * 1024 && m_garbageBytes > m_keys.size() / 2)
        CompactKeys();
}

void TLookupCursor::CompactKeys()
{
    std::string keys;
    keys.reserve(m_keys.size() - m_garbageBytes);
    for (TRowStore::Record record : m_order) {
        if (IsNullKey(record))
            continue;
        // Read through the old offset into the old m_keys, so this has to come before the offset
        // is overwritten.
        const std::string_view key = Key(record);
        m_keyOffsets[record] = std::uint32_t(keys.size());
        TLookupIndexBuilder::AppendLength(keys, key.size());
        keys.append(key);
    }
    m_keys.swap(keys);
    m_garbageBytes = 0;
}

// --- finding -------------------------------------------------------------------------------

bool TLookupCursor::FindByKey(const TCriterion &criterion)
{
    const std::string_view wanted = criterion.FoldedKey();
    // NULL rows sort first and count as less than any key, so the search stops at the first key
    // not below the wanted one, where any prefix matches begin. With keys NULL, "ab", "abc", "b"
    // and "ab" wanted, it stops at 1; searched again from 2, a prefix criterion accepts "abc" and
    // an exact one fails.
    const auto it = std::lower_bound(m_order.begin() + std::ptrdiff_t(m_current), m_order.end(), wanted,
                                     [this](TRowStore::Record record, std::string_view key) {
                                         return IsNullKey(record) || Key(record) < key;
                                     });
    if (it != m_order.end() && !IsNullKey(*it)) {
        const std::string_view key = Key(*it);
        if (criterion.IsPrefixMatch() ? key.starts_with(wanted) : key == wanted) {
            m_current = std::size_t(it - m_order.begin());
            return true;
        }
    }
    m_current = m_order.size();
    return false;
}

bool TLookupCursor::FindByScan(const TCriterion &criterion, int column)
{
    const TRowStore &store = m_dataSet.Store();
    const bool text = store.Kind(column) == TRowStore::ColumnKind::Text;
    // Room for a 64-bit integer, which takes at most 20 characters with its sign.
    char number[24];
    for (; m_current < m_order.size(); ++m_current) {
        const TRowStore::Record record = m_order[m_current];
        const bool isNull = store.IsNull(record, column);
        std::string_view value;
        if (text) {
            value = store.TextBytes(record, column);
        } else if (!isNull) {
            // Criteria compare text, so an integer is matched by its decimal digits; value points
            // into number, which the next row overwrites.
            const auto result = std::to_chars(number, number + sizeof number, store.IntegerValue(record, column));
            value = std::string_view(number, std::size_t(result.ptr - number));
        }
        if (criterion.MatchesUtf8(value, isNull))
            return true;
    }
    return false;
}

// The first row by the cursor's order among those meeting a prefix or exact criterion on the
// index field, found without the order: the beginning of every row's text folded and compared,
// the whole text folded only where the beginning matches.
std::optional<TRowStore::Record> TLookupCursor::FindFirstByScan(const TCriterion &criterion) const
{
    const TRowStore &store = m_dataSet.Store();
    const std::vector<TRowStore::Record> records = m_dataSet.AllRecords();
    struct Best
    {
        std::optional<TRowStore::Record> record;
        std::string key;
    };
    const auto better = [&](const Best &a, const Best &b) {   // a before b in the cursor's order
        // An empty Best means nothing found yet and loses to any row.
        if (!b.record)
            return a.record.has_value();
        if (!a.record)
            return false;
        const int byKey = a.key.compare(b.key);
        const int byText = byKey ? byKey : store.TextBytes(*a.record, m_column).compare(store.TextBytes(*b.record, m_column));
        return byText < 0 || (byText == 0 && *a.record < *b.record);
    };
    // In parts at once: the rows are only read while this waits.
    constexpr std::size_t rowsPerPart = 100000;
    // 250000 rows give 3 parts, and from 700000 rows on it stays at 8.
    const int parts = int(std::min<std::size_t>(8, records.size() / rowsPerPart + 1));
    std::vector<Best> bests(static_cast<std::size_t>(parts));
    TBackgroundTasks::RunParts(parts, [&](int part) {
        // One part's end is the next one's beginning, so no row is skipped or read twice: 250000
        // rows in 3 parts split at 83333 and 166666.
        const std::size_t first = records.size() * std::size_t(part) / std::size_t(parts);
        const std::size_t last = records.size() * std::size_t(part + 1) / std::size_t(parts);
        const std::string &wanted = criterion.FoldedKey();
        // Each part writes only its own element, so no lock is needed.
        Best &best = bests[std::size_t(part)];
        Best candidate;
        for (std::size_t i = first; i < last; ++i) {
            const TRowStore::Record record = records[i];
            // NULL rows never match, just as FindByKey() passes over them.
            if (store.IsNull(record, m_column))
                continue;
            const std::string_view text = store.TextBytes(record, m_column);
            candidate.key.clear();
            TextFold::AppendFolded(LeadingCharacters(text, wanted.size()), candidate.key);
            if (!std::string_view(candidate.key).starts_with(wanted))
                continue;
            candidate.key.clear();
            TextFold::AppendFolded(text, candidate.key);
            if (criterion.IsExactMatch() && candidate.key != wanted)
                continue;
            candidate.record = record;
            // Swapping reuses both key buffers; the former best left in candidate is overwritten
            // before it is compared again.
            if (better(candidate, best))
                std::swap(best, candidate);
        }
    });
    Best first;
    // The parts' winners are compared by the same rule, with the record number settling ties, so
    // the result does not depend on how many parts there were.
    for (Best &best : bests) {
        if (better(best, first))
            std::swap(first, best);
    }
    return first.record;
}
