#pragma once

#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TFrontCodedKeys.h"
#include "platform/db/lookup/TLookupRule.h"
#include "platform/db/rows/TRowStore.h"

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

// The order of a lookup cursor: records by one column, and for a text column its folded keys
// in that order.
struct TLookupIndex
{
    std::vector<TLookupEntry> order;
    TFrontCodedKeys keys;
};

template <class Rows> class TLookupKeyOrder;

// Making a lookup index, from the row store or from a snapshot of it on another thread (Rows
// is either: both read records the same way). Keys are made for sorting only.
class TLookupIndexBuilder
{
public:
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
            TLookupRule::AppendKey(rows.TextBytes(record, column), out);
        } else {
            TLookupRule::AppendIntegerKey(rows.IntegerValue(record, column), out);
        }
        return true;
    }

    // Builds the order of records by column from rows (the store, or a snapshot on another thread).
    template <class Rows>
    static TLookupIndex Build(const Rows &rows, std::vector<TRowStore::Record> records, int column, bool text)
    {
        TLookupKeyOrder<Rows>(rows, column, text).Sort(records);
        TLookupIndex index;
        index.order.reserve(records.size());
        for (TRowStore::Record record : records)
            index.order.push_back({record, rows.Location(record)});
        return index;
    }

    // The folded keys of a text column in the index's order, beside it.
    template <class Rows>
    static void BuildKeys(const Rows &rows, TLookupIndex &index, int column)
    {
        index.keys.Build(index.order.size(), [&](std::size_t position, std::size_t count, std::string &out) {
            const TRowStore::Record record = index.order[position].record;
            if (rows.IsNull(record, column))
                return false;
            TLookupRule::AppendKeyPrefix(rows.TextBytes(record, column), count, out);
            return true;
        });
    }
};

// The order of records by their keys: folded key, then the text itself, then record. The keys
// are made as far as each step of the sort needs them, not held.
template <class Rows>
class TLookupKeyOrder
{
public:
    TLookupKeyOrder(const Rows &rows, int column, bool text) : m_rows(rows), m_column(column), m_text(text) {}

    // Sorts by eight key bytes at a time: the whole order by its first eight bytes, then each
    // run of equal bytes by the next eight, and so on; runs of equal keys by text and record.
    // Most comparisons then touch only the entries, not the rows. The runs are sorted in parts
    // at once.
    void Sort(std::vector<TRowStore::Record> &order) const
    {
        std::vector<SortEntry> entries;
        entries.reserve(order.size());
        for (TRowStore::Record record : order)
            entries.push_back({0, record, 0});
        SortEntry *first = entries.data();
        SortEntry *last = first + entries.size();
        Scratch scratch;
        SortHeads(first, last, 0, scratch);
        constexpr std::size_t entriesPerPart = 50000;
        const int parts = int(std::min<std::size_t>(8, entries.size() / entriesPerPart + 1));
        std::vector<SortEntry *> bounds{first};
        for (int part = 1; part < parts; ++part) {   // parts end where a run ends
            SortEntry *bound = std::max(bounds.back(), first + entries.size() * std::size_t(part) / std::size_t(parts));
            while (bound != last && bound != first && SameHead(bound[-1], *bound))
                ++bound;
            bounds.push_back(bound);
        }
        bounds.push_back(last);
        TBackgroundTasks::RunParts(parts, [&](int part) {
            Scratch own;
            SortRuns(bounds[std::size_t(part)], bounds[std::size_t(part) + 1], 0, own);
        });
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
    struct Scratch
    {
        std::string a;
        std::string b;
    };

    static bool SameHead(const SortEntry &a, const SortEntry &b) { return a.head == b.head && a.length == b.length; }

    // At least the first count bytes of a record's key (all of it when shorter); false for NULL.
    bool KeyPrefix(TRowStore::Record record, std::size_t count, std::string &out) const
    {
        if (!m_text)
            return TLookupIndexBuilder::MakeKey(m_rows, record, m_column, false, out);
        if (m_rows.IsNull(record, m_column))
            return false;
        out.clear();
        TLookupRule::AppendKeyPrefix(m_rows.TextBytes(record, m_column), count, out);
        return true;
    }

    bool Less(TRowStore::Record a, TRowStore::Record b, Scratch &scratch) const
    {
        return TLookupRule::Less(m_rows.IsNull(a, m_column), a, m_rows.IsNull(b, m_column), b, [&] {
            if (!m_text)
                return TLookupRule::CompareIntegers(m_rows.IntegerValue(a, m_column), m_rows.IntegerValue(b, m_column));
            return TLookupRule::CompareTexts(m_rows.TextBytes(a, m_column), m_rows.TextBytes(b, m_column), scratch.a, scratch.b);
        });
    }

    // Sorts the entries by their eight key bytes from depth.
    void SortHeads(SortEntry *first, SortEntry *last, std::size_t depth, Scratch &scratch) const
    {
        for (SortEntry *e = first; e != last; ++e) {
            std::uint64_t head = 0;
            std::uint32_t length = 0;
            if (KeyPrefix(e->record, depth + 8, scratch.a)) {
                const std::size_t rest = scratch.a.size() > depth ? scratch.a.size() - depth : 0;
                length = std::uint32_t(std::min<std::size_t>(rest, 8)) + 1; // 0: NULL first
                for (std::size_t i = 0; i < 8; ++i)
                    head = (head << 8) | (i < rest ? static_cast<unsigned char>(scratch.a[depth + i]) : 0u);
            }
            e->head = head;
            e->length = length;
        }
        std::sort(first, last, [](const SortEntry &a, const SortEntry &b) {
            return a.head != b.head ? a.head < b.head : a.length < b.length;
        });
    }

    // Sorts each run of entries with the same eight bytes from depth by what follows.
    void SortRuns(SortEntry *first, SortEntry *last, std::size_t depth, Scratch &scratch) const
    {
        while (first != last) {
            SortEntry *run = first + 1;
            while (run != last && SameHead(*run, *first))
                ++run;
            if (run - first > 1) {
                if (first->length == 9) {
                    SortHeads(first, run, depth + 8, scratch);
                    SortRuns(first, run, depth + 8, scratch);
                } else {
                    std::sort(first, run, [&](const SortEntry &a, const SortEntry &b) { return Less(a.record, b.record, scratch); });
                }
            }
            first = run;
        }
    }

    const Rows &m_rows;
    int m_column;
    bool m_text;
};
