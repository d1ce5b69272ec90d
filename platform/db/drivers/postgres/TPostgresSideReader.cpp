#include "platform/db/drivers/postgres/TPostgresSideReader.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/drivers/postgres/TPostgresFetch.h"

#include <libpq-fe.h>

#include <algorithm>

TPostgresSideReader::TPostgresSideReader(const QString &connectionName, std::shared_ptr<const TSqlDialect> dialect,
                                         TPostgresTableRead::Settings settings)
    : TClonedConnectionReader(connectionName, std::move(dialect)), m_settings(std::move(settings))
{
}

void TPostgresSideReader::Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns,
                               QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    if (!TPostgresFetch::Readable(sql))
        return TClonedConnectionReader::Read(sql, wholeTable, resultColumns, names, store, records);
    const std::unique_ptr<pg_conn, void (*)(pg_conn *)> conn(TPostgresTableRead::Connect(m_settings),
                                                             [](pg_conn *c) { PQfinish(c); });
    if (!conn)
        throw EDatabaseError(QStringLiteral("could not connect to the server"));
    // The columns changed since the dataset read them: nothing is read, the caller sees it in names.
    struct ColumnsChanged
    {
    };
    QSqlError error;
    std::optional<QSqlRecord> result;
    try {
        result = TPostgresFetch::Read(conn.get(), sql, [&](const QSqlRecord &described) {
            names = TResultReader::ColumnNames(described);
            if (std::any_of(resultColumns.begin(), resultColumns.end(), [&](int c) { return c >= names.size(); }))
                throw ColumnsChanged();
            return resultColumns;
        }, store, records, error);
    } catch (const ColumnsChanged &) {
        return;
    }
    if (error.isValid())
        throw EDatabaseError(error.text());
    if (!result) {
        names.clear();
        TClonedConnectionReader::Read(sql, wholeTable, resultColumns, names, store, records);
    }
}

std::optional<TSideReader::TableReads> TPostgresSideReader::ReadTables(const std::map<QString, QString> &statements) const
{
    return TPostgresTableRead::Start(m_settings, statements);
}
