/*
 * Wraps a connection and its prepared statements so that both are released by their destructors
 * and SQLite error codes become exceptions. A Statement keeps a reference to its TRawSqlite and
 * must be destroyed before it, since sqlite3_close refuses a connection with unfinalized
 * statements. Parameters are numbered from 1, result columns from 0.
 */
#include "TRawSqlite.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

TRawSqlite::TRawSqlite(const QString &path, Access access)
{
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which must be closed here because the
        // destructor does not run after a throwing constructor. The message is copied first, as it
        // belongs to the connection.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
}

TRawSqlite::~TRawSqlite()
{
    sqlite3_close(m_db);
}

void TRawSqlite::Fail(const char *what) const
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

TRawSqlite::Statement::Statement(TRawSqlite &db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db.m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        db.Fail(sql);
}

TRawSqlite::Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void TRawSqlite::Statement::Bind(int index, int value)
{
    sqlite3_bind_int(m_statement, index, value);
}

void TRawSqlite::Statement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void TRawSqlite::Statement::Bind(int index, std::string_view utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
    // step.
    sqlite3_bind_text(m_statement, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool TRawSqlite::Statement::Step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE)
        m_db.Fail("step");
    return false;
}

void TRawSqlite::Statement::Reset()
{
    sqlite3_reset(m_statement);
}

bool TRawSqlite::Statement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int TRawSqlite::Statement::Integer(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

std::int64_t TRawSqlite::Statement::Integer64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::string_view TRawSqlite::Statement::Text(int column) const
{
    // The text is fetched before its length, so that the length is that of the UTF-8 form. NULL
    // gives an empty view. The view holds only until the next Step or Reset.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(m_statement, column))) : std::string_view();
}
