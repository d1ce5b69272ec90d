#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The baseline of a read from PostgreSQL: libpq alone, with the settings the program's own
// connection has (TLS with the server's certificate checked against the test CA), reading
// whole tables into plain storage (per table an array of integers, one of text ends and one
// byte arena, their room kept from the read before). Each read connects first, as a start
// must; with several connections, each connects and reads tables on a thread of its own.
class TRawPostgres
{
public:
    enum class Format
    {
        Text,         // PQexec of "SELECT * FROM table": the whole result in libpq's text format
        BinaryCopy,   // COPY table TO STDOUT in the binary format, row by row
    };

    // The connection settings of the benchmark database of N goods (MAGAZIN_TEST_PG_*).
    explicit TRawPostgres(int goods);
    ~TRawPostgres();
    // Connections made beforehand and kept, for reads that do not connect (an open on a
    // connection that is already there).
    void Hold(int connections);

    // Reads the tables on `connections` connections at once (each takes the next table not
    // yet read); returns the rows read, or 0 when a read failed.
    // With held, on the connections held instead of connecting.
    std::size_t Read(const std::vector<std::string> &tables, int connections, Format format, bool held = false);

private:
    struct Table
    {
        std::string name;
        std::vector<std::int64_t> integers;
        std::vector<std::uint32_t> textEnds;
        std::string text;
        std::size_t rows = 0;
    };

    std::string m_conninfo;
    std::vector<struct pg_conn *> m_held;
    std::vector<Table> m_tables;
};
