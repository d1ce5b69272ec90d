/*
 * Keeps records sorted by one integer column and finds those holding a given value by binary
 * search. Two parallel vectors carry the order, so every change is made at the same position in
 * both. Build() sets the column and the whole order; Insert() and Remove() then adjust single
 * rows.
 */
#include "TDetailKeyIndex.h"

#include <algorithm>
#include <limits>
#include <utility>

void TDetailKeyIndex::Build(const TRowStore &store, const std::vector<TRowStore::Record> &records, int column)
{
    m_column = column;
    std::vector<std::pair<std::int64_t, TRowStore::Record>> entries;
    entries.reserve(records.size());
    for (TRowStore::Record record : records)
        entries.emplace_back(ValueOf(store, record), record);
    if (!std::is_sorted(entries.begin(), entries.end()))   // rows usually arrive in key order
        std::sort(entries.begin(), entries.end());
    m_records.resize(entries.size());
    m_values.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_values[i] = entries[i].first;
        m_records[i] = entries[i].second;
    }
}

void TDetailKeyIndex::Clear()
{
    m_records.clear();
    m_values.clear();
}

void TDetailKeyIndex::Insert(const TRowStore &store, TRowStore::Record record)
{
    const std::int64_t value = ValueOf(store, record);
    // The value narrows the search to its run, then the record number finds the place within it:
    // record 3 with value 7 goes into values {5, 7, 7, 9} and records {2, 1, 4, 0} at position 2,
    // between records 1 and 4.
    const auto [first, last] = std::equal_range(m_values.begin(), m_values.end(), value);
    const auto at = std::lower_bound(m_records.begin() + (first - m_values.begin()),
                                     m_records.begin() + (last - m_values.begin()), record);
    m_values.insert(m_values.begin() + (at - m_records.begin()), value);
    m_records.insert(at, record);
}

void TDetailKeyIndex::Remove(TRowStore::Record record)
{
    // Searched by record number alone, since the column's value may have changed after the record
    // was indexed.
    const auto at = std::find(m_records.begin(), m_records.end(), record);
    if (at == m_records.end())
        return;
    m_values.erase(m_values.begin() + (at - m_records.begin()));
    m_records.erase(at);
}

std::vector<TRowStore::Record> TDetailKeyIndex::Range(std::int64_t key) const
{
    if (m_column < 0)
        return {};
    const auto [first, last] = std::equal_range(m_values.begin(), m_values.end(), key);
    return {m_records.begin() + (first - m_values.begin()), m_records.begin() + (last - m_values.begin())};
}

std::int64_t TDetailKeyIndex::ValueOf(const TRowStore &store, TRowStore::Record record) const
{
    if (m_column < 0 || store.IsNull(record, m_column))
        return std::numeric_limits<std::int64_t>::min();
    return store.IntegerValue(record, m_column);
}
