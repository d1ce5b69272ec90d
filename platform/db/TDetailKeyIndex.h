#pragma once

#include "TRowStore.h"

#include <cstdint>
#include <vector>

// The key index of a detail dataset: its records sorted by one integer column (the field that
// holds the master's key), with the column's value beside each, so that the rows of one master
// key are found by binary search. NULL sorts as the least value; equal values keep record order.
class TDetailKeyIndex
{
public:
    // Indexes records by column (-1: no index column, every record under NULL).
    void Build(const TRowStore &store, const std::vector<TRowStore::Record> &records, int column);
    void Clear();
    int Column() const { return m_column; }

    void Insert(const TRowStore &store, TRowStore::Record record);
    void Remove(TRowStore::Record record);

    // Every indexed record, in index order.
    const std::vector<TRowStore::Record> &Records() const { return m_records; }
    // The records whose column holds key, in index order; none without an index column.
    std::vector<TRowStore::Record> Range(std::int64_t key) const;

private:
    std::int64_t ValueOf(const TRowStore &store, TRowStore::Record record) const;

    int m_column = -1;
    std::vector<TRowStore::Record> m_records;
    std::vector<std::int64_t> m_values;   // the column's value of each of m_records
};
