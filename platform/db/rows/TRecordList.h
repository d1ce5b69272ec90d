#pragma once

#include "platform/db/rows/TRowStore.h"

#include <cstddef>
#include <memory>
#include <vector>

// Record numbers in an order, handed to a reader on another thread and cheap to make there:
// records 0, 1, 2... only counted, or a list shared with its owner, who copies it before
// changing it. The reader makes the vector.
class TRecordList
{
public:
    TRecordList() = default;
    static TRecordList Counted(std::size_t count);
    explicit TRecordList(std::shared_ptr<const std::vector<TRowStore::Record>> records);

    std::size_t Size() const { return m_records ? m_records->size() : m_count; }
    TRowStore::Record At(std::size_t i) const { return m_records ? (*m_records)[i] : TRowStore::Record(i); }
    std::vector<TRowStore::Record> ToVector() const;

private:
    std::size_t m_count = 0;
    std::shared_ptr<const std::vector<TRowStore::Record>> m_records;
};
