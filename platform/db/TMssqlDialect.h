#pragma once

#include "TMssqlOdbcString.h"
#include "TSqlDialect.h"

// Microsoft SQL Server through QODBC: FreeTDS by default, or the ODBC driver named by the
// connection string's "Driver".
//
// Strings travel as UTF-16LE bytes and are turned into NVARCHAR by the server
// (CAST(CAST(? AS VARBINARY(MAX)) AS NVARCHAR(MAX))): Qt's ODBC driver binds strings as narrow
// text when the driver is FreeTDS, which loses every character outside the server's code page.
class TMssqlDialect : public TSqlDialect
{
public:
    QString Name() const override { return QStringLiteral("SQL Server"); }
    QString QtDriver() const override { return QStringLiteral("QODBC"); }
    void Configure(QSqlDatabase &db, const TConnectionString &cs, int connectTimeoutSeconds,
                   int commandTimeoutSeconds) const override;

    // The ODBC connection string that Configure gives the driver, as the driver receives it.
    static QString OdbcConnectionString(const TConnectionString &cs, int commandTimeoutSeconds = 0,
                                        TMssqlOdbcString::Braces freeTdsBraces = TMssqlOdbcString::Braces::UpToBraceSemicolon);
    // Every statement is prepared, so that each has the command timeout as its query timeout.
    bool PreparesEveryStatement() const override { return true; }
    // SQL Server waits for another session's lock without end unless told (SET LOCK_TIMEOUT).
    void LimitLockWait(QSqlDatabase &db, int milliseconds) const override;
    void LimitStatement(QSqlQuery &query, int seconds) const override;
    QString OpenFailureText(const QSqlError &error, const TConnectionString &cs) const override;

    QString QuoteIdentifier(const QString &name) const override;

    TSqlStatement TableColumnsStatement(const QString &table) const override;
    TColumnList ColumnsFromCatalog(QSqlQuery &rows) const override;

    // The insert's batch switches IDENTITY_INSERT off itself; this makes sure of it when a driver
    // stops reading the batch after the inserted row.
    QList<TSqlStatement> AfterExplicitKeyInsert(const QString &table, const QString &keyColumn) const override;

    QString ErrorText(const QSqlError &error) const override;
    bool IsConnectionLost(const QSqlError &error) const override;
    bool IsConnectionDead(const QSqlDatabase &db) const override;

    QString Parameter(const QVariant &value, QVariantList &values) const override;
    // What is bound for a string: its UTF-16LE bytes (a null QByteArray for a null string).
    static QByteArray Utf16Bytes(const QString &text);

protected:
    TReadBack InsertReadBack() const override;
    // One batch, so the setting cannot outlive the insert on this session.
    QString WithIdentityInsert(const QString &quotedTable, const QString &insert) const override;
    QString NullSafeEquals(const QString &quotedColumn, const QVariant &value, QVariantList &values) const override;
};
