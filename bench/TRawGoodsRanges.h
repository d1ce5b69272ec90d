#pragma once

#include "TRawSqlite.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A goods row of the raw fetches: its texts are ranges of a byte arena.
struct TRawGoodsRow
{
    int key;
    std::uint32_t nameEnd;
    std::uint32_t modelEnd;
    int type;
    int price;
    int maker;
};

// The raw fetch of the goods rows at its best in parallel: the same columns as the single raw
// fetch, read with the plain sqlite3 C API in as many rowid ranges at once as our table read
// uses for the same table, each range on a read-only connection and a thread of its own into
// storage of its own reserved beforehand (the ranges' row counts and text bytes are asked
// before the clock starts). The ranges' rows are kept apart, in rowid order one after another.
// Failures throw std::runtime_error.
class TRawGoodsRanges
{
public:
    explicit TRawGoodsRanges(const QString &path);
    ~TRawGoodsRanges();

    // Reads every range at once into its storage (what is timed).
    void Read();
    // Gives the storage back, so that the next read reserves it again.
    void Release();
    int RangeCount() const { return int(m_ranges.size()); }
    std::size_t Rows() const;
    // UTF-8 text bytes plus 4 per integer.
    std::size_t RawBytes() const;

private:
    struct Range
    {
        std::unique_ptr<TRawSqlite> db;
        std::string where;   // the rowids it reads: from first (?1) and before end (?2), where bounded
        bool fromFirst = false;
        bool beforeEnd = false;
        std::int64_t first = 0;
        std::int64_t end = 0;
        std::size_t count = 0;
        std::size_t textBytes = 0;
        std::vector<TRawGoodsRow> rows;
        std::string text;
    };
    static int CountFor(std::int64_t first, std::int64_t last);
    static void Bind(TRawSqlite::Statement &statement, const Range &range);
    static void ReadRange(Range &range);

    std::vector<Range> m_ranges;
};
