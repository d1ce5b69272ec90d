/*
 * Inserts rows through one reused statement: each Add binds the next parameter, and Row executes
 * the insert and starts over at the first column. Values must therefore come in the table's column
 * order. No transaction is opened here, so that is left to the owner of the connection.
 */
#include "TSqliteRowSink.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

[[noreturn]] void Fail(sqlite3 *db, const std::string &what)
{
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

// INSERT INTO "table" VALUES (?, ?, ...); the table names are the generator's own.
std::string InsertStatement(const QString &table, int columns)
{
    std::string sql = "INSERT INTO \"" + table.toStdString() + "\" VALUES (";
    for (int c = 0; c < columns; ++c)
        sql += c == 0 ? "?" : ", ?";
    return sql + ")";
}

} // namespace

TSqliteRowSink::TSqliteRowSink(sqlite3 *db, const QString &table, int columns) : m_db(db)
{
    const std::string sql = InsertStatement(table, columns);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
        Fail(db, sql);
}

TSqliteRowSink::~TSqliteRowSink()
{
    sqlite3_finalize(m_statement);
}

TRowSink &TSqliteRowSink::Add(int value)
{
    // Incremented before use, because SQLite numbers parameters from 1.
    sqlite3_bind_int(m_statement, ++m_column, value);
    return *this;
}

TRowSink &TSqliteRowSink::Add(const std::string &text)
{
    sqlite3_bind_text(m_statement, ++m_column, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

void TSqliteRowSink::Row()
{
    if (sqlite3_step(m_statement) != SQLITE_DONE)
        Fail(m_db, "insert");
    // The reset keeps the bindings, so a column not added in the next row would repeat this row's
    // value.
    sqlite3_reset(m_statement);
    m_column = 0;
}
