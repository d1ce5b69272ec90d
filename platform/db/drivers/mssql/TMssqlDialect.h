#pragma once

#include "platform/db/drivers/mssql/TMssqlOdbcString.h"
#include "platform/db/drivers/TSqlDialect.h"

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
    void Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds connectTimeout,
                   std::chrono::milliseconds commandTimeout) const override;

    // The ODBC connection string that Configure gives the driver, as the driver receives it.
    static QString OdbcConnectionString(const TConnectionString &cs, int commandTimeoutSeconds = 0,
                                        TMssqlOdbcString::Braces freeTdsBraces = TMssqlOdbcString::Braces::UpToBraceSemicolon);
    // The socket FreeTDS (or Microsoft's driver) connected with, found as soon as it has
    // connected, for the watchdog.
    void AfterConnect(QSqlDatabase &db) const override;
    int Socket(const QSqlDatabase &db) const override;
    // Every statement is run directly on a statement handle of the program's own, its limit set
    // on the handle (TOdbcDirectResult): one round trip each, no prepare and unprepare.
    bool PreparesEveryStatement() const override { return true; }
    std::optional<QSqlQuery> ExecuteDirect(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                           std::chrono::milliseconds limit, QSqlError &error) const override;
    // A block of rows at a time into the store, the columns bound to arrays (TOdbcBlockFetch);
    // a result with a column of no bound value by value.
    QSqlError FetchRows(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                        TRowStore &store, std::vector<TRowStore::Record> &records,
                        const QString &wholeTable = QString()) const override;
    // SQL Server waits for another session's lock without end unless told (SET LOCK_TIMEOUT).
    void LimitLockWait(QSqlDatabase &db, int milliseconds) const override;
    void LimitStatement(QSqlQuery &query, std::chrono::milliseconds limit) const override;
    // Through the statement's ODBC handle (TOdbcResultRows). A session has no second reader.
    std::unique_ptr<TResultReader::Rows> ResultRows(QSqlQuery &query) const override;

    QString QuoteIdentifier(const QString &name) const override;

    TSqlStatement TableColumnsStatement(const QString &table) const override;
    TColumnList ColumnsFromCatalog(QSqlQuery &rows) const override;
    // All the tables of a start in one statement.
    std::optional<TSqlStatement> TablesColumnsStatement(const QStringList &tables) const override;
    std::map<QString, TTableCatalog> TablesFromCatalog(QSqlQuery &rows, const QStringList &tables) const override;

    // Each write is one batch under SET NOCOUNT ON, so that the row counts of its statements (and
    // of triggers) never stand in front of its result: the statement puts the keys of the rows
    // it touched into a table variable (OUTPUT ... INTO, which a table with triggers allows), and
    // the batch ends with the rows as stored now read through it. An insert hands back its row
    // (with an explicit key between SET IDENTITY_INSERT ON and OFF, where the key is an
    // identity); an update its row and the count, a delete the count (CountsInResult).
    TSqlStatement InsertRow(const QString &table, const TColumnValues &values, bool explicitKey,
                            const TColumnInfo &key = {}) const override;
    TSqlStatement UpdateRow(const QString &table, const TColumnValues &newValues, const TColumnValue &key,
                            const TColumnValues &originals) const override;
    TSqlStatement DeleteRow(const QString &table, const TColumnValue &key, const TColumnValues &originals) const override;
    bool CountsInResult() const override { return true; }
    // A shared key space takes its keys from a SEQUENCE named after its first table
    // ("[Tovary_keys]"; the schema script makes it, and a database made before it gets it at the
    // first use, which needs the CREATE SEQUENCE permission), moved past every key the tables hold;
    // where only the first table takes keys, from that table's identity.
    QList<TSqlStatement> ReserveKey(const QString &table, const QString &keyColumn, const QStringList &sharedKeyTables = {},
                                    bool onlyFirstTableTakesKeys = false) const override;
    // The sequence of a shared key space.
    static QString KeySequenceName(const QString &firstTable);
    bool KeysNeverGivenTwice() const override { return true; }

    QString ErrorText(const QSqlError &error) const override;
    bool IsConnectionLost(const QSqlError &error) const override;
    bool IsConnectionDead(const QSqlDatabase &db) const override;

    QString Parameter(const QVariant &value, QVariantList &values) const override;
    // What is bound for a string: its UTF-16LE bytes (a null QByteArray for a null string).
    static QByteArray Utf16Bytes(const QString &text);

protected:
    QString CountingClause() const override;
    // A text compares as its UTF-16 bytes and their number, so that neither the collation (case,
    // accents, "ё" and "е") nor padding hides another user's change; NULL only to NULL.
    QString NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const override;
};
