#pragma once

#include "platform/db/drivers/TSqlDialect.h"

// PostgreSQL, through QPSQL or through QODBC with psqlODBC (when the connection string names a
// "Driver"). Every identifier is quoted: psqlODBC folds unquoted names to lower case.
class TPostgresDialect : public TSqlDialect
{
public:
    enum class Driver { Native, Odbc };
    explicit TPostgresDialect(Driver driver = Driver::Native) : m_driver(driver) {}

    QString Name() const override { return QStringLiteral("PostgreSQL"); }
    QString QtDriver() const override;
    void Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds connectTimeout,
                   std::chrono::milliseconds commandTimeout) const override;
    int Socket(const QSqlDatabase &db) const override;
    // Through QPSQL, a read-only transaction at REPEATABLE READ: one snapshot for all its reads.
    QStringList BeginReadSnapshot() const override;
    void AfterOpen(QSqlDatabase &db) const override;
    QString OpenFailureText(const QSqlError &error, const TConnectionString &cs) const override;
    TServerCertificates ServerCertificates(const TConnectionString &cs, int timeoutMs) const override;

    // Through psqlODBC the rows are read through the statement's ODBC handle (TOdbcResultRows).
    std::unique_ptr<TResultReader::Rows> ResultRows(QSqlQuery &query) const override;
    // Through QPSQL a copy of the connection reads beside it; an ODBC session has none.
    std::shared_ptr<const TSideReader> SideReader(const QSqlDatabase &db) const override;
    std::unique_ptr<TChangeProbe> NewChangeProbe(const QSqlDatabase &db) const override;
    // Through libpq on the QPSQL connection's own PGconn: one unnamed statement (TPostgresResult).
    std::optional<QSqlQuery> ExecuteDirect(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                           std::chrono::milliseconds limit, QSqlError &error) const override;
    // Through QPSQL the statements of a batch go in libpq's pipeline, one round trip.
    bool SendsBatches() const override { return m_driver == Driver::Native; }
    std::optional<std::vector<QSqlQuery>> ExecuteBatch(const QSqlDatabase &db, const QList<TSqlStatement> &statements,
                                                       QSqlError &error) const override;
    // Through libpq on the QPSQL connection's own PGconn (TPostgresFetch).
    std::optional<QSqlRecord> ReadRows(const QSqlDatabase &db, const QString &sql, const RowsBind &bind, TRowStore &store,
                                       std::vector<TRowStore::Record> &records, QSqlError &error) const override;

    TSqlStatement TableColumnsStatement(const QString &table) const override;
    TColumnList ColumnsFromCatalog(QSqlQuery &rows) const override;
    std::optional<TSqlStatement> TablesColumnsStatement(const QStringList &tables) const override;
    std::map<QString, TTableCatalog> TablesFromCatalog(QSqlQuery &rows, const QStringList &tables) const override;

    QList<TSqlStatement> AfterExplicitKeyInsert(const QString &table, const QString &keyColumn) const override;
    QList<TSqlStatement> ReserveKey(const QString &table, const QString &keyColumn, const QStringList &sharedKeyTables = {},
                                    bool onlyFirstTableTakesKeys = false) const override;
    bool KeysNeverGivenTwice() const override { return true; }
    // currval of the sequence ReserveKey moved.
    std::optional<TSqlStatement> ReservedKey(const QString &table, const QString &keyColumn,
                                             const QStringList &sharedKeyTables = {}) const override;

    QString ErrorText(const QSqlError &error) const override;
    bool IsConnectionLost(const QSqlError &error) const override;

protected:
    // Needed for GENERATED ALWAYS keys, harmless for the others.
    QString ExplicitKeyClause() const override;
    QString NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const override;

private:
    Driver m_driver;
    mutable QByteArray m_pinnedDigest;   // of the certificate pinned, from the last Configure
    mutable std::chrono::milliseconds m_commandTimeout{0};   // from the last Configure
};
