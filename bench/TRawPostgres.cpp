/*
 * Fetches whole PostgreSQL tables through libpq on several connections at once, either as text
 * results or as a binary COPY stream. The threads of one Read take tables from a shared counter
 * until none is left, and each table is filled by the one thread that took it. Integer columns go
 * to one list and other values to a byte arena with their end offsets, row after row. Connections
 * are either opened and closed within the Read or held by the object until its destructor.
 */
#include "TRawPostgres.h"

#include "TBenchPostgres.h"

#include <libpq-fe.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Quotes an environment variable for a libpq connection string, where a quote or backslash inside
// a value needs a backslash before it: it's becomes 'it\'s'. An unset variable becomes ''.
std::string Value(const char *variable)
{
    const char *value = std::getenv(variable);
    std::string quoted = "'";
    for (const char *c = value ? value : ""; *c; ++c) {
        if (*c == '\'' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    return quoted + "'";
}

// Decides where a column's values go: to the integers, or for any other type to the text arena.
bool IsInteger(Oid type)
{
    return type == 20 || type == 21 || type == 23;
}

std::uint32_t Get32(const char *p)
{
    // Copied out because p can stand at any byte of the buffer, aligned or not. The value arrives
    // in network byte order: the bytes 0, 0, 1, 2 give 258.
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

} // namespace

TRawPostgres::TRawPostgres(int goods)
{
    m_conninfo = "host=" + Value("MAGAZIN_TEST_PG_HOST") + " port=" + Value("MAGAZIN_TEST_PG_PORT")
        + " user=" + Value("MAGAZIN_TEST_PG_USER") + " password=" + Value("MAGAZIN_TEST_PG_PASSWORD")
        + " dbname='" + TBenchPostgres::DatabaseName(goods).toStdString() + "' sslmode=verify-full sslrootcert="
        + Value("MAGAZIN_TEST_PG_CAFILE") + " connect_timeout=10";
}

TRawPostgres::~TRawPostgres()
{
    // PQconnectdb returns an object even when connecting fails, and that has to be finished too.
    for (PGconn *conn : m_held)
        PQfinish(conn);
}

void TRawPostgres::Hold(int connections)
{
    // Only adds what is lacking, so connections from an earlier call are used again and the number
    // never shrinks.
    while (int(m_held.size()) < connections)
        m_held.push_back(PQconnectdb(m_conninfo.c_str()));
}

std::size_t TRawPostgres::Read(const std::vector<std::string> &tables, int connections, Format format, bool held)
{
    if (m_tables.size() != tables.size()) {
        m_tables.clear();
        for (const std::string &name : tables)
            m_tables.push_back(Table{name, {}, {}, {}, 0});
    }
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    const auto reader = [&](int index) {
        PGconn *conn = held ? m_held[std::size_t(index)] : PQconnectdb(m_conninfo.c_str());
        // This thread gives up but the others carry on; the failed flag makes the whole Read
        // return 0.
        if (PQstatus(conn) != CONNECTION_OK) {
            failed = true;
            if (!held)
                PQfinish(conn);
            return;
        }
        // The atomic increment hands each index to one thread only. With three tables and two
        // connections, whichever thread is done first takes the third.
        for (std::size_t t = next++; t < m_tables.size(); t = next++) {
            Table &table = m_tables[t];
            // Emptied first, since a repeated Read would otherwise append to the values of the one
            // before.
            table.integers.clear();
            table.textEnds.clear();
            table.text.clear();
            table.rows = 0;
            const std::string quoted = "\"" + table.name + "\"";
            if (format == Format::Text) {
                // PQexec returns only when the whole result is in memory, so this format holds a
                // table twice while it is copied.
                PGresult *result = PQexec(conn, ("SELECT * FROM " + quoted).c_str());
                if (PQresultStatus(result) != PGRES_TUPLES_OK) {
                    failed = true;
                    PQclear(result);
                    break;
                }
                const int rows = PQntuples(result);
                const int columns = PQnfields(result);
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < columns; ++c) {
                        const char *value = PQgetvalue(result, r, c);
                        if (IsInteger(PQftype(result, c))) {
                            // A NULL integer is stored as 0, which keeps one entry per row and
                            // integer column. A NULL text has length 0 and still gets its end
                            // offset below.
                            table.integers.push_back(PQgetisnull(result, r, c) ? 0 : std::strtoll(value, nullptr, 10));
                        } else {
                            table.text.append(value, std::size_t(PQgetlength(result, r, c)));
                            table.textEnds.push_back(std::uint32_t(table.text.size()));
                        }
                    }
                }
                table.rows = std::size_t(rows);
                PQclear(result);
                continue;
            }
            // The columns' types first, as a program knows its schema.
            PGresult *described = PQexec(conn, ("SELECT * FROM " + quoted + " LIMIT 0").c_str());
            // The COPY stream carries field lengths but no types, so the fields are sorted by this
            // list, by column position.
            std::vector<bool> integer;
            for (int c = 0; c < PQnfields(described); ++c)
                integer.push_back(IsInteger(PQftype(described, c)));
            PQclear(described);
            PGresult *copy = PQexec(conn, ("COPY " + quoted + " TO STDOUT (FORMAT binary)").c_str());
            const bool copying = PQresultStatus(copy) == PGRES_COPY_OUT;
            PQclear(copy);
            if (!copying) {
                failed = true;
                break;
            }
            char *buffer = nullptr;
            int size = 0;
            bool header = true;
            while ((size = PQgetCopyData(conn, &buffer, 0)) > 0) {
                const char *p = buffer;
                if (header) {
                    // The stream opens with a signature and flags, 15 bytes together, then a
                    // 4-byte length of the header extension and the extension itself. With no
                    // extension the first row starts at byte 19.
                    p += 19 + Get32(p + 15);
                    header = false;
                }
                const char *end = buffer + size;
                while (p + 2 <= end) {
                    const auto fields = std::int16_t(ntohs(*reinterpret_cast<const std::uint16_t *>(p)));
                    p += 2;
                    // A row begins with its 16-bit field count; a negative count is the trailer
                    // that ends the data.
                    if (fields < 0)
                        break;
                    for (int c = 0; c < fields; ++c) {
                        const auto length = std::int32_t(Get32(p));
                        p += 4;
                        if (integer[std::size_t(c)]) {
                            table.integers.push_back(length == 4 ? std::int32_t(Get32(p)) : length < 0 ? 0 : 0);
                        } else {
                            if (length > 0)
                                table.text.append(p, std::size_t(length));
                            // Recorded for NULL and empty values as well, so the ends stay in step
                            // with the rows.
                            table.textEnds.push_back(std::uint32_t(table.text.size()));
                        }
                        // A NULL has the length -1 and no bytes after it, so only a positive
                        // length moves p.
                        p += length > 0 ? length : 0;
                    }
                    ++table.rows;
                }
                // libpq allocates a new buffer for each piece it hands over, and the caller has to
                // free it.
                PQfreemem(buffer);
            }
            // The results must be taken until there are none, or the connection is not ready for
            // the next table's command.
            while (PGresult *rest = PQgetResult(conn))
                PQclear(rest);
        }
        if (!held)
            PQfinish(conn);
    };
    // Done before any thread starts, because the readers index m_held without a lock.
    if (held)
        Hold(connections);
    std::vector<std::thread> threads;
    // The calling thread serves as reader 0, so four connections start three threads.
    for (int i = 1; i < connections; ++i)
        threads.emplace_back(reader, i);
    reader(0);
    for (std::thread &thread : threads)
        thread.join();
    // One failed table or connection voids the count. A caller cannot tell this 0 from that of
    // empty tables.
    if (failed)
        return 0;
    std::size_t rows = 0;
    for (const Table &table : m_tables)
        rows += table.rows;
    return rows;
}
