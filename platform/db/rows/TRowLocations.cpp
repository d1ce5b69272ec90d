/*
 * Keeps 32-bit row locations in chunks of 4096 shared between copies, passing each write through
 * WritableCopy.
 */
#include "platform/db/rows/TRowLocations.h"

#include "platform/db/core/TCopyOnWrite.h"

void TRowLocations::PushBack(std::uint32_t location)
{
    const std::size_t offset = m_size & ChunkMask;
    // Offset 0 means the last chunk is full or there is none: location 4096 opens the second.
    if (offset == 0)
        m_chunks.push_back(std::make_shared_for_overwrite<Chunk>());
    WritableCopy(m_chunks.back()).at[offset] = location;
    ++m_size;
}

void TRowLocations::Set(std::size_t record, std::uint32_t location)
{
    WritableCopy(m_chunks[record >> ChunkBits]).at[record & ChunkMask] = location;
}

void TRowLocations::Clear()
{
    std::vector<std::shared_ptr<Chunk>>().swap(m_chunks);
    m_size = 0;
}

void TRowLocations::Reserve(std::size_t records)
{
    // Only pointers are reserved, rounded up: 4097 records take two.
    m_chunks.reserve((records + ChunkMask) >> ChunkBits);
}

void TRowLocations::Squeeze()
{
    m_chunks.shrink_to_fit();
}

std::size_t TRowLocations::MemoryBytes() const
{
    return m_chunks.capacity() * sizeof(std::shared_ptr<Chunk>) + m_chunks.size() * sizeof(Chunk);
}
