#include "platform/db/drivers/postgres/TPostgresSideReader.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/drivers/postgres/TPostgresFetch.h"

#include <libpq-fe.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using TConnection = std::unique_ptr<pg_conn, void (*)(pg_conn *)>;

// Frees what libcrypto keeps for this thread (its error queue and random generators) when it
// goes out of scope. The reads run on pool threads, which live until the program ends: state
// left on them was reported lost at the end, one run in a few under the leak checker.
struct TThreadTlsRelease
{
    TThreadTlsRelease() = default;
    TThreadTlsRelease(const TThreadTlsRelease &) = delete;
    TThreadTlsRelease &operator=(const TThreadTlsRelease &) = delete;
    ~TThreadTlsRelease() { OPENSSL_thread_stop(); }
};

// A connection of its own; throws what kept it from being made (ENoAnswer for a silent server).
TConnection Connect(const TPostgresTableRead::Settings &settings)
{
    QString failure;
    bool unanswered = false;
    TConnection conn(TPostgresTableRead::Connect(settings, &failure, &unanswered), [](pg_conn *c) { PQfinish(c); });
    if (!conn && unanswered)
        throw ENoAnswer(failure);
    if (!conn)
        throw EDatabaseError(failure);
    return conn;
}

const char *const BeginRepeatableRead = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";

// A snapshot's name as the server gives it: hexadecimal numbers joined by dashes, nothing to quote.
bool PlainSnapshotName(const std::string &name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

// A transaction begun on the first connection, its snapshot exported; empty when that failed.
std::string ExportSnapshot(const TPostgresTableRead::Settings &settings, pg_conn *conn)
{
    std::string name;
    TPostgresTableRead::Watched(settings, conn, [&] {
        PGresult *result = PQexec(conn, (std::string(BeginRepeatableRead) + "; SELECT pg_export_snapshot()").c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            name = PQgetvalue(result, 0, 0);
        PQclear(result);
    });
    return PlainSnapshotName(name) ? name : std::string();
}

QStringList SnapshotStatements(const std::string &snapshot)
{
    if (snapshot.empty())
        return {};
    return {QString::fromLatin1(BeginRepeatableRead),
            QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(QString::fromStdString(snapshot))};
}

} // namespace

TPostgresSideReader::TPostgresSideReader(const QString &connectionName, std::shared_ptr<const TSqlDialect> dialect,
                                         TPostgresTableRead::Settings settings)
    : TClonedConnectionReader(connectionName, std::move(dialect), settings.commandTimeout), m_settings(std::move(settings))
{
}

void TPostgresSideReader::Read(const QString &sql, const QString &, const QList<int> &resultColumns,
                               QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    ReadIn(nullptr, {}, false, sql, resultColumns, names, store, records);
}

void TPostgresSideReader::ReadTogether(std::vector<Order> &orders) const
{
    const TThreadTlsRelease release;   // after the connections below are closed
    if (orders.size() < 2)
        return TSideReader::ReadTogether(orders);
    TConnection first(nullptr, [](pg_conn *) {});
    std::string snapshot;
    try {
        first = Connect(m_settings);
        snapshot = ExportSnapshot(m_settings, first.get());
    } catch (const EDatabaseError &error) {
        // The server is not to be reached now: each read would wait as long again to tell it.
        for (Order &order : orders) {
            order.failed = true;
            order.unanswered = dynamic_cast<const ENoAnswer *>(&error) != nullptr;
            order.error = error.Message();
        }
        return;
    }
    if (snapshot.empty())
        return TSideReader::ReadTogether(orders);   // each reads, or fails, as it would alone
    // Every other connection is made before any reads, at once: a server that goes silent is
    // then told of after one wait, not after a connection's wait and a read's one after the other.
    std::vector<TConnection> connections;
    for (std::size_t i = 0; i < orders.size(); ++i)
        connections.emplace_back(nullptr, [](pg_conn *c) { PQfinish(c); });
    std::mutex failureMutex;
    std::optional<std::pair<QString, bool>> failure;   // the first connection's that failed: text, unanswered
    TBackgroundTasks::RunParts(int(orders.size()) - 1, [&](int part) {
        const TThreadTlsRelease release;
        {
            const std::lock_guard lock(failureMutex);
            if (failure)
                return;
        }
        try {
            connections[std::size_t(part) + 1] = Connect(m_settings);
        } catch (const EDatabaseError &error) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure.emplace(error.Message(), dynamic_cast<const ENoAnswer *>(&error) != nullptr);
        }
    });
    if (failure) {
        for (Order &order : orders) {
            order.failed = true;
            order.unanswered = failure->second;
            order.error = failure->first;
        }
        return;
    }
    // The first connection holds the snapshot until every order has read.
    TBackgroundTasks::RunParts(int(orders.size()), [&](int i) {
        Order &order = orders[std::size_t(i)];
        try {
            ReadIn(i == 0 ? first.get() : connections[std::size_t(i)].get(), snapshot, i == 0, order.sql, order.resultColumns, order.names, *order.store, *order.records);
        } catch (const ENoAnswer &error) {
            order.failed = order.unanswered = true;
            order.error = error.Message();
        } catch (const std::exception &error) {
            order.failed = true;
            order.error = QString::fromUtf8(error.what());
        }
    });
}

void TPostgresSideReader::ReadIn(pg_conn *given, const std::string &snapshot, bool begun, const QString &sql,
                                 const QList<int> &resultColumns, QStringList &names, TRowStore &store,
                                 std::vector<TRowStore::Record> &records) const
{
    const TThreadTlsRelease release;   // after this read's own connection is closed
    if (!TPostgresFetch::Readable(sql))
        return ReadOnCopy(SnapshotStatements(snapshot), sql, resultColumns, names, store, records);
    TConnection own(nullptr, [](pg_conn *) {});
    if (!given)
        own = Connect(m_settings);
    pg_conn *conn = given ? given : own.get();
    // The transaction in the snapshot begins with the read.
    QByteArray before;
    if (!snapshot.empty() && !begun) {
        for (const QString &statement : SnapshotStatements(snapshot))
            before += statement.toLatin1() + ';';
    }
    // The columns changed since the dataset read them: nothing is read, the caller sees it in names.
    struct ColumnsChanged
    {
    };
    QSqlError error;
    std::optional<QSqlRecord> result;
    try {
        TPostgresTableRead::Watched(m_settings, conn, [&] {
            result = TPostgresFetch::Read(conn, sql, [&](const QSqlRecord &described) {
                names = TResultReader::ColumnNames(described);
                if (std::any_of(resultColumns.begin(), resultColumns.end(), [&](int c) { return c >= names.size(); }))
                    throw ColumnsChanged();
                return resultColumns;
            }, store, records, error, before, before.isEmpty() ? 0 : 2);
        });
    } catch (const ColumnsChanged &) {
        return;
    }
    if (error.isValid())
        throw EDatabaseError(error.text());
    if (!result) {
        names.clear();
        ReadOnCopy(SnapshotStatements(snapshot), sql, resultColumns, names, store, records);
    }
}

std::optional<TSideReader::TableReads> TPostgresSideReader::ReadTables(const std::map<QString, QString> &statements) const
{
    return TPostgresTableRead::Start(m_settings, statements);
}
