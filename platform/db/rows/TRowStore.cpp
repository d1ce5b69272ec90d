/*
 * Encodes rows as compact bytes, appends them to large memory blocks and keeps a 32-bit location
 * per record. Encode or a RowBuilder turns values into a byte string, noting in the pending list
 * the texts to hold once; StoreRow copies the bytes into the arena and then registers those texts.
 * Readers go from record to location to bytes and decode there. Replacing a row only redirects its
 * location, so snapshots can go on reading the old bytes. SetColumns comes before any row, and one
 * row must be stored before the next is begun, because the pending list is shared.
 */
#include "platform/db/rows/TRowStore.h"

#include "platform/db/rows/TRowEncoding.h"

#include <QByteArray>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {
// Rows are addressed by 32 bits: the block's number in the upper 12, the offset in the lower 20.
constexpr int OffsetBits = 20;
// With 2^20 bytes to a block and at most 4096 blocks, a store can address 4 GiB.
constexpr std::size_t BlockSize = std::size_t(1) << OffsetBits;
constexpr std::size_t MaxBlocks = std::size_t(1) << (32 - OffsetBits);
} // namespace

using namespace TRowEncoding;

namespace {

// A block is pages of its own, given back to the system once freed: from the allocator, a block
// written on another thread (a table read in pieces) stays in that thread's arena when freed.
struct Unmap
{
    // The length munmap needs; TrimLastBlock lowers it when it gives back the end of a block, so
    // those pages are not unmapped twice.
    std::size_t bytes = 0;
    void operator()(char *block) const { munmap(block, bytes); }
};
using Block = std::unique_ptr<char[], Unmap>;

Block NewBlock(std::size_t bytes)
{
    void *pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return Block(static_cast<char *>(pages), Unmap{bytes});
}

} // namespace

// The blocks rows are written into; a block is never written again once a row is in it, except
// after that row's end. Oversized rows take a block of several block sizes, whose following
// numbers stay empty.
struct TRowStore::Arena
{
    std::vector<Block> blocks;
    std::size_t used = BlockSize;   // in the last block; full when there is none
    std::size_t givenBack = 0;      // the unused ends of blocks trimmed
};

// What decides which texts are held once, while rows are written. A column learns from its
// first texts whether they repeat; one that mostly does not stops looking.
struct TRowStore::TextSharing
{
    static constexpr std::size_t ShortestShared = 3;   // bytes; a shorter text is no dearer inline
    static constexpr std::size_t LearningTexts = 4096;
    static constexpr std::size_t MostShared = 16384;   // texts held once per column
    // Borrowed: the numbers of another store's texts, looked up and never added to.
    enum class Mode { Learning, On, Off, Borrowed };
    struct Column
    {
        Mode mode = Mode::Learning;
        std::size_t seen = 0;
        // The keys are views of bytes in stored rows, not copies, so a text can be entered only
        // once its row is in a block.
        std::unordered_map<std::string_view, std::uint32_t> numbers;   // into the store's arena
    };
    std::vector<Column> columns;
    // Texts of the row being written to hold once it is stored: column, offset of the cell.
    std::vector<std::pair<int, std::size_t>> pending;
};

TRowStore::TRowStore() = default;
TRowStore::~TRowStore() = default;
TRowStore::TRowStore(TRowStore &&) noexcept = default;
TRowStore &TRowStore::operator=(TRowStore &&) noexcept = default;

void TRowStore::SetColumns(const QVector<ColumnKind> &kinds)
{
    m_kinds = kinds;
    // One bit per column, rounded up to bytes: 9 columns take 2.
    m_bitmapBytes = int((kinds.size() + 7) / 8);
    Clear();
}

void TRowStore::Clear()
{
    // The arena is let go rather than emptied, since a snapshot may still hold it. The shared
    // texts point into it and are dropped along with it.
    m_arena.reset();
    m_offsets.Clear();
    m_shared.assign(std::size_t(m_kinds.size()), {});
    m_sharing = std::make_unique<TextSharing>();
    m_sharing->columns.resize(std::size_t(m_kinds.size()));
}

void TRowStore::Reserve(std::size_t records)
{
    m_offsets.Reserve(records);
}

void TRowStore::Squeeze()
{
    m_offsets.Squeeze();
}

std::size_t TRowStore::MemoryBytes() const
{
    std::size_t bytes = m_offsets.MemoryBytes();
    for (const auto &texts : m_shared)
        bytes += texts.capacity() * sizeof(const char *);
    if (m_arena) {
        for (const auto &block : m_arena->blocks)
            bytes += block ? BlockSize : 0;
        bytes -= m_arena->givenBack;
    }
    return bytes;
}

void TRowStore::ReadCells(Record record, std::vector<Cell> &cells) const
{
    RowCells(RowData(record), m_kinds, m_bitmapBytes, m_shared, cells);
}

// Makes text numbers written here mean the same as in first, so that the rows can be joined to it
// later. Call it before any row is written, since it replaces the lists that stored numbers refer
// to. The pointers lead into the arena of first, which must live as long as they are read.
void TRowStore::ShareTextsOf(const TRowStore &first)
{
    m_shared = first.m_shared;
    for (std::size_t c = 0; c < m_sharing->columns.size() && c < first.m_sharing->columns.size(); ++c) {
        const TextSharing::Column &theirs = first.m_sharing->columns[c];
        TextSharing::Column &mine = m_sharing->columns[c];
        // A borrowing column adds no texts, because two stores adding on their own would give one
        // number to different texts. Numbers already borrowed stay right while first adds more, as
        // it only appends.
        mine.mode = theirs.mode == TextSharing::Mode::Off ? TextSharing::Mode::Off : TextSharing::Mode::Borrowed;
        mine.numbers = theirs.numbers;
    }
}

// Takes over the blocks of piece without copying a row; its records follow this store's in their
// order. Both need the same columns, and text numbers in piece are read from this store's lists
// from now on, so it must have borrowed them through ShareTextsOf.
void TRowStore::Join(TRowStore &&piece)
{
    if (!piece.m_arena)
        return;
    if (!m_arena)
        m_arena = std::make_shared<Arena>();
    // The blocks of piece go after the current last one, which therefore gets no more rows.
    TrimLastBlock();
    Arena &arena = *m_arena;
    Arena &theirs = *piece.m_arena;
    if (arena.blocks.size() + theirs.blocks.size() > MaxBlocks)
        throw std::bad_alloc();
    // With 3 blocks here, a row at block 0, offset 40 of piece moves to block 3, offset 40. The
    // low 20 bits of base are zero, so offsets are unaffected.
    const std::uint32_t base = std::uint32_t(arena.blocks.size() << OffsetBits);
    for (Block &block : theirs.blocks)
        arena.blocks.push_back(std::move(block));
    // Writing goes on in the last block of piece, where its own rows ended.
    arena.used = theirs.used;
    arena.givenBack += theirs.givenBack;
    m_offsets.Reserve(m_offsets.Size() + piece.m_offsets.Size());
    for (std::size_t record = 0; record < piece.m_offsets.Size(); ++record)
        m_offsets.PushBack(base + piece.m_offsets[record]);
    piece.Clear();
}

// The pages of the last block that no row takes are given back; no more rows go into it.
void TRowStore::TrimLastBlock()
{
    if (!m_arena || m_arena->blocks.empty() || m_arena->used >= BlockSize)
        return;
    Arena &arena = *m_arena;
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    // Only whole pages can be unmapped: with pages of 4096 bytes, 5000 used bytes keep 8192.
    const std::size_t kept = (arena.used + page - 1) / page * page;
    Unmap &unmap = arena.blocks.back().get_deleter();
    // If munmap fails, the length stays as it was and the whole block is unmapped when it is
    // freed.
    if (kept < unmap.bytes && munmap(arena.blocks.back().get() + kept, unmap.bytes - kept) == 0) {
        arena.givenBack += unmap.bytes - kept;
        unmap.bytes = kept;
    }
    // Marked full even when no page was given back, so Store never writes into an end that is
    // gone.
    arena.used = BlockSize;
}

void TRowStore::Encode(const QVariantList &values, std::string &out)
{
    // Entries left by a row that was encoded but not stored hold offsets that mean nothing in this
    // one.
    if (m_sharing)
        m_sharing->pending.clear();
    out.assign(std::size_t(m_bitmapBytes), '\0');
    for (int c = 0; c < m_kinds.size(); ++c) {
        // A list shorter than the columns is filled up with NULLs; surplus values are ignored.
        const QVariant v = c < values.size() ? values[c] : QVariant();
        if (v.isNull()) {
            // A NULL takes its bit and no cell: column 10 is bit 2 of byte 1.
            out[std::size_t(c / 8)] |= char(1 << (c % 8));
            continue;
        }
        PutValue(c, v, out);
    }
}

// The value must not be null: NULL is recorded in the bitmap, which the callers set.
void TRowStore::PutValue(int column, const QVariant &value, std::string &out)
{
    if (m_kinds[column] == ColumnKind::Integer) {
        PutIntegerColumnValue(out, value);
    } else {
        const QByteArray utf8 = value.toString().toUtf8();
        PutText(column, std::string_view(utf8.constData(), std::size_t(utf8.size())), out);
    }
}

// Writes the number of a text already held, or else the text itself. A text written out may be
// queued in pending, so that its copy in the stored row becomes the one later rows refer to.
void TRowStore::PutText(int column, std::string_view utf8, std::string &out)
{
    TextSharing::Column *sharing = nullptr;
    if (m_sharing && utf8.size() >= TextSharing::ShortestShared && std::size_t(column) < m_sharing->columns.size())
        sharing = &m_sharing->columns[std::size_t(column)];
    if (sharing && sharing->mode != TextSharing::Mode::Off) {
        const auto held = sharing->numbers.find(utf8);
        if (held != sharing->numbers.end()) {
            PutVarint(out, 0);
            PutVarint(out, held->second);
            return;
        }
        if (sharing->mode != TextSharing::Mode::Borrowed) {
            if (++sharing->seen == TextSharing::LearningTexts) {
                const bool repeats = sharing->numbers.size() < TextSharing::LearningTexts * 3 / 4;
                sharing->mode = repeats ? TextSharing::Mode::On : TextSharing::Mode::Off;
                if (!repeats)
                    std::unordered_map<std::string_view, std::uint32_t>().swap(sharing->numbers);
            }
            if (sharing->mode != TextSharing::Mode::Off && sharing->numbers.size() < TextSharing::MostShared)
                m_sharing->pending.emplace_back(column, out.size());
        }
    }
    // The length is written plus 1, so an empty text starts with 1 and 0 is left to mark a number.
    PutVarint(out, std::uint64_t(utf8.size()) + 1);
    out.append(utf8.data(), utf8.size());
}

std::uint32_t TRowStore::StoreRow(const std::string &bytes)
{
    const std::uint32_t location = Store(bytes);
    if (m_sharing && !m_sharing->pending.empty()) {
        // The same offsets now apply to the copy in the block, whose address does not change.
        const char *row = At(location);
        for (const auto &[column, offset] : m_sharing->pending) {
            std::vector<const char *> &texts = m_shared[std::size_t(column)];
            const char *cell = row + offset;
            // The number is the index push_back fills next: the first text of a column gets 0.
            m_sharing->columns[std::size_t(column)].numbers.emplace(InlineText(cell), std::uint32_t(texts.size()));
            texts.push_back(cell);
        }
        m_sharing->pending.clear();
    }
    return location;
}

std::uint32_t TRowStore::Store(const std::string &bytes)
{
    if (!m_arena)
        m_arena = std::make_shared<Arena>();
    Arena &arena = *m_arena;
    const std::size_t size = bytes.size();
    // A row is never split between separate blocks, so when it does not fit, the rest of the
    // current block stays unused.
    if (arena.used + size > BlockSize) {
        // A row of 2,500,000 bytes spans 3 block sizes, mapped as one piece so that its cells can
        // be read straight through.
        const std::size_t span = size > BlockSize ? (size + BlockSize - 1) / BlockSize : 1;
        if (arena.blocks.size() + span > MaxBlocks)
            throw std::bad_alloc();
        arena.blocks.push_back(NewBlock(span * BlockSize));
        // Null blocks take up the numbers the large row covers, and a null unique_ptr does not
        // call its deleter.
        for (std::size_t i = 1; i < span; ++i)
            arena.blocks.emplace_back();
        arena.used = span > 1 ? BlockSize : 0;   // nothing follows an oversized row in its block
        if (span > 1) {
            std::memcpy(arena.blocks[arena.blocks.size() - span].get(), bytes.data(), size);
            // The row starts at offset 0 of its first block: added after 5 blocks with a span of
            // 3, it is in block 5.
            return std::uint32_t((arena.blocks.size() - span) << OffsetBits);
        }
    }
    const std::size_t index = arena.blocks.size() - 1;
    std::memcpy(arena.blocks.back().get() + arena.used, bytes.data(), size);
    // Block 2, offset 300 gives 2 * 2^20 + 300 = 2097452, which At splits again.
    const std::uint32_t at = std::uint32_t(index << OffsetBits | arena.used);
    arena.used += size;
    return at;
}

TRowStore::Record TRowStore::Append(const QVariantList &values)
{
    std::string bytes;
    Encode(values, bytes);
    m_offsets.PushBack(StoreRow(bytes));
    return Record(m_offsets.Size() - 1);
}

// The new row is added at the end of the arena. The old bytes stay until the arena goes, because
// snapshots and the shared text lists may point into them.
void TRowStore::Replace(Record record, const QVariantList &values)
{
    std::string bytes;
    Encode(values, bytes);
    m_offsets.Set(record, StoreRow(bytes));
}

const char *TRowStore::At(std::uint32_t location) const
{
    return m_arena->blocks[location >> OffsetBits].get() + (location & (BlockSize - 1));
}

const char *TRowStore::RowData(Record record) const
{
    return At(m_offsets[record]);
}

bool TRowStore::IsNull(Record record, int column) const
{
    return RowIsNull(RowData(record), column);
}

// The view points into the arena and is good only while that lives. It is empty for NULL and for
// an integer column as well as for an empty text.
std::string_view TRowStore::TextBytes(Record record, int column) const
{
    return RowText(RowData(record), m_kinds, m_bitmapBytes, m_shared, column);
}

// Gives 0 for NULL, for a text column and for a cell that holds no integer; IsNull and IsInteger
// tell these from a real 0.
std::int64_t TRowStore::IntegerValue(Record record, int column) const
{
    return RowInteger(RowData(record), m_kinds, m_bitmapBytes, column);
}

bool TRowStore::IsNullAt(std::uint32_t location, int column) const
{
    return RowIsNull(At(location), column);
}

std::string_view TRowStore::TextBytesAt(std::uint32_t location, int column) const
{
    return RowText(At(location), m_kinds, m_bitmapBytes, m_shared, column);
}

std::int64_t TRowStore::IntegerValueAt(std::uint32_t location, int column) const
{
    return RowInteger(At(location), m_kinds, m_bitmapBytes, column);
}

bool TRowStore::IsInteger(Record record, int column) const
{
    return RowIsInteger(RowData(record), m_kinds, m_bitmapBytes, column);
}

QVariant TRowStore::Value(Record record, int column) const
{
    // The null keeps the column's type, int or QString.
    if (IsNull(record, column))
        return m_kinds[column] == ColumnKind::Integer ? QVariant(QMetaType::fromType<int>()) : QVariant(QMetaType::fromType<QString>());
    if (m_kinds[column] == ColumnKind::Integer) {
        const char *p = ColumnData(RowData(record), m_kinds, m_bitmapBytes, column);
        // An integer column may also hold a real, text or blob, which comes back as such; an
        // integer comes back as int where it fits, else as qlonglong.
        return IntegerCellValue(ReadIntegerCell(p));
    }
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
    // Sharing the arena keeps the blocks mapped after the store is cleared or destroyed.
    snapshot.m_arena = m_arena;
    if (m_arena) {
        snapshot.m_blocks.reserve(m_arena->blocks.size());
        // The addresses are copied because the store may grow its vector of blocks while another
        // thread reads the snapshot; the blocks themselves do not move.
        for (const auto &block : m_arena->blocks)
            snapshot.m_blocks.push_back(block.get());
    }
    // The copy shares its chunks, and a later Replace copies the chunk it writes, so the snapshot
    // keeps the old location.
    snapshot.m_offsets = m_offsets;
    snapshot.m_shared = m_shared;
    snapshot.m_kinds = m_kinds;
    snapshot.m_bitmapBytes = m_bitmapBytes;
    return snapshot;
}

const char *TRowStore::Snapshot::RowData(Record record) const
{
    const std::uint32_t at = m_offsets[record];
    return m_blocks[at >> OffsetBits] + (at & (BlockSize - 1));
}

bool TRowStore::Snapshot::IsNull(Record record, int column) const
{
    return RowIsNull(RowData(record), column);
}

std::string_view TRowStore::Snapshot::TextBytes(Record record, int column) const
{
    return RowText(RowData(record), m_kinds, m_bitmapBytes, m_shared, column);
}

std::int64_t TRowStore::Snapshot::IntegerValue(Record record, int column) const
{
    return RowInteger(RowData(record), m_kinds, m_bitmapBytes, column);
}

bool TRowStore::Snapshot::IsInteger(Record record, int column) const
{
    return RowIsInteger(RowData(record), m_kinds, m_bitmapBytes, column);
}

void TRowStore::Snapshot::ReadCells(Record record, std::vector<Cell> &cells) const
{
    RowCells(RowData(record), m_kinds, m_bitmapBytes, m_shared, cells);
}

// Builds a row directly in encoded form, cell by cell in column order. Its queued texts go into
// the store's pending list, so no other row may be encoded for that store until Finish.
TRowStore::RowBuilder::RowBuilder(TRowStore &store)
    : m_store(store)
{
    m_bytes.assign(std::size_t(store.m_bitmapBytes), '\0');
    if (store.m_sharing)
        store.m_sharing->pending.clear();
}

void TRowStore::RowBuilder::AddNull()
{
    m_bytes[std::size_t(m_column / 8)] |= char(1 << (m_column % 8));
    ++m_column;
}

// The column must be of the integer kind: a cell does not say which kind it is, and readers go by
// the column.
void TRowStore::RowBuilder::AddInteger(std::int64_t value)
{
    PutInteger(m_bytes, value);
    ++m_column;
}

void TRowStore::RowBuilder::AddValue(const QVariant &value)
{
    if (value.isNull())
        AddNull();
    else
        m_store.PutValue(m_column++, value, m_bytes);
}

// For text columns only, as their cells are laid out differently from integer ones.
void TRowStore::RowBuilder::AddText(std::string_view utf8)
{
    m_store.PutText(m_column++, utf8, m_bytes);
}

TRowStore::Record TRowStore::RowBuilder::Finish()
{
    // Columns not given become NULL: after two cells of five, columns 2, 3 and 4 do.
    while (m_column < m_store.ColumnCount())
        AddNull();
    m_store.m_offsets.PushBack(m_store.StoreRow(m_bytes));
    // Starts the next row with a zeroed bitmap, so the builder can be used again.
    m_bytes.assign(std::size_t(m_store.m_bitmapBytes), '\0');
    m_column = 0;
    return Record(m_store.m_offsets.Size() - 1);
}
