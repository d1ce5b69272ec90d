#include "TRowStore.h"

#include <cstring>

namespace {
constexpr std::size_t BlockSize = 1u << 20;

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
} // namespace

TRowStore::TRowStore() = default;
TRowStore::~TRowStore() = default;
TRowStore::TRowStore(TRowStore &&) noexcept = default;
TRowStore &TRowStore::operator=(TRowStore &&) noexcept = default;

void TRowStore::SetColumns(const QVector<ColumnKind> &kinds)
{
    Clear();
    m_kinds = kinds;
    m_bitmapBytes = int((kinds.size() + 7) / 8);
}

void TRowStore::Clear()
{
    m_blocks.clear();
    m_blockUsed = 0;
    m_offsets.clear();
    m_offsets.shrink_to_fit();
}

void TRowStore::Reserve(std::size_t records)
{
    m_offsets.reserve(records);
}

std::size_t TRowStore::MemoryBytes() const
{
    std::size_t bytes = m_offsets.capacity() * sizeof(std::uint64_t);
    bytes += m_blocks.size() * BlockSize;
    return bytes;
}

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

std::uint64_t TRowStore::Store(const std::string &bytes)
{
    const std::size_t size = bytes.size();
    if (size > BlockSize) {
        // An oversized row gets a block of its own; the next row starts a fresh block.
        auto block = std::make_unique<char[]>(size);
        std::memcpy(block.get(), bytes.data(), size);
        m_blocks.push_back(std::move(block));
        m_blockUsed = BlockSize;
        return std::uint64_t(m_blocks.size() - 1) << 32;
    }
    if (m_blocks.empty() || m_blockUsed + size > BlockSize) {
        m_blocks.push_back(std::make_unique<char[]>(BlockSize));
        m_blockUsed = 0;
    }
    const std::uint64_t index = m_blocks.size() - 1;
    std::memcpy(m_blocks.back().get() + m_blockUsed, bytes.data(), size);
    const std::uint64_t offset = m_blockUsed;
    m_blockUsed += size;
    return index << 32 | offset;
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
    m_offsets[record] = Store(bytes);
}

const char *TRowStore::RowData(Record record) const
{
    const std::uint64_t at = m_offsets[record];
    return m_blocks[std::size_t(at >> 32)].get() + (at & 0xFFFFFFFFu);
}

bool TRowStore::IsNull(Record record, int column) const
{
    const char *row = RowData(record);
    return row[column / 8] & (1 << (column % 8));
}

const char *TRowStore::ColumnData(Record record, int column) const
{
    const char *row = RowData(record);
    const char *p = row + m_bitmapBytes;
    for (int c = 0; c < column; ++c) {
        if (row[c / 8] & (1 << (c % 8)))
            continue;
        if (m_kinds[c] == ColumnKind::Integer) {
            p += 4;
        } else {
            const std::uint32_t length = GetVarint(p);
            p += length;
        }
    }
    return p;
}

std::string_view TRowStore::TextBytes(Record record, int column) const
{
    if (IsNull(record, column))
        return {};
    const char *p = ColumnData(record, column);
    if (m_kinds[column] == ColumnKind::Integer)
        return {};
    const std::uint32_t length = GetVarint(p);
    return {p, length};
}

std::int32_t TRowStore::IntegerValue(Record record, int column) const
{
    if (IsNull(record, column) || m_kinds[column] != ColumnKind::Integer)
        return 0;
    std::int32_t value;
    std::memcpy(&value, ColumnData(record, column), 4);
    return value;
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
    while (m_column < m_store.ColumnCount())
        AddNull();
    m_store.m_offsets.push_back(m_store.Store(m_bytes));
    m_bytes.assign(std::size_t(m_store.m_bitmapBytes), '\0');
    m_column = 0;
    return Record(m_store.m_offsets.size() - 1);
}
