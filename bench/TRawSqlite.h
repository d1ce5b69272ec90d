#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The plain sqlite3 C API on a database file, for the baselines our data layer is measured
// against: one connection and one prepared statement at a time. Failures throw
// std::runtime_error.
class TRawSqlite
{
public:
    // ReadOnly opens the file read-only for use on one thread only (no locking of the connection).
    enum class Access { ReadWrite, ReadOnly };
    explicit TRawSqlite(const QString &path, Access access = Access::ReadWrite);
    ~TRawSqlite();
    TRawSqlite(const TRawSqlite &) = delete;
    TRawSqlite &operator=(const TRawSqlite &) = delete;

    sqlite3 *Handle() const { return m_db; }

    class Statement
    {
    public:
        Statement(TRawSqlite &db, const char *sql);
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;

        void Bind(int index, int value);
        void Bind(int index, std::int64_t value);
        void Bind(int index, std::string_view utf8);
        // Steps once: true while there is a row, false when done; the statement is reset and
        // its bindings kept when done.
        bool Step();
        void Reset();
        bool IsNull(int column) const;
        int Integer(int column) const;
        std::int64_t Integer64(int column) const;
        std::string_view Text(int column) const;

    private:
        TRawSqlite &m_db;
        sqlite3_stmt *m_statement = nullptr;
    };

private:
    [[noreturn]] void Fail(const char *what) const;
    sqlite3 *m_db = nullptr;
};
