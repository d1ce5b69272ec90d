#include "platform/db/drivers/sqlite/TSqliteDialect.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/sqlite/TSqliteChangeProbe.h"
#include "platform/db/drivers/sqlite/TSqliteFetch.h"
#include "platform/db/drivers/sqlite/TSqliteFileWatch.h"
#include "platform/db/drivers/sqlite/TSqliteSideReader.h"
#include "platform/db/drivers/sqlite/TSqliteTableRead.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

void TSqliteDialect::Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds,
                               std::chrono::milliseconds commandTimeout) const
{
    db.setDatabaseName(cs.DataSource());
    // How long a statement waits for another process's lock on the file.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max<qint64>(0, commandTimeout.count())));
}

void TSqliteDialect::AfterOpen(QSqlDatabase &db) const
{
    // The second statement reads the file, so a file that is not a database fails here, at open.
    const QString statements[] = {QStringLiteral("PRAGMA foreign_keys = ON"),
                                  QStringLiteral("SELECT count(*) FROM sqlite_master")};
    for (const QString &sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw EDatabaseError(ErrorText(query.lastError()));
    }
}

void TSqliteDialect::LimitLockWait(QSqlDatabase &db, int milliseconds) const
{
    const QVariant handle = db.driver()->handle();
    if (db.isOpen() && handle.isValid() && std::strcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite3_busy_timeout(*static_cast<sqlite3 *const *>(handle.constData()), std::max(0, milliseconds));
}

TSqlStatement TSqliteDialect::TableColumnsStatement(const QString &table) const
{
    return {QStringLiteral("SELECT p.name, p.type, p.pk, m.sql FROM sqlite_master AS m "
                           "JOIN pragma_table_info(m.name) AS p "
                           "WHERE m.type IN ('table', 'view') AND m.name = ? COLLATE NOCASE ORDER BY p.cid"),
            {table}};
}

QList<TSqlStatement> TSqliteDialect::ReserveKey(const QString &, const QString &keyColumn,
                                               const QStringList &sharedKeyTables, bool) const
{
    if (keyColumn.isEmpty() || sharedKeyTables.isEmpty())
        return {};
    // A file made before the key table has none yet: it is made, and the space's row seeded, at
    // the first use, inside the unit of work. Each key taken is above the greatest key the tables
    // hold and the greatest an AUTOINCREMENT key of theirs was ever given (sqlite_sequence, which
    // keeps the keys of deleted rows; the key table's own AUTOINCREMENT makes sure it exists).
    const QString generators = QuoteIdentifier(QStringLiteral("KeyGenerators"));
    TSqlStatement make{QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "\"KeySpace\" TEXT NOT NULL UNIQUE, \"LastKey\" INTEGER NOT NULL)")
                           .arg(generators),
                       {}};
    TSqlStatement take;
    QStringList names;
    for (const QString &table : sharedKeyTables)
        names << Parameter(table, take.values);
    const QString everGiven = QStringLiteral("SELECT MAX(seq) FROM sqlite_sequence WHERE name COLLATE NOCASE IN (%1)")
                                  .arg(names.join(QStringLiteral(", ")));
    take.sql = QStringLiteral("INSERT INTO %1 (\"KeySpace\", \"LastKey\") "
                              "VALUES (?, MAX(COALESCE((%2), 0), COALESCE((%3), 0)) + 1) "
                              "ON CONFLICT (\"KeySpace\") DO UPDATE SET \"LastKey\" = "
                              "MAX(\"LastKey\" + 1, excluded.\"LastKey\") RETURNING \"LastKey\"")
                   .arg(generators, GreatestKey(sharedKeyTables, keyColumn).sql, everGiven);
    take.values.prepend(sharedKeyTables.first());
    return {make, take};
}

TColumnList TSqliteDialect::ColumnsFromCatalog(QSqlQuery &rows) const
{
    TColumnList columns;
    int keyColumns = 0;
    bool withoutRowid = false;
    while (rows.next()) {
        TColumnInfo column;
        column.name = rows.value(0).toString();
        SetKindFromTypeName(column, rows.value(1).toString(), 0);
        column.primaryKey = rows.value(2).toInt() > 0;
        keyColumns += column.primaryKey ? 1 : 0;
        withoutRowid = rows.value(3).toString().contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
        columns.append(column);
    }
    // A lone key declared INTEGER is the rowid itself: SQLite assigns it when none is given.
    if (keyColumns == 1 && !withoutRowid) {
        for (TColumnInfo &column : columns) {
            if (column.primaryKey && column.typeName.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                column.type = TFieldType::ftAutoInc;
                column.autoIncrement = true;
            }
        }
    }
    return columns;
}

QString TSqliteDialect::NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const
{
    // A text column may hold a BLOB another program stored: compared as the text it holds.
    if (original.text)
        return QStringLiteral("CAST(") + quotedColumn + QStringLiteral(" AS TEXT) IS ") + Parameter(original.value, values);
    return quotedColumn + QStringLiteral(" IS ") + Parameter(original.value, values);
}

QSqlError TSqliteDialect::FetchRows(const QSqlDatabase &db, QSqlQuery &query, const QString &sql,
                                    const QList<int> &resultColumns, TRowStore &store,
                                    std::vector<TRowStore::Record> &records, const QString &wholeTable) const
{
    if (!TSqliteFetch::Available(db))
        return TSqlDialect::FetchRows(db, query, sql, resultColumns, store, records, wholeTable);
    const QStringList names = TResultReader::ColumnNames(query.record());
    query.finish();
    if (!wholeTable.isEmpty() && TSqliteTableRead::Read(db, wholeTable, resultColumns, names, store, records))
        return {};
    TSqliteFetch::Fetch(db, sql, resultColumns, store, records);
    return {};
}

std::shared_ptr<const TSideReader> TSqliteDialect::SideReader(const QSqlDatabase &db) const
{
    if (!TSqliteFetch::Available(db) || !QFileInfo(db.databaseName()).isFile())
        return nullptr;
    return std::make_shared<TSqliteSideReader>(db.databaseName());
}

std::unique_ptr<TDatabaseWatch> TSqliteDialect::NewWatch() const
{
    return std::make_unique<TSqliteFileWatch>();
}

std::unique_ptr<TChangeProbe> TSqliteDialect::NewChangeProbe(const QSqlDatabase &db) const
{
    if (!TSqliteFetch::Available(db) || !QFileInfo(db.databaseName()).isFile())
        return nullptr;
    return std::make_unique<TSqliteChangeProbe>(db);
}
