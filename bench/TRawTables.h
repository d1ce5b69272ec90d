#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TRawSqlite;

// The baseline of a start: the eight tables of "Magazin" read once, one after the other, with
// the plain sqlite3 C API into storage reserved beforehand (the row counts and text sizes are
// asked before the clock starts): per table one array of integers, one array of text offsets
// and one byte arena for all its texts. It is what a program at its best does to hold the rows;
// read at once, eight threads, what a program at its best does on a machine of many cores.
class TRawTables
{
public:
    // The eight tables the program opens as table datasets.
    static const std::vector<std::string> &TableNames();

    // Reads the sizes to reserve; throws std::runtime_error.
    explicit TRawTables(const QString &path);

    // Reads every table into the reserved storage (what is timed); returns the rows read.
    std::size_t ReadAll();
    // The same with every table on a connection and a thread of its own, all at once.
    std::size_t ReadAllAtOnce();
    // Gives the storage back, so that the next read reserves it again.
    void Release();
    // The raw data bytes of the rows read: UTF-8 text bytes plus 4 per integer value.
    std::size_t RawBytes() const;
    // The same for one table.
    std::size_t RawBytes(const std::string &table) const;

private:
    struct Table
    {
        std::string name;
        std::string select;
        std::vector<bool> integerColumn;
        std::size_t rows = 0;
        std::size_t textBytes = 0;
        std::vector<std::int32_t> integers;
        std::vector<std::uint32_t> textEnds;
        std::string text;
    };
    static void ReadTable(TRawSqlite &db, Table &table);

    QString m_path;
    std::vector<Table> m_tables;
};
