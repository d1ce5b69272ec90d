#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a row store writes a row's values as bytes and reads them back: a null bitmap, then per
// column that is not NULL an integer cell or a text cell. Inline, for the store's reading paths.
namespace TRowEncoding {

inline void PutVarint(std::string &out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

inline std::uint64_t GetVarint(const char *&p)
{
    std::uint64_t value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
        shift += 7;
    }
}

// An integer cell is one varint. Its lowest bit clear: the rest is the value zig-zagged (small
// magnitudes of either sign take few bytes), for values within 62 bits. Its lowest bit set: the
// rest is the length of what follows, a kind byte and the value's bytes, for every other value.
enum class Other : char { Integer = 'i', Real = 'r', Text = 't', Blob = 'b' };
constexpr std::int64_t ShortLimit = std::int64_t(1) << 62;

inline void PutOther(std::string &out, Other kind, const char *bytes, std::size_t size)
{
    PutVarint(out, std::uint64_t(size + 1) << 1 | 1);
    out.push_back(char(kind));
    out.append(bytes, size);
}

inline void PutInteger(std::string &out, std::int64_t value)
{
    if (value >= -ShortLimit && value < ShortLimit) {
        const std::uint64_t zigzag = (std::uint64_t(value) << 1) ^ std::uint64_t(value >> 63);
        PutVarint(out, zigzag << 1);
    } else {
        PutOther(out, Other::Integer, reinterpret_cast<const char *>(&value), sizeof value);
    }
}

inline void PutNonInteger(std::string &out, const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double: {
        const double real = value.toDouble();
        PutOther(out, Other::Real, reinterpret_cast<const char *>(&real), sizeof real);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray blob = value.toByteArray();
        PutOther(out, Other::Blob, blob.constData(), std::size_t(blob.size()));
        break;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        PutOther(out, Other::Text, utf8.constData(), std::size_t(utf8.size()));
    }
    }
}

// The integer a value of an integer column stands for, when it is exactly one: an integer, or
// text that is an integer's own decimal form (text '007' or 'abc' is kept as text).
inline std::optional<std::int64_t> ExactInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::ULongLong:
        if (value.toULongLong() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return value.toLongLong();
        return std::nullopt;
    case QMetaType::QString: {
        bool ok = false;
        const QString text = value.toString();
        const qlonglong number = text.toLongLong(&ok);
        if (ok && QString::number(number) == text)
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

inline void PutIntegerColumnValue(std::string &out, const QVariant &value)
{
    if (const std::optional<std::int64_t> integer = ExactInteger(value))
        PutInteger(out, *integer);
    else
        PutNonInteger(out, value);
}

// A text cell is one varint: 0 when a number follows, that of the column's text held once, else
// 1 + the length of the UTF-8 bytes that follow.
using SharedTexts = std::vector<std::vector<const char *>>;

inline std::string_view InlineText(const char *cell)
{
    const std::size_t length = std::size_t(GetVarint(cell)) - 1;
    return {cell, length};
}

inline std::string_view ReadTextCell(const char *&p, const SharedTexts &shared, int column)
{
    const std::uint64_t head = GetVarint(p);
    if (head == 0)
        return InlineText(shared[std::size_t(column)][GetVarint(p)]);
    const std::string_view text(p, std::size_t(head - 1));
    p += head - 1;
    return text;
}

inline void SkipTextCell(const char *&p)
{
    const std::uint64_t head = GetVarint(p);
    if (head == 0)
        GetVarint(p);
    else
        p += head - 1;
}

// Reads an integer cell at p and moves p past it; the value when it is an integer, else the
// kind and bytes of what is held.
struct IntegerCell
{
    bool isInteger = true;
    std::int64_t value = 0;
    Other kind = Other::Integer;
    std::string_view bytes;
};

inline IntegerCell ReadIntegerCell(const char *&p)
{
    IntegerCell cell;
    const std::uint64_t head = GetVarint(p);
    if (!(head & 1)) {
        const std::uint64_t zigzag = head >> 1;
        cell.value = std::int64_t(zigzag >> 1) ^ -std::int64_t(zigzag & 1);
        return cell;
    }
    const std::size_t size = std::size_t(head >> 1);
    cell.kind = Other(*p);
    cell.bytes = std::string_view(p + 1, size - 1);
    p += size;
    if (cell.kind == Other::Integer)
        std::memcpy(&cell.value, cell.bytes.data(), sizeof cell.value);
    else
        cell.isInteger = false;
    return cell;
}

inline QVariant IntegerCellValue(const IntegerCell &cell)
{
    if (cell.isInteger) {
        if (cell.value >= std::numeric_limits<int>::min() && cell.value <= std::numeric_limits<int>::max())
            return QVariant(int(cell.value));
        return QVariant(qlonglong(cell.value));
    }
    switch (cell.kind) {
    case Other::Real: {
        double real;
        std::memcpy(&real, cell.bytes.data(), sizeof real);
        return QVariant(real);
    }
    case Other::Blob:
        return QVariant(QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size())));
    default:
        return QVariant(QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size())));
    }
}

// Reading one encoded row, the same for the store and its snapshots.
inline bool RowIsNull(const char *row, int column)
{
    return row[column / 8] & (1 << (column % 8));
}

inline const char *ColumnData(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, int column)
{
    const char *p = row + bitmapBytes;
    for (int c = 0; c < column; ++c) {
        if (RowIsNull(row, c))
            continue;
        if (kinds[c] == TRowStore::ColumnKind::Integer)
            ReadIntegerCell(p);
        else
            SkipTextCell(p);
    }
    return p;
}

inline std::string_view RowText(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes,
                         const SharedTexts &shared, int column)
{
    if (RowIsNull(row, column) || kinds[column] == TRowStore::ColumnKind::Integer)
        return {};
    const char *p = ColumnData(row, kinds, bitmapBytes, column);
    return ReadTextCell(p, shared, column);
}

inline std::int64_t RowInteger(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, int column)
{
    if (RowIsNull(row, column) || kinds[column] != TRowStore::ColumnKind::Integer)
        return 0;
    const char *p = ColumnData(row, kinds, bitmapBytes, column);
    const IntegerCell cell = ReadIntegerCell(p);
    return cell.isInteger ? cell.value : 0;
}

inline void RowCells(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, const SharedTexts &shared,
              std::vector<TRowStore::Cell> &cells)
{
    cells.resize(std::size_t(kinds.size()));
    const char *p = row + bitmapBytes;
    for (int c = 0; c < kinds.size(); ++c) {
        TRowStore::Cell &cell = cells[std::size_t(c)];
        cell = TRowStore::Cell();
        if (RowIsNull(row, c))
            continue;
        cell.null = false;
        if (kinds[c] == TRowStore::ColumnKind::Integer) {
            const IntegerCell read = ReadIntegerCell(p);
            cell.integer = read.isInteger;
            cell.value = read.value;
            if (!read.isInteger)
                cell.bytes = read.bytes;
        } else {
            cell.bytes = ReadTextCell(p, shared, c);
        }
    }
}

inline bool RowIsInteger(const char *row, const QVector<TRowStore::ColumnKind> &kinds, int bitmapBytes, int column)
{
    if (RowIsNull(row, column) || kinds[column] != TRowStore::ColumnKind::Integer)
        return false;
    const char *p = ColumnData(row, kinds, bitmapBytes, column);
    return ReadIntegerCell(p).isInteger;
}

} // namespace TRowEncoding
