/*
 * Reads a whole ODBC result into a row store, many rows per fetch, by binding the wanted columns
 * to arrays that the driver fills. Fetch describes the columns, lets Binding choose a C type and
 * width for each, sizes the block by the bytes a row takes, then copies every fetched block cell
 * by cell through a RowBuilder. The arrays belong to Fetch and the driver writes into them, so
 * they must keep their place until TBlockAttributes has unbound them. An empty optional means that
 * no row has been fetched yet and the result cannot be read this way; a QSqlError tells how the
 * reading ended.
 */
#include "platform/db/drivers/odbc/TOdbcBlockFetch.h"

#include "platform/db/drivers/odbc/TOdbcResultRows.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace {

// The most a block's arrays take, and the most rows a block holds.
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::size_t kMostRows = 1024;

// A result column bound to an array of a block's values.
struct TBoundColumn
{
    TOdbcResultRows::Kind kind = TOdbcResultRows::Kind::Text;
    // The default serves Decimal and Text, which Binding leaves at it. Their cells are later read
    // as char16_t, so SQLWCHAR has to be two bytes wide.
    SQLSMALLINT cType = SQL_C_WCHAR;
    std::size_t width = 0;             // bytes a value takes in the array
    std::vector<char> values;
    std::vector<SQLLEN> indicators;
};

// How a column is bound; nothing when its values have no bound to size the array by.
std::optional<TBoundColumn> Binding(const TOdbcResultRows::Column &column)
{
    TBoundColumn bound;
    bound.kind = column.kind;
    switch (column.kind) {
    case TOdbcResultRows::Kind::Integer:
        bound.cType = SQL_C_SBIGINT;
        bound.width = sizeof(SQLBIGINT);
        return bound;
    case TOdbcResultRows::Kind::Real:
        bound.cType = SQL_C_DOUBLE;
        bound.width = sizeof(double);
        return bound;
    // A size below 38 is raised to 38, so the narrowest cell is (38 + 4) * 2 = 84 bytes.
    case TOdbcResultRows::Kind::Decimal:
        // The digits, a sign, the point and the terminator.
        bound.width = (std::max<qulonglong>(column.size, 38) + 4) * sizeof(SQLWCHAR);
        return bound;
    case TOdbcResultRows::Kind::Bytes:
        // A long type, an unknown size (0) or a wide column would make every row of the block pay
        // for its largest possible value.
        if (column.type == SQL_LONGVARBINARY || column.size == 0 || column.size > 8000)
            return std::nullopt;
        bound.cType = SQL_C_BINARY;
        bound.width = column.size;
        return bound;
    case TOdbcResultRows::Kind::Text:
        break;
    }
    if (column.type == SQL_LONGVARCHAR || column.type == SQL_WLONGVARCHAR || column.size == 0 || column.size > 4000)
        return std::nullopt;
    // A character of a code page or of UTF-16 takes one UTF-16 unit at most per byte or unit
    // counted in the size; dates, numbers and GUIDs are described by their length as text.
    bound.width = (std::max<qulonglong>(column.size, 32) + 1) * sizeof(SQLWCHAR);
    return bound;
}

// Sets the statement back to fetching one row into nothing bound, whatever happened.
struct TBlockAttributes
{
    SQLHSTMT statement;
    // Runs on each way out of Fetch after the columns are described. It is declared after the
    // arrays, so the driver lets go of them before they are freed.
    ~TBlockAttributes()
    {
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLFreeStmt(statement, SQL_UNBIND);
    }
};

// The indicator counts bytes, not characters, so it is divided by the unit's size. The caller must
// have ruled out NULL and a cut value first.
QString Text(const TBoundColumn &column, std::size_t row)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(column.values.data() + row * column.width),
                              qsizetype(column.indicators[row]) / qsizetype(sizeof(SQLWCHAR)));
}

} // namespace

// Appends to out without clearing it, and converts straight from the bound array, with no QString
// in between.
void TOdbcBlockFetch::AppendUtf8(const char16_t *text, std::size_t length, std::string &out)
{
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool pair = c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            // A high and a low surrogate become one character, and ++i steps over the low one:
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
            // partner becomes U+FFFD, so the output stays valid UTF-8.
            c = pair ? 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00) : 0xFFFD;
        }
        // The branches write the lead byte and the middle ones; the last six bits are common to
        // all and follow below. U+0451 gives D1 here and 91 there.
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::optional<QSqlError> TOdbcBlockFetch::Fetch(void *handle, const QList<int> &resultColumns, TRowStore &store,
                                                std::vector<TRowStore::Record> &records)
{
    SQLHSTMT statement = handle;
    const QList<TOdbcResultRows::Column> described = TOdbcResultRows::DescribeColumns(statement);
    std::vector<std::optional<TBoundColumn>> columns(std::size_t(described.size()));
    std::size_t rowBytes = 0;
    for (const int c : resultColumns) {
        // A column asked for twice is bound once and read from the same array; an index outside
        // the result is left unbound and gives NULL in the store.
        if (c < 0 || c >= described.size() || columns[std::size_t(c)])
            continue;
        columns[std::size_t(c)] = Binding(described[c]);
        if (!columns[std::size_t(c)])
            return std::nullopt;
        rowBytes += columns[std::size_t(c)]->width + sizeof(SQLLEN);
    }
    // A text column of size 4000 takes 8002 + 8 bytes a row, so 1048576 / 8010 gives 130 rows;
    // narrow rows stop at 1024. The inner max avoids a division by zero when no column is bound.
    const std::size_t blockRows = std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(1, rowBytes), 1, kMostRows);
    const TBlockAttributes restore{statement};
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c])
            continue;
        TBoundColumn &column = *columns[c];
        // Sized for the full block before binding, since the driver keeps the address: a later
        // resize could move the array away from it.
        column.values.resize(column.width * blockRows);
        column.indicators.resize(blockRows);
        // ODBC numbers result columns from 1, hence c + 1.
        if (!SQL_SUCCEEDED(SQLBindCol(statement, SQLUSMALLINT(c + 1), column.cType, column.values.data(), SQLLEN(column.width),
                                      column.indicators.data())))
            return TOdbcResultRows::OdbcError(statement, QStringLiteral("Unable to bind column"), QSqlError::StatementError);
    }
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> statuses(blockRows);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0);
    // A driver that refuses blocks has not moved the cursor yet, so the caller can still read the
    // rows another way.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(blockRows)), 0)))
        return std::nullopt;
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0);

    const int count = store.ColumnCount();
    TRowStore::RowBuilder row(store);
    std::string utf8;
    for (;;) {
        // Each fetch overwrites the arrays, so a block is copied out completely before the next
        // one.
        const SQLRETURN r = SQLFetchScroll(statement, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return TOdbcResultRows::OdbcError(statement, QStringLiteral("Unable to fetch next"), QSqlError::StatementError);
        // Only the first fetched entries are valid, as the last block is usually short: 2500 rows
        // in blocks of 1024 come as 1024, 1024 and 452.
        for (std::size_t i = 0; i < fetched; ++i) {
            // A fetch can succeed as a whole while a single row failed, which only its status
            // shows. Records of earlier rows stay in the list.
            if (statuses[i] == SQL_ROW_ERROR)
                return TOdbcResultRows::OdbcError(statement, QStringLiteral("Unable to fetch next"), QSqlError::StatementError);
            // The builder gets exactly one value per store column, in the store's order, so a
            // missing column must still add its NULL.
            for (int s = 0; s < count; ++s) {
                const int c = resultColumns.value(s, -1);
                const TBoundColumn *column = c >= 0 && std::size_t(c) < columns.size() && columns[std::size_t(c)]
                                                 ? &*columns[std::size_t(c)] : nullptr;
                const SQLLEN indicator = column ? column->indicators[i] : SQL_NULL_DATA;
                if (indicator == SQL_NULL_DATA) {
                    row.AddNull();
                    continue;
                }
                const char *value = column->values.data() + i * column->width;
                const bool integerColumn = store.Kind(s) == TRowStore::ColumnKind::Integer;
                // The indicator holds the full length even when the value was cut. Text also needs
                // room for its terminator: in a cell of 66 bytes 64 fit, so an indicator of 66
                // already means a loss. Integers and reals have a fixed size and skip the check.
                if (column->kind != TOdbcResultRows::Kind::Integer && column->kind != TOdbcResultRows::Kind::Real
                    && (indicator == SQL_NO_TOTAL || std::size_t(indicator) > column->width
                        || (column->cType == SQL_C_WCHAR && std::size_t(indicator) == column->width)))
                    return QSqlError(QStringLiteral("QODBC: Unable to fetch next"),
                                     QStringLiteral("A value is longer than its column says"), QSqlError::StatementError);
                switch (column->kind) {
                case TOdbcResultRows::Kind::Integer: {
                    const qint64 v = *reinterpret_cast<const SQLBIGINT *>(value);
                    if (integerColumn)
                        row.AddInteger(v);
                    else
                        row.AddValue(qlonglong(v));
                    break;
                }
                case TOdbcResultRows::Kind::Real:
                    row.AddValue(*reinterpret_cast<const double *>(value));
                    break;
                case TOdbcResultRows::Kind::Decimal:
                    row.AddValue(TOdbcResultRows::WholeNumber(Text(*column, i)));
                    break;
                case TOdbcResultRows::Kind::Bytes:
                    // Only the digits are made upper case, so the bytes 0A FF become 0x0AFF.
                    // fromRawData copies nothing, but toHex makes a new array before the block is
                    // overwritten.
                    row.AddValue(QStringLiteral("0x")
                                 + QString::fromLatin1(QByteArray::fromRawData(value, qsizetype(indicator)).toHex().toUpper()));
                    break;
                case TOdbcResultRows::Kind::Text:
                    // Text meant for an integer column goes through AddValue as a QString; other
                    // text is added as UTF-8 from one buffer reused for every cell.
                    if (integerColumn) {
                        row.AddValue(Text(*column, i));
                    } else {
                        utf8.clear();
                        AppendUtf8(reinterpret_cast<const char16_t *>(value), std::size_t(indicator) / sizeof(SQLWCHAR), utf8);
                        row.AddText(utf8);
                    }
                    break;
                }
            }
            records.push_back(row.Finish());
        }
    }
    store.Squeeze();
    // A default QSqlError carries no error and so means success, unlike the empty optional.
    return QSqlError();
}
