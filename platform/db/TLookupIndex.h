#pragma once

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TRowStore.h"
#include "TextFold.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One place in a lookup cursor's order: a record, and where its row was when it took the place
// (the row it sorts by, which stays readable after its record changes).
struct TLookupEntry
{
    TRowStore::Record record;
    std::uint32_t location;
};

// The order of a lookup cursor: records by one column.
struct TLookupIndex
{
    std::vector<TLookupEntry> order;
};

template <class Rows> class TLookupKeyOrder;

// Making a lookup index, from the row store or from a snapshot of it on another thread (Rows
// is either: both read records the same way). The folded keys are made for sorting only.
class TLookupIndexBuilder
{
public:
    static constexpr std::uint32_t NoKey = 0xFFFFFFFFu;
    static constexpr std::uint32_t NullKey = 0xFFFFFFFEu;

    static void AppendLength(std::string &out, std::size_t length)
    {
        while (length >= 0x80) {
            out.push_back(char(0x80 | (length & 0x7F)));
            length >>= 7;
        }
        out.push_back(char(length));
    }

    // Reads the length at data and advances data past it.
    static std::size_t ReadLength(const char *&data)
    {
        std::size_t length = 0;
        int shift = 0;
        for (;;) {
            const auto b = static_cast<unsigned char>(*data++);
            length |= std::size_t(b & 0x7F) << shift;
            if (b < 0x80)
                return length;
            shift += 7;
        }
    }

    // The key of a record's value: its folded text, or for an integer its big-endian bytes with
    // the sign bit flipped, so that byte order is numeric order. False for NULL. Rows is the store
    // or a snapshot of it.
    template <class Rows>
    static bool MakeKey(const Rows &rows, TRowStore::Record record, int column, bool text, std::string &out)
    {
        if (rows.IsNull(record, column))
            return false;
        out.clear();
        if (text) {
            TextFold::AppendFolded(rows.TextBytes(record, column), out);
        } else {
            const std::uint64_t bits = std::uint64_t(rows.IntegerValue(record, column)) ^ (std::uint64_t(1) << 63);
            for (int shift = 56; shift >= 0; shift -= 8)
                out.push_back(char((bits >> shift) & 0xFF));
        }
        return true;
    }

    // Builds the order of records by column from rows (the store, or a snapshot on another thread).
    template <class Rows>
    static TLookupIndex Build(const Rows &rows, std::vector<TRowStore::Record> records, int column, bool text)
    {
        std::vector<std::uint32_t> keyOffsets(rows.RecordCount(), NoKey);
        std::string keys;
        std::size_t textBytes = 0;
        for (TRowStore::Record record : records)
            textBytes += text ? rows.TextBytes(record, column).size() + 1 : 9;
        keys.reserve(textBytes + textBytes / 16);   // folding seldom makes a text longer
        std::string key;
        for (TRowStore::Record record : records) {
            if (!MakeKey(rows, record, column, text, key)) {
                keyOffsets[record] = NullKey;
                continue;
            }
            if (keys.size() + key.size() + 8 >= NullKey)
                throw EDatabaseError(DbMessages::LookupIndexTooLarge());
            keyOffsets[record] = std::uint32_t(keys.size());
            AppendLength(keys, key.size());
            keys += key;
        }
        TLookupKeyOrder<Rows>(rows, column, text, keyOffsets, keys).Sort(records);
        TLookupIndex index;
        index.order.reserve(records.size());
        for (TRowStore::Record record : records)
            index.order.push_back({record, rows.Location(record)});
        return index;
    }
};

// The order of records by their keys: folded key, then the text itself, then record.
template <class Rows>
class TLookupKeyOrder
{
public:
    TLookupKeyOrder(const Rows &rows, int column, bool text, const std::vector<std::uint32_t> &offsets, const std::string &keys)
        : m_rows(rows), m_column(column), m_text(text), m_offsets(offsets), m_keys(keys)
    {
    }

    bool IsNull(TRowStore::Record record) const { return m_offsets[record] == TLookupIndexBuilder::NullKey; }

    std::string_view Key(TRowStore::Record record) const
    {
        const char *data = m_keys.data() + m_offsets[record];
        const std::size_t length = TLookupIndexBuilder::ReadLength(data);
        return std::string_view(data, length);
    }

    bool Less(TRowStore::Record a, TRowStore::Record b) const
    {
        const bool aNull = IsNull(a);
        const bool bNull = IsNull(b);
        if (aNull != bNull)
            return aNull;
        if (!aNull) {
            if (const int c = Key(a).compare(Key(b)))
                return c < 0;
            if (m_text) {
                if (const int c = m_rows.TextBytes(a, m_column).compare(m_rows.TextBytes(b, m_column)))
                    return c < 0;
            }
        }
        return a < b;
    }

    // Sorts by eight key bytes at a time: the whole order by its first eight bytes, then each
    // run of equal bytes by the next eight, and so on; runs of equal keys by text and record.
    // Most comparisons then touch only the entries, not the keys.
    void Sort(std::vector<TRowStore::Record> &order) const
    {
        std::vector<SortEntry> entries;
        entries.reserve(order.size());
        for (TRowStore::Record record : order)
            entries.push_back({0, record, 0});
        SortEntries(entries.data(), entries.data() + entries.size(), 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
            order[i] = entries[i].record;
    }

private:
    struct SortEntry
    {
        std::uint64_t head;          // eight key bytes from the depth being sorted
        TRowStore::Record record;
        std::uint32_t length;        // 0 for NULL, else 1 + the key bytes left from there (9: eight or more)
    };

    void SortEntries(SortEntry *first, SortEntry *last, std::size_t depth) const
    {
        constexpr std::ptrdiff_t ahead = 16;   // keys are scattered: ask for them early
        for (SortEntry *e = first; e != last; ++e) {
            if (last - e > ahead && !IsNull(e[ahead].record)) {
                const std::size_t at = std::size_t(m_offsets[e[ahead].record]) + depth;
                if (at < m_keys.size())
                    __builtin_prefetch(m_keys.data() + at);
            }
            std::uint64_t head = 0;
            std::uint32_t length = 0;
            if (!IsNull(e->record)) {
                const std::string_view key = Key(e->record);
                const std::size_t rest = key.size() > depth ? key.size() - depth : 0;
                length = std::uint32_t(std::min<std::size_t>(rest, 8)) + 1; // 0: NULL first
                for (std::size_t i = 0; i < 8; ++i)
                    head = (head << 8) | (i < rest ? static_cast<unsigned char>(key[depth + i]) : 0u);
            }
            e->head = head;
            e->length = length;
        }
        std::sort(first, last, [](const SortEntry &a, const SortEntry &b) {
            return a.head != b.head ? a.head < b.head : a.length < b.length;
        });
        while (first != last) {
            SortEntry *run = first + 1;
            while (run != last && run->head == first->head && run->length == first->length)
                ++run;
            if (run - first > 1) {
                if (first->length == 9)
                    SortEntries(first, run, depth + 8);
                else
                    std::sort(first, run, [this](const SortEntry &a, const SortEntry &b) { return Less(a.record, b.record); });
            }
            first = run;
        }
    }

    const Rows &m_rows;
    int m_column;
    bool m_text;
    const std::vector<std::uint32_t> &m_offsets;
    const std::string &m_keys;
};

