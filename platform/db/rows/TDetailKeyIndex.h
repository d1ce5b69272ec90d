#pragma once

#include "platform/db/rows/TRecordList.h"
#include "platform/db/rows/TRowStore.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The key index of a detail dataset: its records sorted by one integer column (the field that
// holds the master's key), with the column's value beside each, so that the rows of one master
// key are found by binary search. NULL sorts as the least value; equal values keep record order.
// Held compactly: no values while they are the keys k, k + 1, k + 2... in order, else as 32 bits
// above the least one while they span less than 2^32; no list of records while the index holds
// records 0, 1, 2... in that order (a table read in key order).
class TDetailKeyIndex
{
public:
    // Indexes records by column (-1: no index column, every record under NULL).
    void Build(const TRowStore &store, const std::vector<TRowStore::Record> &records, int column);
    void Clear();
    int Column() const { return m_column; }
    std::size_t Size() const { return m_size; }

    void Insert(const TRowStore &store, TRowStore::Record record);
    // Found by the record's value in the store (binary search), or, where the store's value is no
    // longer the indexed one, by going through the index.
    void Remove(const TRowStore &store, TRowStore::Record record);

    // Every indexed record, in index order.
    std::vector<TRowStore::Record> Records() const;
    // The same, for a reader on another thread to list.
    TRecordList Share() const;
    // The records whose column holds key, in index order; none without an index column.
    std::vector<TRowStore::Record> Range(std::int64_t key) const;

private:
    static constexpr std::int64_t NullValue = std::numeric_limits<std::int64_t>::min();

    std::int64_t ValueOf(const TRowStore &store, TRowStore::Record record) const;
    TRowStore::Record RecordAt(std::size_t position) const;
    std::int64_t ValueAt(std::size_t position) const;
    // The first position whose value is not below value (Upper: above value).
    std::size_t LowerBound(std::int64_t value) const;
    std::size_t UpperBound(std::int64_t value) const;
    // Where record stands, or would, among the records of value (they ascend by record).
    std::size_t RecordBound(std::int64_t value, TRowStore::Record record) const;
    // The position of record among those of value, or Size() when it is not there.
    std::size_t PositionOf(std::int64_t value, TRowStore::Record record) const;
    bool FitsNarrow(std::int64_t value) const;
    void UseValues(const std::vector<std::int64_t> &values);
    void Widen();
    void InsertAt(std::size_t position, std::int64_t value, TRowStore::Record record);
    void EraseAt(std::size_t position);
    void ListRecords();
    void ListValues();

    int m_column = -1;
    std::size_t m_size = 0;
    bool m_identity = true;                   // record i at position i; m_records unused
    std::vector<TRowStore::Record> m_records;
    bool m_dense = false;                     // value at position i: m_base + i; no values held
    bool m_wide = false;
    std::int64_t m_base = 0;                  // narrow: value - m_base + 1, 0 for NULL
    std::vector<std::uint32_t> m_narrow;
    std::vector<std::int64_t> m_wideValues;
};
