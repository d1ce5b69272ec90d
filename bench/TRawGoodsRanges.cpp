/*
 * Splits the goods table into rowid ranges and reads them in parallel, each on its own connection.
 * The constructor does the preparation: it finds the lowest and highest rowid, sets each range's
 * bounds and WHERE clause, and asks for its row count and text size. Read then fills the ranges,
 * each thread writing only to its own, so no lock is needed. Rows and RawBytes add up what the
 * ranges hold and must not run during a Read.
 */
#include "TRawGoodsRanges.h"

#include "platform/db/drivers/sqlite/TSqliteTableRead.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <thread>

namespace {

const char *const Columns = "\"Код\", \"Наименование\", \"Модель\", \"Тип\", \"Цена\", \"Производитель\"";
// The cast to BLOB makes length count bytes instead of characters, which is what the text storage
// is reserved in. A sum over no rows is NULL, hence the coalesce to 0.
const char *const TextBytes = "coalesce(sum(length(CAST(\"Наименование\" AS BLOB))), 0) "
                              "+ coalesce(sum(length(CAST(\"Модель\" AS BLOB))), 0)";

// The rowid where range k of n begins, split as our table read splits it.
std::int64_t Boundary(std::int64_t first, std::int64_t last, int k, int n)
{
    // Unsigned 128-bit arithmetic, because the span of all 64-bit rowids is 2^64 and the product
    // with k is larger still. Rowids 1 to 10 in 4 ranges give a span of 10 and the boundaries 1,
    // 3, 6, 8 and 11, so the ranges hold 2, 3, 2 and 3 rowids.
    const auto span = static_cast<unsigned __int128>(std::uint64_t(last) - std::uint64_t(first)) + 1;
    return std::int64_t(std::uint64_t(first) + std::uint64_t(span * unsigned(k) / unsigned(n)));
}

} // namespace

// As many ranges as our table read takes for the same rowids.
int TRawGoodsRanges::CountFor(std::int64_t first, std::int64_t last)
{
    return TSqliteTableRead::PieceCount(first, last);
}

TRawGoodsRanges::TRawGoodsRanges(const QString &path)
{
    std::int64_t first = 0;
    std::int64_t last = 0;
    {
        TRawSqlite db(path, TRawSqlite::Access::ReadOnly);
        TRawSqlite::Statement bounds(db, "SELECT (SELECT min(rowid) FROM \"Tovary\"), (SELECT max(rowid) FROM \"Tovary\")");
        // The minimum of an empty table is NULL; both bounds then stay 0.
        if (bounds.Step() && !bounds.IsNull(0)) {
            first = bounds.Integer64(0);
            last = bounds.Integer64(1);
            bounds.Reset();
        }
    }
    const int n = CountFor(first, last);
    m_ranges.resize(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        Range &range = m_ranges[std::size_t(k)];
        range.db = std::make_unique<TRawSqlite>(path, TRawSqlite::Access::ReadOnly);
        range.first = Boundary(first, last, k, n);
        range.end = Boundary(first, last, k + 1, n);
        // The outermost ranges are left open, so the last one needs no end value past the highest
        // rowid. Neighbours share a boundary, inclusive below and exclusive above, so no rowid is
        // read twice or skipped.
        range.fromFirst = k > 0;
        range.beforeEnd = k < n - 1;
        if (range.fromFirst)
            range.where = " WHERE rowid >= ?1";
        if (range.beforeEnd)
            range.where += std::string(range.fromFirst ? " AND" : " WHERE") + " rowid < ?2";
        TRawSqlite::Statement sizes(*range.db, (std::string("SELECT count(*), ") + TextBytes + " FROM \"Tovary\"" + range.where).c_str());
        Bind(sizes, range);
        if (sizes.Step()) {
            range.count = std::size_t(sizes.Integer64(0));
            range.textBytes = std::size_t(std::stoll(std::string(sizes.Text(1))));
            sizes.Reset();
        }
    }
}

TRawGoodsRanges::~TRawGoodsRanges() = default;

void TRawGoodsRanges::Bind(TRawSqlite::Statement &statement, const Range &range)
{
    // Binds only the parameters that the range's WHERE clause contains; a single range covering
    // the whole table has neither.
    if (range.fromFirst)
        statement.Bind(1, range.first);
    if (range.beforeEnd)
        statement.Bind(2, range.end);
}

void TRawGoodsRanges::ReadRange(Range &range)
{
    range.rows = {};
    range.text = {};
    // Reserved from the constructor's counts, so appending need not reallocate while the rows are
    // read.
    range.rows.reserve(range.count);
    range.text.reserve(range.textBytes);
    TRawSqlite::Statement select(*range.db, (std::string("SELECT ") + Columns + " FROM \"Tovary\"" + range.where).c_str());
    Bind(select, range);
    while (select.Step()) {
        TRawGoodsRow row;
        row.key = select.Integer(0);
        range.text.append(select.Text(1));
        // Only the ends are stored: a name starts at the previous row's modelEnd, or at 0 in the
        // first row, and the model starts at nameEnd. Name "ab" with model "X1" gives 2 and 4; a
        // following name "cde" ends at 7.
        row.nameEnd = std::uint32_t(range.text.size());
        range.text.append(select.Text(2));
        row.modelEnd = std::uint32_t(range.text.size());
        row.type = select.Integer(3);
        row.price = select.Integer(4);
        row.maker = select.Integer(5);
        range.rows.push_back(row);
    }
}

void TRawGoodsRanges::Read()
{
    std::vector<std::exception_ptr> errors(m_ranges.size());
    const auto read = [&](std::size_t k) {
        try {
            ReadRange(m_ranges[k]);
        } catch (...) {
            // An exception leaving a thread's function would end the process, so each range keeps
            // its own in a slot no other thread touches.
            errors[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(m_ranges.size());
    for (std::size_t k = 1; k < m_ranges.size(); ++k)
        threads.emplace_back(read, k);
    read(0);   // the first range on this thread
    for (std::thread &thread : threads)
        thread.join();
    // Looked at only after all threads are joined; when several ranges failed, the error of the
    // lowest one is thrown.
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

void TRawGoodsRanges::Release()
{
    for (Range &range : m_ranges) {
        range.rows = {};
        range.text = {};
    }
}

std::size_t TRawGoodsRanges::Rows() const
{
    std::size_t rows = 0;
    for (const Range &range : m_ranges)
        rows += range.rows.size();
    return rows;
}

std::size_t TRawGoodsRanges::RawBytes() const
{
    std::size_t bytes = 0;
    // The four integers are key, type, price and maker; the two text ends are not counted. 1,000
    // rows with 30,000 bytes of text give 46,000.
    for (const Range &range : m_ranges)
        bytes += range.text.size() + range.rows.size() * 4 * sizeof(std::int32_t);
    return bytes;
}
