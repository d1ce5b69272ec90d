#pragma once

#include "platform/db/core/TFieldType.h"
#include "platform/db/rows/TRowLocations.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Compact client-side storage of fetched rows. Each row is one run of bytes in an arena of
// blocks: a null bitmap, then per column an integer or a length-prefixed UTF-8 string. An integer
// is a 64-bit value held in as few bytes as it needs (1 to 3 for the usual keys and counts); an
// integer column may also hold what another program stored there that is not an integer (a
// real, text, a blob, which SQLite allows), and gives it back as it was stored. A text column
// whose texts repeat (a type or a department named again and again) holds each text once and
// its rows refer to it; a column of mostly different texts holds them in its rows.
// A row is named by its record number, which never changes while the store lives; views over
// the rows are lists of record numbers. A row once written is never overwritten: replacing a
// record writes its new bytes after the others, so a snapshot taken for a reader on another
// thread stays valid and unchanged whatever the store does later.
class TRowStore
{
public:
    using Record = std::uint32_t;
    enum class ColumnKind { Integer, Text };

    TRowStore();
    ~TRowStore();
    TRowStore(TRowStore &&) noexcept;
    TRowStore &operator=(TRowStore &&) noexcept;

    void SetColumns(const QVector<ColumnKind> &kinds);
    int ColumnCount() const { return int(m_kinds.size()); }
    ColumnKind Kind(int column) const { return m_kinds[column]; }
    const QVector<ColumnKind> &Kinds() const { return m_kinds; }

    // Adds a row (one value per column; null QVariants are NULL) and returns its record number.
    Record Append(const QVariantList &values);
    // Replaces the values of a record; the record number stays.
    void Replace(Record record, const QVariantList &values);
    // Number of records ever appended (including replaced and no longer shown ones).
    std::size_t RecordCount() const { return m_offsets.Size(); }

    QVariant Value(Record record, int column) const;
    QVariantList Values(Record record) const;
    bool IsNull(Record record, int column) const;
    // Raw UTF-8 bytes of a text column (empty for NULL), without conversion.
    std::string_view TextBytes(Record record, int column) const;
    // An integer column's value; 0 for NULL and for a value that is not an integer.
    std::int64_t IntegerValue(Record record, int column) const;
    // Whether an integer column holds an integer (not NULL, nor what another program stored
    // there that is no integer).
    bool IsInteger(Record record, int column) const;

    // Where a record's row is now. A row once written stays readable at its location, whatever
    // replaces its record later, for as long as the store holds the rows it was written among
    // (until Clear; RowsHandle tells them apart and keeps them alive).
    std::uint32_t Location(Record record) const { return m_offsets[record]; }
    bool IsNullAt(std::uint32_t location, int column) const;
    std::string_view TextBytesAt(std::uint32_t location, int column) const;
    std::int64_t IntegerValueAt(std::uint32_t location, int column) const;
    std::shared_ptr<const void> RowsHandle() const { return m_arena; }
    // The same rows as RowsHandle's while both are held: compares without taking a handle.
    const void *RowsId() const { return m_arena.get(); }

    // A row's values read in one pass, without conversion (comparing rows).
    struct Cell
    {
        bool null = true;
        bool integer = false;     // an integer column's integer, in value
        std::int64_t value = 0;
        std::string_view bytes;   // a text; or the bytes of what an integer column holds that is no integer
    };
    void ReadCells(Record record, std::vector<Cell> &cells) const;

    // One table read in pieces on several threads: a later piece holds a text that repeats by
    // the number the first piece gave it so far and numbers none of its own (a text the first
    // had not seen is held in the row), so that Join can take its rows as they are. The first
    // piece must outlive this one or take it in.
    void ShareTextsOf(const TRowStore &first);
    // Takes in the rows of a later piece (of the same columns, made to share texts with this
    // one) after its own; they keep their order, their record numbers following this store's.
    void Join(TRowStore &&piece);

    void Clear();
    void Reserve(std::size_t records);
    // Gives back what the offsets reserved beyond the records held (after a fetch).
    void Squeeze();
    // Bytes held by the arena and the offsets, for benchmarks.
    std::size_t MemoryBytes() const;

    // The records as they are now, readable from another thread while this store goes on
    // changing (or is cleared or destroyed): it shares the arena's blocks and the chunks of
    // the offsets (a chunk the store writes into afterwards is copied first), so taking one
    // costs little whatever the number of records. A snapshot is read-only and may be moved
    // between threads.
    class Snapshot
    {
    public:
        Snapshot() = default;
        std::size_t RecordCount() const { return m_offsets.Size(); }
        std::uint32_t Location(Record record) const { return m_offsets[record]; }
        bool IsNull(Record record, int column) const;
        std::string_view TextBytes(Record record, int column) const;
        std::int64_t IntegerValue(Record record, int column) const;
        bool IsInteger(Record record, int column) const;
        void ReadCells(Record record, std::vector<Cell> &cells) const;

    private:
        friend class TRowStore;
        const char *RowData(Record record) const;
        std::shared_ptr<const void> m_arena;
        std::vector<const char *> m_blocks;
        TRowLocations m_offsets;
        std::vector<std::vector<const char *>> m_shared;
        QVector<ColumnKind> m_kinds;
        int m_bitmapBytes = 0;
    };
    Snapshot TakeSnapshot() const;

    // Incremental row encoding, for fast fetch paths that avoid QVariant.
    class RowBuilder
    {
    public:
        explicit RowBuilder(TRowStore &store);
        void AddNull();
        void AddInteger(std::int64_t value);
        // Any value, as Append holds it: NULL, an integer (or text that is an integer's own
        // decimal form) in an integer column, anything else kept as it came (a double, a byte
        // array, or text).
        void AddValue(const QVariant &value);
        void AddText(std::string_view utf8);
        Record Finish();

    private:
        TRowStore &m_store;
        std::string m_bytes;
        int m_column = 0;
    };

private:
    struct Arena;
    struct TextSharing;
    const char *RowData(Record record) const;
    const char *At(std::uint32_t location) const;
    std::uint32_t Store(const std::string &bytes);
    void Encode(const QVariantList &values, std::string &out);
    void PutValue(int column, const QVariant &value, std::string &out);
    void PutText(int column, std::string_view utf8, std::string &out);
    // Stores a row built by Encode or a RowBuilder and returns its location.
    std::uint32_t StoreRow(const std::string &bytes);
    // Gives back the unused end of the last block, which no row will fill any more.
    void TrimLastBlock();

    QVector<ColumnKind> m_kinds;
    int m_bitmapBytes = 0;
    std::shared_ptr<Arena> m_arena;
    TRowLocations m_offsets;              // block << 20 | offset inside the block
    // Per column: where each text held once is (its length, then its bytes), by number.
    std::vector<std::vector<const char *>> m_shared;
    std::unique_ptr<TextSharing> m_sharing;
    friend class RowBuilder;
};
