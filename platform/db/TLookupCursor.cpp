#include "TLookupCursor.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TCriterion.h"
#include "TField.h"
#include "TextFold.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace {

void AppendLength(std::string &out, std::size_t length)
{
    while (length >= 0x80) {
        out.push_back(char(0x80 | (length & 0x7F)));
        length >>= 7;
    }
    out.push_back(char(length));
}

// Reads the length at data and advances data past it.
std::size_t ReadLength(const char *&data)
{
    std::size_t length = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*data++);
        length |= std::size_t(b & 0x7F) << shift;
        if (b < 0x80)
            return length;
        shift += 7;
    }
}

constexpr std::size_t kNotFound = std::size_t(-1);

} // namespace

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
    if (field == m_indexField)
        return;
    m_indexField = field;
    Invalidate();
}

void TLookupCursor::ClearFilter()
{
    EnsureBuilt();
    m_current = 0;
}

bool TLookupCursor::Find(const TCriterion &criterion)
{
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

TRowStore::Record TLookupCursor::CurrentRecord() const
{
    if (Eof())
        m_dataSet.Raise(DbMessages::NoCurrentRecord());
    return m_order[m_current];
}

// --- keeping in step with the dataset ------------------------------------------------------

void TLookupCursor::RecordAdded(TRowStore::Record record)
{
    if (!m_built)
        return;
    Erase(record);
    Insert(record);
}

void TLookupCursor::RecordChanged(TRowStore::Record record)
{
    if (!m_built || (m_column < 0 && Contains(record)))
        return;
    if (m_column >= 0 && HasKey(record) && KeepsPlace(record))
        return;
    const bool wasCurrent = !Eof() && m_order[m_current] == record;
    Erase(record);
    Insert(record);
    if (wasCurrent)
        m_current = PositionOf(record);
}

void TLookupCursor::RecordRemoved(TRowStore::Record record)
{
    if (m_built)
        Erase(record);
}

void TLookupCursor::RecordsReset()
{
    Invalidate();
}

// --- the order -----------------------------------------------------------------------------

void TLookupCursor::EnsureBuilt()
{
    m_dataSet.CheckActive();
    if (!m_built)
        Build();
}

void TLookupCursor::Build()
{
    Invalidate();
    const TRowStore &store = m_dataSet.Store();
    m_column = m_indexField.isEmpty() ? -1 : m_dataSet.FieldByName(m_indexField)->StoreColumn();
    m_textColumn = m_column >= 0 && store.Kind(m_column) == TRowStore::ColumnKind::Text;
    m_order = m_dataSet.AllRecords();
    if (m_column >= 0) {
        m_keyOffsets.assign(store.RecordCount(), NoKey);
        for (TRowStore::Record record : m_order)
            StoreKey(record);
        SortOrder();
    }
    m_current = 0;
    m_built = true;
}

// Sorts by eight key bytes at a time: the whole order by its first eight bytes, then each run
// of equal bytes by the next eight, and so on; runs of equal keys by text and record. Most
// comparisons then touch only the entries, not the keys.
void TLookupCursor::SortOrder()
{
    std::vector<SortEntry> entries;
    entries.reserve(m_order.size());
    for (TRowStore::Record record : m_order)
        entries.push_back({0, record, 0});
    SortEntries(entries.data(), entries.data() + entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_order[i] = entries[i].record;
}

void TLookupCursor::SortEntries(SortEntry *first, SortEntry *last, std::size_t depth)
{
    constexpr std::ptrdiff_t ahead = 16;   // keys are scattered: ask for them early
    for (SortEntry *e = first; e != last; ++e) {
        if (last - e > ahead && !IsNullKey(e[ahead].record)) {
            const std::size_t at = std::size_t(m_keyOffsets[e[ahead].record]) + depth;
            if (at < m_keys.size())
                __builtin_prefetch(m_keys.data() + at);
        }
        std::uint64_t head = 0;
        std::uint32_t length = 0;
        if (!IsNullKey(e->record)) {
            const std::string_view key = Key(e->record);
            const std::size_t rest = key.size() > depth ? key.size() - depth : 0;
            length = std::uint32_t(std::min<std::size_t>(rest, 8)) + 1; // 0: NULL first
            for (std::size_t i = 0; i < 8; ++i)
                head = (head << 8) | (i < rest ? static_cast<unsigned char>(key[depth + i]) : 0u);
        }
        e->head = head;
        e->length = length;
    }
    std::sort(first, last, [](const SortEntry &a, const SortEntry &b) {
        return a.head != b.head ? a.head < b.head : a.length < b.length;
    });
    while (first != last) {
        SortEntry *run = first + 1;
        while (run != last && run->head == first->head && run->length == first->length)
            ++run;
        if (run - first > 1) {
            if (first->length == 9)
                SortEntries(first, run, depth + 8);
            else
                std::sort(first, run, [this](const SortEntry &a, const SortEntry &b) { return Less(a.record, b.record); });
        }
        first = run;
    }
}

void TLookupCursor::Invalidate()
{
    m_built = false;
    m_current = 0;
    std::vector<TRowStore::Record>().swap(m_order);
    std::vector<std::uint32_t>().swap(m_keyOffsets);
    std::string().swap(m_keys);
    m_garbageBytes = 0;
}

bool TLookupCursor::MakeKey(TRowStore::Record record)
{
    const TRowStore &store = m_dataSet.Store();
    if (store.IsNull(record, m_column))
        return false;
    m_scratch.clear();
    if (m_textColumn) {
        TextFold::AppendFolded(store.TextBytes(record, m_column), m_scratch);
    } else {
        // Big-endian with the sign bit flipped: byte order is numeric order.
        const std::uint32_t bits = std::uint32_t(store.IntegerValue(record, m_column)) ^ 0x80000000u;
        for (int shift = 24; shift >= 0; shift -= 8)
            m_scratch.push_back(char((bits >> shift) & 0xFF));
    }
    return true;
}

void TLookupCursor::StoreKey(TRowStore::Record record)
{
    if (record >= m_keyOffsets.size())
        m_keyOffsets.resize(std::size_t(record) + 1, NoKey);
    if (!MakeKey(record)) {
        m_keyOffsets[record] = NullKey;
        return;
    }
    if (m_keys.size() + m_scratch.size() + 8 >= NullKey)
        m_dataSet.Raise(DbMessages::LookupIndexTooLarge());
    m_keyOffsets[record] = std::uint32_t(m_keys.size());
    AppendLength(m_keys, m_scratch.size());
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
    return (position == 0 || Less(m_order[position - 1], record))
        && (position + 1 == m_order.size() || Less(record, m_order[position + 1]));
}

bool TLookupCursor::HasKey(TRowStore::Record record) const
{
    return record < m_keyOffsets.size() && m_keyOffsets[record] != NoKey;
}

std::string_view TLookupCursor::Key(TRowStore::Record record) const
{
    const char *data = m_keys.data() + m_keyOffsets[record];
    const std::size_t length = ReadLength(data);
    return std::string_view(data, length);
}

std::string_view TLookupCursor::Text(TRowStore::Record record) const
{
    return m_textColumn ? m_dataSet.Store().TextBytes(record, m_column) : std::string_view();
}

bool TLookupCursor::Less(TRowStore::Record a, TRowStore::Record b) const
{
    const bool aNull = IsNullKey(a);
    const bool bNull = IsNullKey(b);
    if (aNull != bNull)
        return aNull;
    if (!aNull) {
        if (const int c = Key(a).compare(Key(b)))
            return c < 0;
        if (const int c = Text(a).compare(Text(b)))
            return c < 0;
    }
    return a < b;
}

bool TLookupCursor::Contains(TRowStore::Record record) const
{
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
        std::tie(first, last) = std::equal_range(first, last, record, keyLess);
    }
    const auto it = std::find(first, last, record);
    return it == last ? kNotFound : std::size_t(it - m_order.begin());
}

void TLookupCursor::Insert(TRowStore::Record record)
{
    std::size_t position = m_order.size();
    if (m_column >= 0) {
        StoreKey(record);
        position = std::size_t(std::lower_bound(m_order.begin(), m_order.end(), record,
                                                [this](TRowStore::Record a, TRowStore::Record b) { return Less(a, b); })
                               - m_order.begin());
    }
    m_order.insert(m_order.begin() + std::ptrdiff_t(position), record);
    if (position <= m_current)
        ++m_current;
}

void TLookupCursor::Erase(TRowStore::Record record)
{
    const std::size_t position = PositionOf(record);
    if (position == kNotFound)
        return;
    m_order.erase(m_order.begin() + std::ptrdiff_t(position));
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
        const std::size_t length = ReadLength(data);
        m_garbageBytes += std::size_t(data - start) + length;
    }
    m_keyOffsets[record] = NoKey;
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
        const std::string_view key = Key(record);
        m_keyOffsets[record] = std::uint32_t(keys.size());
        AppendLength(keys, key.size());
        keys.append(key);
    }
    m_keys.swap(keys);
    m_garbageBytes = 0;
}

// --- finding -------------------------------------------------------------------------------

bool TLookupCursor::FindByKey(const TCriterion &criterion)
{
    const std::string_view wanted = criterion.FoldedKey();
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
    char number[16];
    for (; m_current < m_order.size(); ++m_current) {
        const TRowStore::Record record = m_order[m_current];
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
