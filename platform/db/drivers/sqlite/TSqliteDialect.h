#pragma once

#include "platform/db/drivers/TSqlDialect.h"

// SQLite through QSQLITE; "Data Source" is the database file.
class TSqliteDialect : public TSqlDialect
{
public:
    QString Name() const override { return QStringLiteral("SQLite"); }
    QString QtDriver() const override { return QStringLiteral("QSQLITE"); }
    void Configure(QSqlDatabase &db, const TConnectionString &cs, int connectTimeoutSeconds,
                   int commandTimeoutSeconds) const override;
    void AfterOpen(QSqlDatabase &db) const override;
    void LimitLockWait(QSqlDatabase &db, int milliseconds) const override;

    TSqlStatement TableColumnsStatement(const QString &table) const override;
    // A shared key space takes its keys from its row in a key table of the file ("KeyGenerators",
    // made at first use), moved in the insert's own transaction: a rolled-back insert gives its
    // key back, and a key of a committed row is never handed out again.
    QList<TSqlStatement> ReserveKey(const QString &table, const QString &keyColumn,
                                    const QStringList &sharedKeyTables = {}) const override;
    TColumnList ColumnsFromCatalog(QSqlQuery &rows) const override;

protected:
    QString NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const override;
};
