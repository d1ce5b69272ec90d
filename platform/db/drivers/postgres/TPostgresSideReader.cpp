#include "platform/db/drivers/postgres/TPostgresSideReader.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/drivers/postgres/TPostgresFetch.h"

#include <libpq-fe.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

using TConnection = std::unique_ptr<pg_conn, void (*)(pg_conn *)>;

TConnection Connect(const TPostgresTableRead::Settings &settings)
{
    return TConnection(TPostgresTableRead::Connect(settings), [](pg_conn *c) { PQfinish(c); });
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
std::string ExportSnapshot(pg_conn *conn)
{
    PGresult *result = PQexec(conn, (std::string(BeginRepeatableRead) + "; SELECT pg_export_snapshot()").c_str());
    std::string name;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
        name = PQgetvalue(result, 0, 0);
    PQclear(result);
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
    : TClonedConnectionReader(connectionName, std::move(dialect)), m_settings(std::move(settings))
{
}

void TPostgresSideReader::Read(const QString &sql, const QString &, const QList<int> &resultColumns,
                               QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    ReadIn(nullptr, {}, sql, resultColumns, names, store, records);
}

void TPostgresSideReader::ReadTogether(std::vector<Order> &orders) const
{
    if (orders.size() < 2)
        return TSideReader::ReadTogether(orders);
    const TConnection first = Connect(m_settings);
    const std::string snapshot = first ? ExportSnapshot(first.get()) : std::string();
    if (snapshot.empty())
        return TSideReader::ReadTogether(orders);   // each reads, or fails, as it would alone
    // The first connection holds the snapshot until every order has read.
    TBackgroundTasks::RunParts(int(orders.size()), [&](int i) {
        Order &order = orders[std::size_t(i)];
        try {
            ReadIn(i == 0 ? first.get() : nullptr, snapshot, order.sql, order.resultColumns, order.names, *order.store,
                   *order.records);
        } catch (const std::exception &error) {
            order.failed = true;
            order.error = QString::fromUtf8(error.what());
        }
    });
}

void TPostgresSideReader::ReadIn(pg_conn *given, const std::string &snapshot, const QString &sql,
                                 const QList<int> &resultColumns, QStringList &names, TRowStore &store,
                                 std::vector<TRowStore::Record> &records) const
{
    if (!TPostgresFetch::Readable(sql))
        return ReadOnCopy(SnapshotStatements(snapshot), sql, resultColumns, names, store, records);
    TConnection own(nullptr, [](pg_conn *) {});
    if (!given) {
        own = Connect(m_settings);
        if (!own)
            throw EDatabaseError(QStringLiteral("could not connect to the server"));
    }
    pg_conn *conn = given ? given : own.get();
    // On a connection of its own the transaction in the snapshot begins with the read.
    QByteArray before;
    if (!given && !snapshot.empty()) {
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
        result = TPostgresFetch::Read(conn, sql, [&](const QSqlRecord &described) {
            names = TResultReader::ColumnNames(described);
            if (std::any_of(resultColumns.begin(), resultColumns.end(), [&](int c) { return c >= names.size(); }))
                throw ColumnsChanged();
            return resultColumns;
        }, store, records, error, before, before.isEmpty() ? 0 : 2);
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
