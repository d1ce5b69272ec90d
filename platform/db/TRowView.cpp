/*
 * Keeps the order in which a store's records are shown and finds a record's row, or a key's
 * record, in it. RowOf builds a table from record to row when it is needed, and edits either patch
 * that table or mark it stale. Alongside, a flag tracks whether the keys strictly rise, which
 * FindByKey needs for its binary search but does not check itself.
 */
#include "TRowView.h"

#include <algorithm>

// A searched view scans its records in RowOf and builds no table.
void TRowView::SetSearched(bool searched)
{
    m_searched = searched;
    m_positionsValid = false;
}

int TRowView::RowOf(TRowStore::Record record) const
{
    if (m_searched) {
        const auto it = std::find(m_records.begin(), m_records.end(), record);
        return it == m_records.end() ? -1 : int(it - m_records.begin());
    }
    if (!m_positionsValid) {
        const auto largest = std::max_element(m_records.begin(), m_records.end());
        // Sized by the largest record number, since there may be gaps: records 4, 0, 2 give five
        // entries, 1, none, 2, none, 0.
        m_positions.assign(largest == m_records.end() ? 0 : std::size_t(*largest) + 1, NoRow);
        for (std::size_t i = 0; i < m_records.size(); ++i)
            m_positions[m_records[i]] = TRowStore::Record(i);
        m_positionsValid = true;
    }
    if (record < m_positions.size() && m_positions[record] != NoRow)
        return int(m_positions[record]);
    return -1;
}

// Tests one row against the one before it, so it proves the order only if the earlier rows have
// passed. A NULL or repeated key fails.
bool TRowView::KeyAbove(std::size_t position, const TRowStore &store, int keyColumn) const
{
    const TRowStore::Record record = m_records[position];
    if (store.IsNull(record, keyColumn))
        return false;
    return position == 0 || store.IntegerValue(m_records[position - 1], keyColumn) < store.IntegerValue(record, keyColumn);
}

void TRowView::Assign(std::vector<TRowStore::Record> records, const TRowStore &store, int keyColumn)
{
    m_records = std::move(records);
    m_positionsValid = false;
    m_ascendByKey = keyColumn >= 0;
    for (std::size_t i = 0; i < m_records.size() && m_ascendByKey; ++i)
        m_ascendByKey = KeyAbove(i, store, keyColumn);
}

void TRowView::Clear()
{
    m_records.clear();
    m_positionsValid = false;
    // Stays false through later Appends, until Assign tests the rows afresh.
    m_ascendByKey = false;
}

void TRowView::Insert(int row, TRowStore::Record record)
{
    m_records.insert(m_records.begin() + row, record);
    if (row != Size() - 1) {
        m_positionsValid = false;   // the rows after it moved
    } else if (m_positionsValid) {
        if (m_positions.size() <= record)
            m_positions.resize(std::size_t(record) + 1, NoRow);
        m_positions[record] = TRowStore::Record(row);
    }
}

void TRowView::Append(TRowStore::Record record, const TRowStore &store, int keyColumn)
{
    Insert(Size(), record);
    m_ascendByKey = m_ascendByKey && KeyAbove(m_records.size() - 1, store, keyColumn);
}

void TRowView::Posted(TRowStore::Record record, const TRowStore &store, int keyColumn)
{
    // The flag can survive a post only for the last row; posting another row clears it, whatever
    // its key.
    m_ascendByKey = m_ascendByKey && !m_records.empty() && m_records.back() == record
        && KeyAbove(m_records.size() - 1, store, keyColumn);
}

void TRowView::Erase(int row)
{
    m_records.erase(m_records.begin() + row);
    // Taking a row out cannot break a rising order, so the key flag stays as it is.
    m_positionsValid = false;
}

void TRowView::Remove(TRowStore::Record record)
{
    const auto at = std::find(m_records.begin(), m_records.end(), record);
    if (at != m_records.end())
        m_records.erase(at);
    m_positionsValid = false;
}

std::optional<TRowStore::Record> TRowView::FindByKey(const TRowStore &store, int keyColumn, std::int64_t key) const
{
    const auto keyOf = [&](TRowStore::Record record) { return store.IntegerValue(record, keyColumn); };
    // With keys 2, 5, 9, looking for 6 stops at 9, which differs, and yields nothing.
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), key,
                                     [&](TRowStore::Record record, std::int64_t wanted) { return keyOf(record) < wanted; });
    if (at != m_records.end() && keyOf(*at) == key)
        return *at;
    return std::nullopt;
}
