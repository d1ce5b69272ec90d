#pragma once

#include "platform/db/rows/TRecordList.h"
#include "platform/db/rows/TRowStore.h"

#include <memory>
#include <optional>
#include <vector>

// The rows a dataset shows, in order, as record numbers: every live row, or a detail's
// restriction to its master's key. For the rows of a whole dataset it keeps the position of
// every record (made at the first search after rows moved) and whether the rows ascend by the
// key column, so that a row is found by its key with a binary search; a detail's short
// restriction is searched from its start. A view of records 0, 1, 2... in that order (a whole
// table as read) holds no list of them until it stops being one; a list it holds it shares
// with a reader on another thread (Share) until it next changes it.
class TRowView
{
public:
    // Whether RowOf searches from the start instead of keeping positions (a detail's view).
    void SetSearched(bool searched);

    int Size() const { return int(m_size); }
    bool Empty() const { return m_size == 0; }
    TRowStore::Record At(int row) const { return m_identity ? TRowStore::Record(row) : (*m_records)[std::size_t(row)]; }
    std::vector<TRowStore::Record> Records() const;
    // The records in order as they are now, for a reader on another thread.
    TRecordList Share() const;
    // The row of a record, -1 when it is not in the view.
    int RowOf(TRowStore::Record record) const;

    // Takes records; keyColumn: the store column of the key (-1: none), for the key order.
    void Assign(std::vector<TRowStore::Record> records, const TRowStore &store, int keyColumn);
    void Clear();
    // A new row being typed in stands at row; it joins the key order only when posted.
    void Insert(int row, TRowStore::Record record);
    // A new row at the end (read in, or posted by another dataset).
    void Append(TRowStore::Record record, const TRowStore &store, int keyColumn);
    // The new row at record was posted: the rows keep ascending by key when it is the last row
    // and its key is above the one before.
    void Posted(TRowStore::Record record, const TRowStore &store, int keyColumn);
    void Erase(int row);
    void Remove(TRowStore::Record record);

    // The record whose key is key, by binary search; only when the rows ascend by key.
    bool AscendByKey() const { return m_ascendByKey; }
    std::optional<TRowStore::Record> FindByKey(const TRowStore &store, int keyColumn, std::int64_t key) const;

private:
    static constexpr TRowStore::Record NoRow = TRowStore::Record(-1);
    // Whether record's key is above the key of the record before it (there is none: true).
    bool KeyAbove(std::size_t position, const TRowStore &store, int keyColumn) const;
    void ListRecords();
    // The list, copied first when a reader shares it.
    std::vector<TRowStore::Record> &Writable();

    std::size_t m_size = 0;
    bool m_identity = true;                  // record i at row i; m_records unused
    std::shared_ptr<std::vector<TRowStore::Record>> m_records;
    bool m_searched = false;
    bool m_ascendByKey = false;
    mutable std::vector<TRowStore::Record> m_positions;   // record -> row, when not identity
    mutable bool m_positionsValid = false;
};
