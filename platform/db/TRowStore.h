#pragma once

#include "TFieldType.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

// Compact client-side storage of fetched rows. Each row is one run of bytes in a block arena:
// a null bitmap, then per column a 4-byte integer or a length-prefixed UTF-8 string. A row is
// named by its record number, which never changes while the store lives; views over the rows
// are lists of record numbers.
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

    // Adds a row (one value per column; null QVariants are NULL) and returns its record number.
    Record Append(const QVariantList &values);
    // Replaces the values of a record; the record number stays.
    void Replace(Record record, const QVariantList &values);
    // Number of records ever appended (including replaced and no longer shown ones).
    std::size_t RecordCount() const { return m_offsets.size(); }

    QVariant Value(Record record, int column) const;
    QVariantList Values(Record record) const;
    bool IsNull(Record record, int column) const;
    // Raw UTF-8 bytes of a text column (empty for NULL), without conversion.
    std::string_view TextBytes(Record record, int column) const;
    std::int32_t IntegerValue(Record record, int column) const;

    void Clear();
    void Reserve(std::size_t records);
    // Bytes held by the arena and the offsets, for benchmarks.
    std::size_t MemoryBytes() const;

    // Incremental row encoding, for fast fetch paths that avoid QVariant.
    class RowBuilder
    {
    public:
        explicit RowBuilder(TRowStore &store);
        void AddNull();
        void AddInteger(std::int32_t value);
        void AddText(std::string_view utf8);
        Record Finish();

    private:
        TRowStore &m_store;
        std::string m_bytes;
        int m_column = 0;
    };

private:
    const char *RowData(Record record) const;
    const char *ColumnData(Record record, int column) const;
    std::uint64_t Store(const std::string &bytes);
    static void Encode(const QVector<ColumnKind> &kinds, const QVariantList &values, std::string &out);

    QVector<ColumnKind> m_kinds;
    int m_bitmapBytes = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    std::vector<std::uint64_t> m_offsets; // block << 32 | offset inside the block
    friend class RowBuilder;
};
