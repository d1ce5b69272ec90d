/*
 * Keeps record numbers sorted by the value of one integer column, then by record number, and finds
 * the records of a key by binary search. Records and values are each left implied by position
 * while that holds: the records as 0, 1, 2..., the values as a base plus the position, otherwise
 * as 32-bit codes or whole. The searches read through RecordAt and ValueAt whatever the form.
 * Insert and Remove find a position, and InsertAt and EraseAt give up an implied form before a
 * change would break it. Edits never return to a tighter form; Build chooses afresh.
 */
#include "platform/db/rows/TDetailKeyIndex.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {
constexpr std::uint64_t NarrowSpan = 0xFFFFFFFFull;   // codes 1..2^32-1 above the base
}

void TDetailKeyIndex::Build(const TRowStore &store, const std::vector<TRowStore::Record> &records, int column)
{
    Clear();
    m_column = column;
    std::vector<std::int64_t> values;
    values.reserve(records.size());
    for (TRowStore::Record record : records)
        values.push_back(ValueOf(store, record));
    // The fast path needs strictly ascending pairs of value and record, so equal values with
    // records out of order are sorted too.
    bool sorted = true;   // rows usually arrive in key order
    for (std::size_t i = 1; i < values.size() && sorted; ++i)
        sorted = values[i - 1] < values[i] || (values[i - 1] == values[i] && records[i - 1] < records[i]);
    std::vector<TRowStore::Record> ordered;
    if (sorted) {
        ordered = records;
    } else {
        std::vector<std::pair<std::int64_t, TRowStore::Record>> entries;
        entries.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            entries.emplace_back(values[i], records[i]);
        // Pairs compare by value and then by record, which puts NULL first and keeps equal values
        // in record order, as RecordBound requires.
        std::sort(entries.begin(), entries.end());
        ordered.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The values are put in the sorted order as well, because UseValues expects them
            // ascending and matched to the records.
            values[i] = entries[i].first;
            ordered.push_back(entries[i].second);
        }
    }
    m_size = ordered.size();
    // Clear left m_identity true, and the first mismatch ends the test: records 0, 1, 2 need no
    // list, while 0, 2 fails at position 1.
    for (std::size_t i = 0; i < ordered.size() && m_identity; ++i)
        m_identity = ordered[i] == TRowStore::Record(i);
    if (!m_identity)
        m_records = std::move(ordered);
    UseValues(values);
}

// The column number stays as it was. Swapping with empty vectors gives their memory back, which
// clear() would not.
void TDetailKeyIndex::Clear()
{
    m_size = 0;
    m_identity = true;
    std::vector<TRowStore::Record>().swap(m_records);
    m_wide = false;
    m_dense = false;
    m_base = 0;
    std::vector<std::uint32_t>().swap(m_narrow);
    std::vector<std::int64_t>().swap(m_wideValues);
}

// The record must be in the store already, since its value is read there, and not yet in the
// index, since no check for a duplicate is made.
void TDetailKeyIndex::Insert(const TRowStore &store, TRowStore::Record record)
{
    const std::int64_t value = ValueOf(store, record);
    InsertAt(RecordBound(value, record), value, record);
}

void TDetailKeyIndex::Remove(const TRowStore &store, TRowStore::Record record)
{
    std::size_t position = PositionOf(ValueOf(store, record), record);
    if (position == m_size) {
        position = 0;
        while (position < m_size && RecordAt(position) != record)
            ++position;
    }
    // A record found by neither way leaves position at m_size, and nothing changes.
    if (position < m_size)
        EraseAt(position);
}

std::vector<TRowStore::Record> TDetailKeyIndex::Records() const
{
    if (!m_identity)
        return m_records;
    std::vector<TRowStore::Record> records(m_size);
    std::iota(records.begin(), records.end(), TRowStore::Record(0));
    return records;
}

TRecordList TDetailKeyIndex::Share() const
{
    if (m_identity)
        return TRecordList::Counted(m_size);
    // The list is copied, so later inserts and removals here do not reach the reader.
    return TRecordList(std::make_shared<const std::vector<TRowStore::Record>>(m_records));
}

std::vector<TRowStore::Record> TDetailKeyIndex::Range(std::int64_t key) const
{
    // Without a column every record stands under NullValue, so a key equal to that value would
    // match them all.
    if (m_column < 0)
        return {};
    const std::size_t first = LowerBound(key);
    const std::size_t last = UpperBound(key);
    std::vector<TRowStore::Record> records;
    records.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        records.push_back(RecordAt(i));
    return records;
}

std::int64_t TDetailKeyIndex::ValueOf(const TRowStore &store, TRowStore::Record record) const
{
    if (m_column < 0 || store.IsNull(record, m_column))
        return NullValue;
    return store.IntegerValue(record, m_column);
}

TRowStore::Record TDetailKeyIndex::RecordAt(std::size_t position) const
{
    return m_identity ? TRowStore::Record(position) : m_records[position];
}

std::int64_t TDetailKeyIndex::ValueAt(std::size_t position) const
{
    if (m_dense)
        return m_base + std::int64_t(position);
    if (m_wide)
        return m_wideValues[position];
    const std::uint32_t code = m_narrow[position];
    // With base 100, code 1 is 100 and code 6 is 105.
    return code == 0 ? NullValue : m_base + std::int64_t(code - 1);
}

std::size_t TDetailKeyIndex::LowerBound(std::int64_t value) const
{
    // For values 10 to 14, looking for 12 gives 2 and 99 is cut from 89 to the size, 5. The
    // subtraction is unsigned because the distance between two signed values may not fit a signed
    // one.
    if (m_dense)   // the value at position i is m_base + i
        return value <= m_base ? 0 : std::size_t(std::min<std::uint64_t>(std::uint64_t(value) - std::uint64_t(m_base), m_size));
    std::size_t first = 0;
    std::size_t count = m_size;
    // Values before first are below value, and those from first + count on are not; each step
    // narrows what lies between.
    while (count > 0) {
        const std::size_t half = count / 2;
        if (ValueAt(first + half) < value) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

std::size_t TDetailKeyIndex::UpperBound(std::int64_t value) const
{
    // For values 10 to 14, looking for 12 gives 3. Adding 1 cannot wrap, as a dense base is never
    // NullValue, the least integer.
    if (m_dense)
        return value < m_base ? 0 : std::size_t(std::min<std::uint64_t>(std::uint64_t(value) - std::uint64_t(m_base) + 1, m_size));
    std::size_t first = 0;
    std::size_t count = m_size;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (!(value < ValueAt(first + half))) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

std::size_t TDetailKeyIndex::RecordBound(std::int64_t value, TRowStore::Record record) const
{
    std::size_t first = LowerBound(value);
    std::size_t last = UpperBound(value);
    while (first < last) {
        const std::size_t middle = first + (last - first) / 2;
        if (RecordAt(middle) < record)
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}

std::size_t TDetailKeyIndex::PositionOf(std::int64_t value, TRowStore::Record record) const
{
    const std::size_t position = RecordBound(value, record);
    // RecordBound may return the place just after the run of value, where another key's record
    // stands, so both record and value are checked.
    return position < m_size && RecordAt(position) == record && ValueAt(position) == value ? position : m_size;
}

bool TDetailKeyIndex::FitsNarrow(std::int64_t value) const
{
    // The largest distance let through is 2^32 - 2, which becomes code 2^32 - 1; code 0 stays free
    // for NULL.
    return value == NullValue || (value >= m_base && std::uint64_t(value) - std::uint64_t(m_base) < NarrowSpan);
}

void TDetailKeyIndex::UseValues(const std::vector<std::int64_t> &values)
{
    const auto firstValue = std::find_if(values.begin(), values.end(), [](std::int64_t v) { return v != NullValue; });
    m_base = firstValue == values.end() ? 0 : *firstValue;   // values ascend: the least one
    m_dense = !values.empty() && values.front() != NullValue;
    // 5, 6, 7 is dense; 5, 5, 6 fails at position 1, where the distance is 0.
    for (std::size_t i = 0; i < values.size() && m_dense; ++i)
        m_dense = values[i] != NullValue && std::uint64_t(values[i]) - std::uint64_t(m_base) == i;
    if (m_dense)
        return;
    // The values ascend from the base, so if the last one fits, the others do too.
    m_wide = !values.empty() && !FitsNarrow(values.back());
    if (m_wide) {
        m_wideValues = values;
        return;
    }
    m_narrow.reserve(values.size());
    for (std::int64_t value : values)
        m_narrow.push_back(value == NullValue ? 0 : std::uint32_t(std::uint64_t(value) - std::uint64_t(m_base) + 1));
}

void TDetailKeyIndex::Widen()
{
    m_wideValues.reserve(m_size + 1);
    // ValueAt must still read the narrow codes here, so m_wide is set only after the copy.
    for (std::size_t i = 0; i < m_size; ++i)
        m_wideValues.push_back(ValueAt(i));
    std::vector<std::uint32_t>().swap(m_narrow);
    m_wide = true;
}

void TDetailKeyIndex::InsertAt(std::size_t position, std::int64_t value, TRowStore::Record record)
{
    const bool staysDense = m_dense && position == m_size && value > m_base
        && std::uint64_t(value) - std::uint64_t(m_base) == m_size;
    // The dense form goes first: ListValues makes the codes that the next step may have to widen.
    if (m_dense && !staysDense)
        ListValues();
    if (!m_dense && !m_wide && !FitsNarrow(value)) {
        // NULLs sort first, so a last code of 0 means that all are NULL, and code 0 does not
        // depend on the base, which can then move freely.
        if (m_size == 0 || m_narrow.back() == 0)   // no value yet but NULLs: it is the least
            m_base = value;
        else
            Widen();
    }
    // With records 0 to 3 held, only record 4 at position 4 keeps the list unneeded.
    if (m_identity && (position != m_size || record != TRowStore::Record(m_size)))
        ListRecords();
    if (!m_identity)
        m_records.insert(m_records.begin() + std::ptrdiff_t(position), record);
    if (m_wide)
        m_wideValues.insert(m_wideValues.begin() + std::ptrdiff_t(position), value);
    else if (!m_dense)   // dense: the value is the next one
        m_narrow.insert(m_narrow.begin() + std::ptrdiff_t(position),
                        value == NullValue ? 0 : std::uint32_t(std::uint64_t(value) - std::uint64_t(m_base) + 1));
    ++m_size;
}

void TDetailKeyIndex::EraseAt(std::size_t position)
{
    // Implied forms survive only the loss of the last entry. The lists are made while m_size still
    // counts the entry to be erased.
    if (m_identity && position + 1 != m_size)
        ListRecords();
    if (m_dense && position + 1 != m_size)
        ListValues();
    if (!m_identity)
        m_records.erase(m_records.begin() + std::ptrdiff_t(position));
    if (m_wide)
        m_wideValues.erase(m_wideValues.begin() + std::ptrdiff_t(position));
    else if (!m_dense)   // dense: the last value goes
        m_narrow.erase(m_narrow.begin() + std::ptrdiff_t(position));
    --m_size;
}

void TDetailKeyIndex::ListValues()
{
    m_narrow.resize(m_size);
    std::iota(m_narrow.begin(), m_narrow.end(), std::uint32_t(1));   // value - base + 1
    m_dense = false;
}

void TDetailKeyIndex::ListRecords()
{
    m_records.resize(m_size);
    std::iota(m_records.begin(), m_records.end(), TRowStore::Record(0));
    m_identity = false;
}
