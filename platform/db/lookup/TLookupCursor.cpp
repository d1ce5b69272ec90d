#include "platform/db/lookup/TLookupCursor.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TLookupIndex.h"
#include "platform/db/lookup/TLookupOrderMerge.h"
#include "platform/db/lookup/TLookupRule.h"
#include "platform/db/lookup/TLookupScan.h"

#include <algorithm>
#include <charconv>
#include <tuple>

// The folded keys made off the event loop for the order as it stood when they were asked for;
// taken up only if the order has not changed since.
struct TLookupCursor::KeysBuild
{
    TRowStore::Snapshot rows;
    TLookupIndex index;
    int column = -1;
    std::uint64_t version = 0;
    std::atomic<bool> done{false};
    bool failed = false;
};

// An order built off the event loop; a text order's folded keys are made after it on the same
// thread, from its own copy of the order, so that the event loop takes up both by moving them.
struct TLookupCursor::Build
{
    TRowStore::Snapshot rows;
    std::shared_ptr<const void> rowsHandle;
    TRecordList records;
    std::optional<TRowStore::Record> skipped;   // the row being typed in, not in the order
    int column = -1;
    bool text = false;
    std::atomic<bool> done{false};
    bool failed = false;
    TLookupIndex index;
    std::vector<bool> members;              // by record, whether it is in the order
    std::shared_ptr<KeysBuild> keys;        // the folded keys of a text order, made next
};

TLookupCursor::TLookupCursor(TDataSet &dataSet) : m_dataSet(dataSet)
{
    m_keyReader = [this](std::size_t position, std::size_t count, std::string &out) {
        const TLookupEntry &entry = m_order[position];
        if (IsNull(entry))
            return false;
        TLookupRule::AppendKeyPrefix(Text(entry), count, out);
        return true;
    };
    m_records.SetDataSet(&dataSet);
    m_link.SetDataSource(&m_records);
}

TLookupCursor::~TLookupCursor() = default;

void TLookupCursor::SetIndexFieldNames(const QString &field)
{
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
    m_current = 0;
}

bool TLookupCursor::Ready()
{
    return TakeBuilt();
}

bool TLookupCursor::Find(const TCriterion &criterion)
{
    m_dataSet.CheckActive();
    const bool onIndexField = !m_indexField.isEmpty() && criterion.FieldName() == m_indexField
        && (criterion.IsPrefixMatch() || criterion.IsExactMatch());
    const bool atFirstRow = !m_scanned && !m_scanMissed && m_current == 0;
    if (onIndexField && atFirstRow && !TakeBuilt() && SetColumn() && m_textColumn) {
        // Correct before the order is ready: the same row, found by going through every row.
        std::optional<TRowStore::Record> skipped;
        const TRecordList records = m_dataSet.AllRecordsShared(skipped);
        m_scanned = TLookupScan::FindFirst(m_dataSet.Store(), records, skipped, m_column, criterion);
        m_scanMissed = !m_scanned;
        return m_scanned.has_value();
    }
    EnsureBuilt();
    // The index field was looked up when the order was built; other fields are looked up now.
    const int column = m_column >= 0 && criterion.FieldName() == m_indexField
                           ? m_column
                           : m_dataSet.FieldByName(criterion.FieldName())->StoreColumn();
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
    if (m_scanned || m_scanMissed)
        return m_scanMissed;
    EnsureBuilt();
    return m_current >= m_order.size();
}

TRowStore::Record TLookupCursor::CurrentRecord()
{
    if (m_scanned)
        return *m_scanned;
    if (Eof())
        m_dataSet.Raise(DbMessages::NoCurrentRecord());
    return m_order[m_current].record;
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
    Invalidate();
    StartBuild();
}

// Changes wait until the order is next used: before it is ready, because a build's snapshot
// does not hold them; after, so that the many a Refresh brings are applied in one pass.
void TLookupCursor::Changed(Change change, TRowStore::Record record)
{
    if (m_build || (m_built && SameRows()))
        m_changes.emplace_back(change, record);
    // A built order nobody searches does not gather changes without end.
    if (m_built && m_changes.size() > std::max<std::size_t>(4096, m_order.size() / 4))
        ApplyChanges();
}

void TLookupCursor::ApplyChanges()
{
    if (m_changes.empty())
        return;
    const std::vector<std::pair<Change, TRowStore::Record>> changes = std::move(m_changes);
    m_changes.clear();
    ++m_orderVersion;
    if (m_column < 0 || changes.size() <= MostChangesOneByOne) {
        for (const auto &[change, record] : changes)
            Apply(change, record);
        return;
    }
    ApplyAtOnce(changes);
}

// Many changes in one pass over the order; the folded keys are made again off the event loop.
void TLookupCursor::ApplyAtOnce(const std::vector<std::pair<Change, TRowStore::Record>> &changes)
{
    std::vector<bool> touched(m_dataSet.Store().RecordCount(), false);
    std::vector<TLookupEntry> back;   // the rows the changes leave in the order
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const TRowStore::Record record = change->second;
        if (record >= touched.size())
            touched.resize(std::size_t(record) + 1, false);
        if (touched[record])
            continue;   // its last change tells
        touched[record] = true;
        SetMember(record, false);
        if (change->first != Change::Removed)
            back.push_back(EntryNow(record));
    }
    const auto less = [this](const TLookupEntry &a, const TLookupEntry &b) { return Less(a, b); };
    std::sort(back.begin(), back.end(), less);
    m_current = TLookupOrderMerge::Merge(m_order, touched, back, less, m_current);
    for (const TLookupEntry &entry : back)
        SetMember(entry.record, true);
    m_keys.Clear();
    m_keyed = false;
    StartKeys();
}

void TLookupCursor::Apply(Change change, TRowStore::Record record)
{
    switch (change) {
    case Change::Added:
        Erase(record);
        Insert(record);
        break;
    case Change::Changed: {
        if (m_column < 0 && Contains(record))
            return;
        const std::size_t position = PositionOf(record);
        const TLookupEntry now = EntryNow(record);
        if (m_column >= 0 && position != NotFound && KeepsPlace(position, now)) {
            const bool wasNull = IsNull(m_order[position]);
            m_order[position] = now;
            if (m_keyed)
                m_keys.Replaced(position, wasNull, IsNull(now), m_keyReader);
            return;
        }
        const bool wasCurrent = position != NotFound && position == m_current;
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
    const std::optional<TRowStore::Record> scanned = m_scanned;
    const bool missed = m_scanMissed;
    m_scanned.reset();
    m_scanMissed = false;
    if (!TakeBuilt())
        BuildNow();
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
    const TRowStore &store = m_dataSet.Store();
    if (m_column >= 0) {
        UseIndex(TLookupIndexBuilder::Build(store, m_dataSet.AllRecords(), m_column, m_textColumn));
        StartKeys();
        return;
    }
    TLookupIndex index;
    for (TRowStore::Record record : m_dataSet.AllRecords())
        index.order.push_back({record, store.Location(record)});
    UseIndex(std::move(index));
}

void TLookupCursor::StartBuild()
{
    if (m_indexField.isEmpty() || !SetColumn() || m_column < 0)
        return;
    auto build = std::make_shared<Build>();
    build->rows = m_dataSet.Store().TakeSnapshot();
    build->rowsHandle = m_dataSet.Store().RowsHandle();
    build->records = m_dataSet.AllRecordsShared(build->skipped);
    build->column = m_column;
    build->text = m_textColumn;
    m_build = build;
    m_changes.clear();
    TBackgroundTasks::RunLow([build] {
        if (build.use_count() > 1)   // nobody waits for it any more otherwise
            MakeOrder(*build);
        const std::shared_ptr<KeysBuild> keys = build->keys;
        build->done.store(true, std::memory_order_release);
        if (keys)
            MakeKeys(*keys);
    });
}

// Everything the event loop takes up of an order is made here, off it: the records listed, the
// order, which records it holds, and a copy of it for the folded keys.
void TLookupCursor::MakeOrder(Build &build)
{
    try {
        std::vector<TRowStore::Record> records = build.records.ToVector();
        build.records = TRecordList();   // the dataset's list is its own again
        if (build.skipped)
            records.erase(std::remove(records.begin(), records.end(), *build.skipped), records.end());
        build.index = TLookupIndexBuilder::Build(build.rows, std::move(records), build.column, build.text);
        build.members.assign(build.rows.RecordCount(), false);
        for (const TLookupEntry &entry : build.index.order)
            build.members[entry.record] = true;
        if (build.text && !build.index.order.empty()) {
            build.keys = std::make_shared<KeysBuild>();
            build.keys->rows = build.rows;
            build.keys->index.order = build.index.order;
            build.keys->column = build.column;
        }
    } catch (...) {
        build.failed = true;
        build.keys.reset();
    }
    build.records = TRecordList();
    build.rows = TRowStore::Snapshot();
    TBackgroundTasks::ReleaseFreedMemory();   // what sorting took
}

void TLookupCursor::MakeKeys(KeysBuild &build)
{
    try {
        TLookupIndexBuilder::BuildKeys(build.rows, build.index, build.column);
    } catch (...) {
        build.failed = true;
    }
    build.rows = TRowStore::Snapshot();
    std::vector<TLookupEntry>().swap(build.index.order);
    TBackgroundTasks::ReleaseFreedMemory();
    build.done.store(true, std::memory_order_release);
}

bool TLookupCursor::TakeBuilt()
{
    if (m_built) {
        if (!SameRows())
            return false;
        ApplyChanges();
        TakeKeys();
        return true;
    }
    if (!m_build || !m_build->done.load(std::memory_order_acquire))
        return false;
    const std::shared_ptr<Build> build = std::move(m_build);
    if (build->failed || build->rowsHandle != m_dataSet.Store().RowsHandle())
        return false;   // built here and now when it is needed
    std::vector<std::pair<Change, TRowStore::Record>> changes = std::move(m_changes);
    UseIndex(std::move(build->index), std::move(build->members));
    m_keysBuild = std::move(build->keys);   // for the order as it is now
    if (m_keysBuild)
        m_keysBuild->version = m_orderVersion;
    m_changes = std::move(changes);
    ApplyChanges();
    if (!m_keysBuild)   // many changes start it themselves
        StartKeys();
    return true;
}

// The rows of a dataset are only ever let go together with a reset of its records, which drops
// the order; should they be let go without one, the order is dropped here before it reads them.
bool TLookupCursor::SameRows()
{
    if (m_dataSet.Store().RowsId() == m_rows.get())   // m_rows keeps its rows alive: no other has the same
        return true;
    if (m_order.empty()) {   // rows came to an empty store
        m_rows = m_dataSet.Store().RowsHandle();
        return true;
    }
    Invalidate();
    return false;
}

// members: by record, whether it is in the order, where that is known already.
void TLookupCursor::UseIndex(TLookupIndex index, std::vector<bool> members)
{
    m_order = std::move(index.order);
    m_keys = std::move(index.keys);
    m_keyed = m_textColumn && m_keys.Size() == m_order.size();
    if (members.empty() && !m_order.empty()) {
        members.assign(m_dataSet.Store().RecordCount(), false);
        for (const TLookupEntry &entry : m_order)
            members[entry.record] = true;
    }
    m_members = std::move(members);
    m_rows = m_dataSet.Store().RowsHandle();
    m_current = 0;
    m_built = true;
    ++m_orderVersion;
}

// The folded keys of a text order made off the event loop, from a copy of the order as it is.
void TLookupCursor::StartKeys()
{
    m_keysBuild.reset();
    if (!m_textColumn || m_keyed || m_order.empty())
        return;
    auto build = std::make_shared<KeysBuild>();
    build->rows = m_dataSet.Store().TakeSnapshot();
    build->index.order = m_order;
    build->column = m_column;
    build->version = m_orderVersion;
    m_keysBuild = build;
    TBackgroundTasks::RunLow([build] {
        if (build.use_count() > 1)   // nobody waits for it any more otherwise
            MakeKeys(*build);
        else
            build->done.store(true, std::memory_order_release);
    });
}

// Takes up the folded keys once made, where the order is still the one they were made for;
// else they are made again for the order as it is now.
void TLookupCursor::TakeKeys()
{
    if (!m_keysBuild || !m_keysBuild->done.load(std::memory_order_acquire))
        return;
    const std::shared_ptr<KeysBuild> build = std::move(m_keysBuild);
    if (build->failed)
        return;
    if (build->version != m_orderVersion) {
        StartKeys();
        return;
    }
    m_keys = std::move(build->index.keys);
    m_keyed = m_keys.Size() == m_order.size();
}

void TLookupCursor::Invalidate()
{
    m_built = false;
    m_build.reset();
    m_changes.clear();
    m_scanned.reset();
    m_scanMissed = false;
    m_current = 0;
    // An order of millions of rows is let go off the event loop (giving back its pages takes time).
    auto dropped = std::make_shared<std::pair<std::vector<TLookupEntry>, TFrontCodedKeys>>(std::move(m_order), std::move(m_keys));
    m_order.clear();
    m_keys.Clear();
    if (dropped->first.size() >= DropInBackground)
        TBackgroundTasks::Run([dropped]() mutable { dropped.reset(); });
    m_keyed = false;
    m_keysBuild.reset();
    std::vector<bool>().swap(m_members);
    m_rows.reset();
}

TLookupEntry TLookupCursor::EntryNow(TRowStore::Record record) const
{
    return {record, m_dataSet.Store().Location(record)};
}

bool TLookupCursor::IsNull(const TLookupEntry &entry) const
{
    return m_dataSet.Store().IsNullAt(entry.location, m_column);
}

std::string_view TLookupCursor::Text(const TLookupEntry &entry) const
{
    return m_dataSet.Store().TextBytesAt(entry.location, m_column);
}

// As TLookupRule orders rows, each read where its entry says it was.
bool TLookupCursor::Less(const TLookupEntry &a, const TLookupEntry &b) const
{
    return TLookupRule::Less(IsNull(a), a.record, IsNull(b), b.record, [&] {
        if (!m_textColumn) {
            const TRowStore &store = m_dataSet.Store();
            return TLookupRule::CompareIntegers(store.IntegerValueAt(a.location, m_column), store.IntegerValueAt(b.location, m_column));
        }
        return TLookupRule::CompareTexts(Text(a), Text(b), m_foldedA, m_foldedB);
    });
}

// Whether a changed record still sorts where it stands, as after a post that left the index
// field alone or changed only what sorts it among equals.
bool TLookupCursor::KeepsPlace(std::size_t position, const TLookupEntry &entry) const
{
    return (position == 0 || Less(m_order[position - 1], entry))
        && (position + 1 == m_order.size() || Less(entry, m_order[position + 1]));
}

bool TLookupCursor::Contains(TRowStore::Record record) const
{
    return record < m_members.size() && m_members[record];
}

void TLookupCursor::SetMember(TRowStore::Record record, bool member)
{
    if (record >= m_members.size())
        m_members.resize(std::size_t(record) + 1, false);
    m_members[record] = member;
}

// By the record's row as it is now, where that is the row it sorts by (a binary search); else,
// after its row changed, by going through the order.
std::size_t TLookupCursor::PositionOf(TRowStore::Record record) const
{
    if (!Contains(record))
        return NotFound;
    if (m_column >= 0) {
        const TLookupEntry now = EntryNow(record);
        const auto at = std::lower_bound(m_order.begin(), m_order.end(), now,
                                         [this](const TLookupEntry &a, const TLookupEntry &b) { return Less(a, b); });
        if (at != m_order.end() && at->record == record)
            return std::size_t(at - m_order.begin());
    }
    const auto at = std::find_if(m_order.begin(), m_order.end(), [record](const TLookupEntry &e) { return e.record == record; });
    return at == m_order.end() ? NotFound : std::size_t(at - m_order.begin());
}

void TLookupCursor::Insert(TRowStore::Record record)
{
    const TLookupEntry entry = EntryNow(record);
    std::size_t position = m_order.size();
    if (m_column >= 0) {
        position = std::size_t(std::lower_bound(m_order.begin(), m_order.end(), entry,
                                                [this](const TLookupEntry &a, const TLookupEntry &b) { return Less(a, b); })
                               - m_order.begin());
    }
    m_order.insert(m_order.begin() + std::ptrdiff_t(position), entry);
    if (m_keyed)
        m_keys.Inserted(position, IsNull(entry), m_keyReader);
    SetMember(record, true);
    if (position <= m_current)
        ++m_current;
}

void TLookupCursor::Erase(TRowStore::Record record)
{
    const std::size_t position = PositionOf(record);
    if (position == NotFound)
        return;
    const bool wasNull = IsNull(m_order[position]);
    m_order.erase(m_order.begin() + std::ptrdiff_t(position));
    if (m_keyed)
        m_keys.Erased(position, wasNull, m_keyReader);
    SetMember(record, false);
    if (position < m_current)
        --m_current;
}

// --- finding -------------------------------------------------------------------------------

bool TLookupCursor::FindByKey(const TCriterion &criterion)
{
    const std::string_view wanted = criterion.FoldedKey();
    const auto below = [this](const TLookupEntry &entry, std::string_view key) {
        return IsNull(entry) || TLookupRule::ComparePrefix(Text(entry), key) < 0;
    };
    const std::size_t at = m_keyed ? std::max(m_current, m_keys.LowerBound(wanted, m_keyReader))
                                   : std::size_t(std::lower_bound(m_order.begin() + std::ptrdiff_t(m_current), m_order.end(), wanted, below)
                                                 - m_order.begin());
    if (at < m_order.size() && !IsNull(m_order[at])) {
        if (TLookupRule::Meets(Text(m_order[at]), wanted, criterion.IsPrefixMatch())) {
            m_current = at;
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
    char number[24];
    for (; m_current < m_order.size(); ++m_current) {
        const TRowStore::Record record = m_order[m_current].record;
        const bool isNull = store.IsNull(record, column);
        std::string_view value;
        if (text) {
            value = store.TextBytes(record, column);
        } else if (!isNull) {
            const auto result = std::to_chars(number, number + sizeof number, store.IntegerValue(record, column));
            value = std::string_view(number, std::size_t(result.ptr - number));
        }
        if (criterion.MatchesUtf8(value, isNull))
            return true;
    }
    return false;
}
