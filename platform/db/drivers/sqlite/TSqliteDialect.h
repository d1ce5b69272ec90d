#pragma once

#include "platform/db/drivers/TSqlDialect.h"

// SQLite through QSQLITE; "Data Source" is the database file.
class TSqliteDialect : public TSqlDialect
{
public:
    QString Name() const override { return QStringLiteral("SQLite"); }
    QString QtDriver() const override { return QStringLiteral("QSQLITE"); }
    bool OpensFile() const override { return true; }
    void Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds connectTimeout,
                   std::chrono::milliseconds commandTimeout) const override;
    void AfterOpen(QSqlDatabase &db) const override;
    void LimitLockWait(QSqlDatabase &db, int milliseconds) const override;
    // A deferred transaction: its first read fixes the commit every later read sees.
    QStringList BeginReadSnapshot() const override { return {QStringLiteral("BEGIN")}; }

    // Straight through SQLite's C API into the store (TSqliteFetch), a whole table in pieces at
    // once where that gives the rows of one read (TSqliteTableRead).
    QSqlError FetchRows(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                        TRowStore &store, std::vector<TRowStore::Record> &records,
                        const QString &wholeTable = QString()) const override;
    // Read-only connections of their own to the database file (none for an in-memory database).
    std::shared_ptr<const TSideReader> SideReader(const QSqlDatabase &db) const override;
    // The file, replaced, moved away or made writable behind the program's back (TSqliteFile).
    std::unique_ptr<TDatabaseWatch> NewWatch() const override;
    // PRAGMA data_version on a connection of its own (TSqliteChangeProbe); none for an
    // in-memory database.
    std::unique_ptr<TChangeProbe> NewChangeProbe(const QSqlDatabase &db) const override;

    TSqlStatement TableColumnsStatement(const QString &table) const override;
    // A shared key space takes its keys from its row in a key table of the file ("KeyGenerators",
    // made at first use), moved in the insert's own transaction: a rolled-back insert gives its
    // key back, and a key of a committed row is never handed out again.
    QList<TSqlStatement> ReserveKey(const QString &table, const QString &keyColumn, const QStringList &sharedKeyTables = {},
                                    bool onlyFirstTableTakesKeys = false) const override;
    TColumnList ColumnsFromCatalog(QSqlQuery &rows) const override;

protected:
    QString NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const override;
};
