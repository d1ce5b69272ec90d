/*
 * Packs rows of integers and texts into large memory blocks and finds them again by record number,
 * the index into m_offsets, whose entry is the row's 32-bit address. Rows come in through Encode
 * or a RowBuilder, and Store copies the finished bytes into the arena; reading goes from RowData
 * to helpers that decode by the column kinds. SetColumns must therefore come before the first row.
 * A snapshot shares the arena but has its own copy of the addresses, so it goes on showing the
 * rows as they were when it was taken.
 */
#include "TRowStore.h"

#include <cstring>
#include <new>

namespace {
// Rows are addressed by 32 bits: the block's number in the upper 12, the offset in the lower 20.
constexpr int OffsetBits = 20;
constexpr std::size_t BlockSize = std::size_t(1) << OffsetBits;
// With 20 bits of offset a block is 1,048,576 bytes, and the 12 bits left number 4,096 of them, so
// a store addresses at most 4 GiB.
constexpr std::size_t MaxBlocks = std::size_t(1) << (32 - OffsetBits);

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC, 0x02.
void PutVarint(std::string &out, std::uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

std::uint32_t GetVarint(const char *&p)
{
    std::uint32_t value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= std::uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
        shift += 7;
    }
}

void PutInt32(std::string &out, std::int32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

// Reading one encoded row, the same for the store and its snapshots.
bool RowIsNull(const char *row, int column)
{
    return row[column / 8] & (1 << (column % 8));
}

// Text has no fixed width, so the values before the column are stepped over one by one; a NULL
// takes no bytes here. With a one-byte bitmap, then an integer and a NULL, column 2 starts at 1 +
// 4 = 5. The column itself must not be NULL, or the pointer lands on the next value.
const char *ColumnData(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, int column)
{
    const char *p = row + bitmapBytes;
    for (int c = 0; c < column; ++c) {
        if (RowIsNull(row, c))
            continue;
        if (kinds[c] == TRowStore::ColumnKind::Integer) {
            p += 4;
        } else {
            const std::uint32_t length = GetVarint(p);
            p += length;
        }
    }
    return p;
}

// The view points into the arena, without a copy. An empty one may mean NULL as well as empty
// text; IsNull tells them apart.
std::string_view RowText(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, int column)
{
    if (RowIsNull(row, column) || kinds[column] == TRowStore::ColumnKind::Integer)
        return {};
    const char *p = ColumnData(row, kinds, bitmapBytes, column);
    const std::uint32_t length = GetVarint(p);
    return {p, length};
}

std::int32_t RowInteger(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, int column)
{
    if (RowIsNull(row, column) || kinds[column] != TRowStore::ColumnKind::Integer)
        return 0;
    std::int32_t value;
    // Values follow one another unaligned, so the four bytes are copied out and not read through
    // an integer pointer.
    std::memcpy(&value, ColumnData(row, kinds, bitmapBytes, column), 4);
    return value;
}
} // namespace

// The blocks rows are written into; a block is never written again once a row is in it, except
// after that row's end. Oversized rows take a block of several block sizes, whose following
// numbers stay empty.
struct TRowStore::Arena
{
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t used = BlockSize;   // in the last block; full when there is none
};

TRowStore::TRowStore() = default;
TRowStore::~TRowStore() = default;
TRowStore::TRowStore(TRowStore &&) noexcept = default;
TRowStore &TRowStore::operator=(TRowStore &&) noexcept = default;

void TRowStore::SetColumns(const QVector<ColumnKind> &kinds)
{
    // Rows encoded under the old kinds could not be decoded under the new ones.
    Clear();
    m_kinds = kinds;
    m_bitmapBytes = int((kinds.size() + 7) / 8);
}

void TRowStore::Clear()
{
    // Frees the blocks unless a snapshot still shares the arena; record numbers start again at 0.
    m_arena.reset();
    m_offsets.clear();
    m_offsets.shrink_to_fit();
}

void TRowStore::Reserve(std::size_t records)
{
    m_offsets.reserve(records);
}

void TRowStore::Squeeze()
{
    m_offsets.shrink_to_fit();
}

std::size_t TRowStore::MemoryBytes() const
{
    std::size_t bytes = m_offsets.capacity() * sizeof(std::uint32_t);
    if (m_arena) {
        for (const auto &block : m_arena->blocks)
            bytes += block ? BlockSize : 0;
    }
    return bytes;
}

// Missing values at the end become NULL and surplus ones are ignored. For kinds Integer, Text,
// Text the values 1, NULL, "ab" give a bitmap byte of 2, four bytes for the integer, then a length
// of 2 and two letters: 8 bytes.
void TRowStore::Encode(const QVector<ColumnKind> &kinds, const QVariantList &values, std::string &out)
{
    const int bitmapBytes = int((kinds.size() + 7) / 8);
    out.assign(std::size_t(bitmapBytes), '\0');
    for (int c = 0; c < kinds.size(); ++c) {
        const QVariant v = c < values.size() ? values[c] : QVariant();
        if (v.isNull()) {
            out[std::size_t(c / 8)] |= char(1 << (c % 8));
            continue;
        }
        if (kinds[c] == ColumnKind::Integer) {
            PutInt32(out, std::int32_t(v.toLongLong()));
        } else {
            const QByteArray utf8 = v.toString().toUtf8();
            PutVarint(out, std::uint32_t(utf8.size()));
            out.append(utf8.constData(), std::size_t(utf8.size()));
        }
    }
}

std::uint32_t TRowStore::Store(const std::string &bytes)
{
    if (!m_arena)
        m_arena = std::make_shared<Arena>();
    Arena &arena = *m_arena;
    const std::size_t size = bytes.size();
    // A row is not split between blocks: if 6 bytes are left and it needs 10, a new block is begun
    // and the 6 stay unused.
    if (arena.used + size > BlockSize) {
        // Rounds up to whole blocks: 2,500,000 bytes take 3.
        const std::size_t span = size > BlockSize ? (size + BlockSize - 1) / BlockSize : 1;
        if (arena.blocks.size() + span > MaxBlocks)
            throw std::bad_alloc();
        arena.blocks.push_back(std::make_unique<char[]>(span * BlockSize));
        for (std::size_t i = 1; i < span; ++i)
            arena.blocks.emplace_back();
        arena.used = span > 1 ? BlockSize : 0;   // nothing follows an oversized row in its block
        if (span > 1) {
            std::memcpy(arena.blocks[arena.blocks.size() - span].get(), bytes.data(), size);
            return std::uint32_t((arena.blocks.size() - span) << OffsetBits);
        }
    }
    const std::size_t index = arena.blocks.size() - 1;
    std::memcpy(arena.blocks.back().get() + arena.used, bytes.data(), size);
    // Block 2, offset 5 gives 2 * 1,048,576 + 5 = 2,097,157, which RowData splits again.
    const std::uint32_t at = std::uint32_t(index << OffsetBits | arena.used);
    arena.used += size;
    return at;
}

TRowStore::Record TRowStore::Append(const QVariantList &values)
{
    std::string bytes;
    Encode(m_kinds, values, bytes);
    m_offsets.push_back(Store(bytes));
    return Record(m_offsets.size() - 1);
}

void TRowStore::Replace(Record record, const QVariantList &values)
{
    std::string bytes;
    Encode(m_kinds, values, bytes);
    // The new bytes go to a new place and the address is switched to them, so snapshots keep the
    // old values; the old bytes stay until the arena is freed.
    m_offsets[record] = Store(bytes);
}

const char *TRowStore::RowData(Record record) const
{
    const std::uint32_t at = m_offsets[record];
    return m_arena->blocks[at >> OffsetBits].get() + (at & (BlockSize - 1));
}

bool TRowStore::IsNull(Record record, int column) const
{
    return RowIsNull(RowData(record), column);
}

std::string_view TRowStore::TextBytes(Record record, int column) const
{
    return RowText(RowData(record), m_kinds, m_bitmapBytes, column);
}

std::int32_t TRowStore::IntegerValue(Record record, int column) const
{
    return RowInteger(RowData(record), m_kinds, m_bitmapBytes, column);
}

QVariant TRowStore::Value(Record record, int column) const
{
    if (IsNull(record, column))
        return m_kinds[column] == ColumnKind::Integer ? QVariant(QMetaType::fromType<int>()) : QVariant(QMetaType::fromType<QString>());
    if (m_kinds[column] == ColumnKind::Integer)
        return QVariant(int(IntegerValue(record, column)));
    const std::string_view bytes = TextBytes(record, column);
    return QVariant(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
}

QVariantList TRowStore::Values(Record record) const
{
    QVariantList values;
    values.reserve(m_kinds.size());
    for (int c = 0; c < m_kinds.size(); ++c)
        values.append(Value(record, c));
    return values;
}

TRowStore::Snapshot TRowStore::TakeSnapshot() const
{
    Snapshot snapshot;
    snapshot.m_arena = m_arena;
    if (m_arena) {
        // The block pointers are copied because the arena's vector may move its elements when the
        // store adds a block; the blocks themselves stay put, and the shared arena keeps them
        // alive.
        snapshot.m_blocks.reserve(m_arena->blocks.size());
        for (const auto &block : m_arena->blocks)
            snapshot.m_blocks.push_back(block.get());
    }
    snapshot.m_offsets = m_offsets;
    snapshot.m_kinds = m_kinds;
    snapshot.m_bitmapBytes = m_bitmapBytes;
    return snapshot;
}

const char *TRowStore::Snapshot::RowData(Record record) const
{
    // Records added after the snapshot was taken have no entry here and must not be asked for.
    const std::uint32_t at = m_offsets[record];
    return m_blocks[at >> OffsetBits] + (at & (BlockSize - 1));
}

bool TRowStore::Snapshot::IsNull(Record record, int column) const
{
    return RowIsNull(RowData(record), column);
}

std::string_view TRowStore::Snapshot::TextBytes(Record record, int column) const
{
    return RowText(RowData(record), m_kinds, m_bitmapBytes, column);
}

std::int32_t TRowStore::Snapshot::IntegerValue(Record record, int column) const
{
    return RowInteger(RowData(record), m_kinds, m_bitmapBytes, column);
}

// Takes the bitmap size from the store, so the columns must be set beforehand. Values are then
// added in column order and by the kind of their column, since reading goes by the kinds alone.
TRowStore::RowBuilder::RowBuilder(TRowStore &store)
    : m_store(store)
{
    m_bytes.assign(std::size_t(store.m_bitmapBytes), '\0');
}

void TRowStore::RowBuilder::AddNull()
{
    m_bytes[std::size_t(m_column / 8)] |= char(1 << (m_column % 8));
    ++m_column;
}

void TRowStore::RowBuilder::AddInteger(std::int32_t value)
{
    PutInt32(m_bytes, value);
    ++m_column;
}

void TRowStore::RowBuilder::AddText(std::string_view utf8)
{
    PutVarint(m_bytes, std::uint32_t(utf8.size()));
    m_bytes.append(utf8.data(), utf8.size());
    ++m_column;
}

TRowStore::Record TRowStore::RowBuilder::Finish()
{
    // Columns not added become NULL, and the builder is then emptied for the next row.
    while (m_column < m_store.ColumnCount())
        AddNull();
    m_store.m_offsets.push_back(m_store.Store(m_bytes));
    m_bytes.assign(std::size_t(m_store.m_bitmapBytes), '\0');
    m_column = 0;
    return Record(m_store.m_offsets.size() - 1);
}
