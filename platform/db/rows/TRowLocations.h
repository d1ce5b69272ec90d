#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where each record's row is in a row store, by record number. Held in chunks that a copy
// shares until either side writes into one: a copy costs a pointer per chunk (a few hundred for
// a million records) and a write to a shared chunk copies that chunk only. A copy may be read
// and dropped on another thread while the original goes on being written.
class TRowLocations
{
public:
    std::size_t Size() const { return m_size; }
    std::uint32_t operator[](std::size_t record) const { return m_chunks[record >> ChunkBits]->at[record & ChunkMask]; }

    void PushBack(std::uint32_t location);
    void Set(std::size_t record, std::uint32_t location);
    void Clear();
    void Reserve(std::size_t records);
    // Gives back what Reserve took beyond the chunks in use.
    void Squeeze();
    std::size_t MemoryBytes() const;

private:
    static constexpr int ChunkBits = 12;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;
    static constexpr std::size_t ChunkMask = ChunkSize - 1;
    struct Chunk
    {
        std::uint32_t at[ChunkSize];
    };

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    std::size_t m_size = 0;
};
