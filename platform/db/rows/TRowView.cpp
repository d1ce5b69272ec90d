/*
 * Keeps an ordered list of record numbers in one of two forms: a bare count while row i holds
 * record i, or an explicit list once an insert or erase breaks that pattern. Changes switch to the
 * list before touching the count, and anything that moves rows drops the record-to-row table,
 * which the next RowOf rebuilds. Only Assign can turn the key order on; later additions can keep
 * it or lose it, and FindByKey relies on it.
 */
#include "platform/db/rows/TRowView.h"

#include "platform/db/core/TCopyOnWrite.h"

#include <algorithm>
#include <numeric>

void TRowView::SetSearched(bool searched)
{
    m_searched = searched;
    m_positionsValid = false;
}

std::vector<TRowStore::Record> TRowView::Records() const
{
    return Share().ToVector();
}

TRecordList TRowView::Share() const
{
    return m_identity ? TRecordList::Counted(m_size) : TRecordList(m_records);
}

std::vector<TRowStore::Record> &TRowView::Writable()
{
    return WritableCopy(m_records);
}

int TRowView::RowOf(TRowStore::Record record) const
{
    if (m_identity)
        return record < m_size ? int(record) : -1;
    const std::vector<TRowStore::Record> &records = *m_records;
    if (m_searched) {
        const auto it = std::find(records.begin(), records.end(), record);
        return it == records.end() ? -1 : int(it - records.begin());
    }
    // The table is indexed by record number, so its size follows the largest record, not the row
    // count: records {4, 1} give five entries, with 4 at row 0, 1 at row 1 and NoRow elsewhere.
    if (!m_positionsValid) {
        const auto largest = std::max_element(records.begin(), records.end());
        m_positions.assign(largest == records.end() ? 0 : std::size_t(*largest) + 1, NoRow);
        for (std::size_t i = 0; i < records.size(); ++i)
            m_positions[records[i]] = TRowStore::Record(i);
        m_positionsValid = true;
    }
    if (record < m_positions.size() && m_positions[record] != NoRow)
        return int(m_positions[record]);
    return -1;
}

// A NULL key is never above, even in the first row, because IntegerValue would read it as 0. Equal
// keys fail too, so an ascending view has no duplicates.
bool TRowView::KeyAbove(std::size_t position, const TRowStore &store, int keyColumn) const
{
    const TRowStore::Record record = At(int(position));
    if (store.IsNull(record, keyColumn))
        return false;
    return position == 0 || store.IntegerValue(At(int(position) - 1), keyColumn) < store.IntegerValue(record, keyColumn);
}

void TRowView::Assign(std::vector<TRowStore::Record> records, const TRowStore &store, int keyColumn)
{
    Clear();
    m_size = records.size();
    for (std::size_t i = 0; i < records.size() && m_identity; ++i)
        m_identity = records[i] == TRowStore::Record(i);
    if (!m_identity)
        m_records = std::make_shared<std::vector<TRowStore::Record>>(std::move(records));
    m_ascendByKey = keyColumn >= 0;
    // Reads rows through At, so the size and the list must be in place by now.
    for (std::size_t i = 0; i < m_size && m_ascendByKey; ++i)
        m_ascendByKey = KeyAbove(i, store, keyColumn);
}

void TRowView::Clear()
{
    m_size = 0;
    m_identity = true;
    m_records.reset();
    std::vector<TRowStore::Record>().swap(m_positions);
    m_positionsValid = false;
    m_ascendByKey = false;
}

void TRowView::ListRecords()
{
    m_records = std::make_shared<std::vector<TRowStore::Record>>(m_size);
    std::iota(m_records->begin(), m_records->end(), TRowStore::Record(0));
    m_identity = false;
    m_positionsValid = false;
}

void TRowView::Insert(int row, TRowStore::Record record)
{
    // With three rows, record 3 at row 3 keeps the bare count; record 5, or row 1, needs the list.
    // It is made before the size grows, so that it holds just the old rows.
    if (m_identity && (std::size_t(row) != m_size || record != TRowStore::Record(m_size)))
        ListRecords();
    ++m_size;
    if (m_identity)
        return;
    std::vector<TRowStore::Record> &records = Writable();
    records.insert(records.begin() + row, record);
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
    m_ascendByKey = m_ascendByKey && KeyAbove(m_size - 1, store, keyColumn);
}

void TRowView::Posted(TRowStore::Record record, const TRowStore &store, int keyColumn)
{
    m_ascendByKey = m_ascendByKey && m_size > 0 && At(Size() - 1) == record && KeyAbove(m_size - 1, store, keyColumn);
}

// Taking a row out cannot disturb an ascending order, so the key flag stays.
void TRowView::Erase(int row)
{
    if (m_identity && std::size_t(row) + 1 != m_size)
        ListRecords();
    --m_size;
    if (!m_identity) {
        std::vector<TRowStore::Record> &records = Writable();
        records.erase(records.begin() + row);
    }
    m_positionsValid = false;
}

void TRowView::Remove(TRowStore::Record record)
{
    // Scans the list rather than calling RowOf, which might build a table that the erase discards
    // at once. A missing record gives Size() here, or -1 from RowOf, and both fail the range
    // check.
    const int row = m_identity ? RowOf(record) : int(std::find(m_records->begin(), m_records->end(), record) - m_records->begin());
    if (row >= 0 && row < Size())
        Erase(row);
    m_positionsValid = false;
}

// Narrows to the first row whose key is not below the one sought. For 30 in 10, 20, 30, 40: row 2
// is not below, count becomes 2; row 1 is below, first becomes 2, count 0; row 2 matches.
std::optional<TRowStore::Record> TRowView::FindByKey(const TRowStore &store, int keyColumn, std::int64_t key) const
{
    const auto keyOf = [&](TRowStore::Record record) { return store.IntegerValue(record, keyColumn); };
    std::size_t first = 0;
    std::size_t count = m_size;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (keyOf(At(int(first + half))) < key) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first < m_size && keyOf(At(int(first))) == key)
        return At(int(first));
    return std::nullopt;
}
