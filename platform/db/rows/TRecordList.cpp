/*
 * Holds an order of record numbers as a shared list or, while that pointer is null, as a count n
 * standing for 0 to n - 1.
 */
#include "platform/db/rows/TRecordList.h"

#include <numeric>

TRecordList TRecordList::Counted(std::size_t count)
{
    TRecordList list;
    list.m_count = count;
    return list;
}

TRecordList::TRecordList(std::shared_ptr<const std::vector<TRowStore::Record>> records)
    : m_records(std::move(records))
{
}

std::vector<TRowStore::Record> TRecordList::ToVector() const
{
    if (m_records)
        return *m_records;
    std::vector<TRowStore::Record> records(m_count);
    std::iota(records.begin(), records.end(), TRowStore::Record(0));
    return records;
}
