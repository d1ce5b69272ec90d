/*
 * Measures each table first and reads it afterwards. The constructor prepares a SELECT per table,
 * sorts its columns into integer and text by declared type, and asks for row counts and text
 * sizes. ReadTable then fills one integer array, one array of text ends and one byte arena per
 * table from those figures, either table after table on one connection or with a thread and
 * connection per table. RawBytes counts what the last read left there.
 */
#include "TRawTables.h"

#include "TRawSqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>
#include <thread>

namespace {

std::string Quoted(const std::string &name)
{
    return '"' + name + '"';
}

// Looks for INT anywhere in the declared type, ignoring case, so "bigint" counts as an integer and
// "varchar(50)" as text. A column without a declared type gives null and is treated as text.
bool IsIntegerType(const char *declared)
{
    std::string type = declared ? declared : "";
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return type.find("INT") != std::string::npos;
}

} // namespace

const std::vector<std::string> &TRawTables::TableNames()
{
    static const std::vector<std::string> names{"Tovary",  "Type_tovarov", "Proizvoditel", "Salespeople",
                                                "Doljnosti", "Address",    "Otdel",        "Supplier"};
    return names;
}

TRawTables::TRawTables(const QString &path) : m_path(path)
{
    TRawSqlite db(path);
    for (const std::string &name : TableNames()) {
        Table table;
        table.name = name;
        table.select = "SELECT * FROM " + Quoted(name);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db.Handle(), table.select.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot prepare " + table.select);
        // The cast to BLOB makes length count bytes, not characters, which is what the arena
        // needs. Over an empty table sum gives NULL, which coalesce turns into 0.
        std::string sizes = "SELECT count(*)";
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const bool integer = IsIntegerType(sqlite3_column_decltype(statement, c));
            table.integerColumn.push_back(integer);
            if (!integer)
                sizes += std::string(", coalesce(sum(length(CAST(") + Quoted(sqlite3_column_name(statement, c)) + " AS BLOB))), 0)";
        }
        sqlite3_finalize(statement);
        TRawSqlite::Statement count(db, (sizes + " FROM " + Quoted(name)).c_str());
        if (count.Step()) {
            table.rows = std::size_t(count.Integer(0));
            // Result column 0 is the row count, so the text sums start at 1 and advance for text
            // columns only: with integer, text, integer, text they are result columns 1 and 2.
            for (std::size_t c = 0, text = 1; c < table.integerColumn.size(); ++c) {
                if (!table.integerColumn[c])
                    table.textBytes += std::size_t(std::stoll(std::string(count.Text(int(text++)))));
            }
            count.Reset();
        }
        m_tables.push_back(std::move(table));
    }
}

void TRawTables::ReadTable(TRawSqlite &db, Table &table)
{
    const std::size_t integerColumns = std::size_t(std::count(table.integerColumn.begin(), table.integerColumn.end(), true));
    const std::size_t textColumns = table.integerColumn.size() - integerColumns;
    // Clearing keeps the capacity, so a repeated read of the same sizes does not allocate here
    // again.
    table.integers.clear();
    table.integers.reserve(table.rows * integerColumns);
    table.textEnds.clear();
    table.textEnds.reserve(table.rows * textColumns);
    table.text.clear();
    table.text.reserve(table.textBytes);
    TRawSqlite::Statement select(db, table.select.c_str());
    const int columns = int(table.integerColumn.size());
    while (select.Step()) {
        for (int c = 0; c < columns; ++c) {
            if (table.integerColumn[std::size_t(c)]) {
                table.integers.push_back(select.Integer(c));
            } else {
                table.text.append(select.Text(c));
                // Each end is the arena's size after the append, and a text starts where the one
                // before it ended: "ab", "" and "cde" give 2, 2 and 5.
                table.textEnds.push_back(std::uint32_t(table.text.size()));
            }
        }
    }
}

std::size_t TRawTables::ReadAll()
{
    TRawSqlite db(m_path);
    std::size_t rows = 0;
    for (Table &table : m_tables) {
        ReadTable(db, table);
        rows += table.rows;
    }
    return rows;
}

std::size_t TRawTables::ReadAllAtOnce()
{
    std::vector<std::thread> readers;
    std::atomic<bool> failed = false;
    for (Table &table : m_tables) {
        // Each thread writes to its own Table only, and m_tables must not change size while they
        // run. An exception leaving the thread would end the program, so it becomes a flag.
        readers.emplace_back([this, &table, &failed] {
            try {
                TRawSqlite db(m_path, TRawSqlite::Access::ReadOnly);
                ReadTable(db, table);
            } catch (...) {
                failed = true;
            }
        });
    }
    std::size_t rows = 0;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        // All threads are joined before the flag is looked at, as destroying a joinable thread
        // terminates the program.
        readers[i].join();
        rows += m_tables[i].rows;
    }
    if (failed)
        throw std::runtime_error("a table could not be read");
    return rows;
}

void TRawTables::Release()
{
    for (Table &table : m_tables) {
        table.integers = {};
        table.textEnds = {};
        table.text = {};
    }
}

// Text ends are not counted: 10 text bytes and 3 integers make 22. An unknown name gives 0.
std::size_t TRawTables::RawBytes(const std::string &name) const
{
    for (const Table &table : m_tables) {
        if (table.name == name)
            return table.text.size() + 4 * table.integers.size();
    }
    return 0;
}

std::size_t TRawTables::RawBytes() const
{
    std::size_t bytes = 0;
    for (const Table &table : m_tables)
        bytes += table.text.size() + 4 * table.integers.size();
    return bytes;
}
