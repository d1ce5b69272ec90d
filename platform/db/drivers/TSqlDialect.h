#pragma once

#include "platform/db/drivers/TColumnInfo.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/rows/TRowStore.h"
#include "platform/db/drivers/TServerTrust.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <QVariant>

#include <map>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <set>
#include <optional>
#include <vector>

class TConnectionString;
class TChangeProbe;
class TDatabaseWatch;
class TSideReader;

// A statement with its bound values, in order.
struct TSqlStatement
{
    QString sql;
    QVariantList values;
};
// A TSqlStatement held in a QVariant stands for a value the server works out itself (the key a
// statement sent before it in the same unit took): Parameter puts its SQL in place of a "?".
Q_DECLARE_METATYPE(TSqlStatement)

struct TColumnValue
{
    QString column;
    QVariant value;
    // An original value of a text field: the optimistic check compares it exactly, whatever
    // the column's collation says is equal.
    bool text = false;
};
using TColumnValues = QList<TColumnValue>;

// Everything that differs between backends: the driver, its SQL, how rows are read, whether a
// second reader can run beside the connection, what is noticed of the database changing behind
// the program's back, how errors read. Values are always bound, never spliced into SQL;
// identifiers are quoted here. Nothing outside drivers/ knows which backend it talks to.
class TSqlDialect
{
public:
    virtual ~TSqlDialect() = default;

    virtual QString Name() const = 0;
    // The Qt driver: "QSQLITE", "QPSQL" or "QODBC".
    virtual QString QtDriver() const = 0;
    // Whether the database is a file the driver opens itself (the connection's data source is
    // its path): no server, no login, no certificate.
    virtual bool OpensFile() const { return false; }
    // Sets database name, host, port, user, password and connect options (timeouts) on db; a
    // timeout of zero sets none.
    virtual void Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds connectTimeout,
                           std::chrono::milliseconds commandTimeout) const = 0;
    // Runs right after the driver connected, before anything else goes over the connection
    // (what the dialect needs to know of it, such as its socket).
    virtual void AfterConnect(QSqlDatabase &db) const;
    // Runs once after every successful open (pragmas, session settings), after the lock wait
    // is set.
    virtual void AfterOpen(QSqlDatabase &db) const;
    // How long the next statements may wait for another program's lock (SQLite's busy timeout);
    // nothing for a backend whose statements are limited otherwise.
    virtual void LimitLockWait(QSqlDatabase &db, int milliseconds) const;
    // The socket a statement waits on, for a watchdog to end a wait the server cannot; -1 when
    // the driver does not tell it.
    virtual int Socket(const QSqlDatabase &db) const;
    // Whether a statement without values goes the way of one with values too (ExecuteDirect,
    // else prepared), so that its limit reaches it.
    virtual bool PreparesEveryStatement() const { return false; }
    // Lets the driver cancel a prepared statement that runs longer than this (nothing by default).
    virtual void LimitStatement(QSqlQuery &query, std::chrono::milliseconds limit) const;
    // A timeout in the whole seconds a driver takes, rounded up (zero or less: zero).
    static int WholeSeconds(std::chrono::milliseconds timeout);
    // The text for a failed open: the provider's, or what the dialect finds out about why.
    virtual QString OpenFailureText(const QSqlError &error, const TConnectionString &cs) const;
    // What the server shows of its certificate, read without a login (for an administrator to
    // look at and pin); where the program cannot read it, not reached, with the reason.
    virtual TServerCertificates ServerCertificates(const TConnectionString &cs, int timeoutMs) const;

    // Reads the rows of a statement that ran on query (forward-only, sql its text) into a row
    // store: store column c takes result column resultColumns[c]; wholeTable is the table that
    // sql reads whole, or empty (a backend may read such a table in pieces at once). Throws
    // EDatabaseError when the backend's own read fails; returns the driver's error when the rows
    // stop part-way (none: all read). By default every row is read through ResultRows.
    virtual QSqlError FetchRows(const QSqlDatabase &db, QSqlQuery &query, const QString &sql,
                                const QList<int> &resultColumns, TRowStore &store,
                                std::vector<TRowStore::Record> &records, const QString &wholeTable = QString()) const;
    // Reads the rows of a statement without values, not run yet, straight into store where the
    // driver can: bind gets the result's columns before the rows come, sets the store's kinds
    // and gives each store column's result column. Returns the result's columns; nothing, with
    // nothing read, where the driver cannot (the default: the statement is run through Qt and
    // read by FetchRows). A failure comes back in error.
    using RowsBind = std::function<QList<int>(const QSqlRecord &result)>;
    virtual std::optional<QSqlRecord> ReadRows(const QSqlDatabase &db, const QString &sql, const RowsBind &bind,
                                               TRowStore &store, std::vector<TRowStore::Record> &records,
                                               QSqlError &error) const;
    // Runs a statement with values in one round trip where the driver can do better than Qt's
    // prepared statement; nothing where it cannot (the default: Qt prepares and runs it). A
    // failure comes back in error. limit: how long the statement may run, for a driver that
    // sets it on the statement.
    virtual std::optional<QSqlQuery> ExecuteDirect(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                                   std::chrono::milliseconds limit, QSqlError &error) const;
    // Whether ExecuteBatch sends statements together, so that a unit of work gathers its
    // statements first (TStatementBatch) and BEGIN waits to go with the first of them.
    virtual bool SendsBatches() const { return false; }
    // Runs the statements in order in one round trip where the driver can (libpq's pipeline),
    // each result as a forward-only query; nothing where it cannot (the default: they are run
    // one by one). The first failure comes back in error, with the results of the statements
    // before it; nothing after it runs.
    virtual std::optional<std::vector<QSqlQuery>> ExecuteBatch(const QSqlDatabase &db,
                                                               const QList<TSqlStatement> &statements,
                                                               QSqlError &error) const;
    // How the rows of an executed query are read one by one (TResultReader): through Qt by default.
    virtual std::unique_ptr<TResultReader::Rows> ResultRows(QSqlQuery &query) const;
    // A reader on a connection of its own beside db, for other threads; null where the backend
    // has none (the default).
    virtual std::shared_ptr<const TSideReader> SideReader(const QSqlDatabase &db) const;
    // The statements that begin a transaction in which every read on the connection sees one
    // state of the database, whatever others commit meanwhile, and the one that ends it; none
    // where the connection's reads cannot be held so (the default).
    virtual QStringList BeginReadSnapshot() const { return {}; }
    virtual QString EndReadSnapshot() const { return QStringLiteral("ROLLBACK"); }
    // What looks, before a write, at what became of the database since it was opened; null
    // where nothing is watched (the default).
    virtual std::unique_ptr<TDatabaseWatch> NewWatch() const;
    // How another program's change to the database behind db is noticed, asked off the event
    // loop (TChangeProbe); null where nothing tells it (the default): the rows are then read
    // again at an interval.
    virtual std::unique_ptr<TChangeProbe> NewChangeProbe(const QSqlDatabase &db) const;

    virtual QString QuoteIdentifier(const QString &name) const;
    QString SelectAll(const QString &table) const;
    // The table's row with this key.
    TSqlStatement SelectRow(const QString &table, const TColumnValue &key) const;
    // The table's rows with these keys (numbers written into the statement, for a reader that
    // takes no values).
    QString SelectRows(const QString &table, const QString &keyColumn, const std::set<std::int64_t> &keys) const;

    // The catalog query for a table's columns, and its rows read as columns in the table's
    // order; kinds, sizes, keys and autoincrement from the catalog itself (never from Qt's
    // auto-value flag). No rows: the table does not exist.
    virtual TSqlStatement TableColumnsStatement(const QString &table) const = 0;
    virtual TColumnList ColumnsFromCatalog(QSqlQuery &rows) const = 0;
    // The same for several tables in one statement, where the backend's catalog is asked over
    // the network: each table's columns by the name it was asked by (a table that does not exist
    // has none), and the number of its rows as the server estimates them (-1: not known).
    struct TTableCatalog
    {
        TColumnList columns;
        double estimatedRows = -1;
    };
    virtual std::optional<TSqlStatement> TablesColumnsStatement(const QStringList &tables) const;
    virtual std::map<QString, TTableCatalog> TablesFromCatalog(QSqlQuery &rows, const QStringList &tables) const;

    // Insert that hands back the whole stored row (defaults and the assigned key included).
    // explicitKey: the key column is among values (a detail row carrying its master's key).
    // key: the table's key column as the catalog has it (no name: the table has none).
    virtual TSqlStatement InsertRow(const QString &table, const TColumnValues &values, bool explicitKey,
                                    const TColumnInfo &key = {}) const;
    // Statements to run after an explicit-key insert so the backend never hands that key out.
    virtual QList<TSqlStatement> AfterExplicitKeyInsert(const QString &table, const QString &keyColumn) const;
    // The statements that take the next key for a new row before its insert, inside the insert's
    // transaction, the last one answering one row with the key (NULL when the column has no
    // generator), so that the key is known before anything is written and a save repeated after a
    // lost reply can find out whether the first one was stored. None: the insert assigns the key.
    // With sharedKeyTables (the tables whose rows share one key space, table among them) the key
    // comes from the one generator of that space, named after its first table, which only moves
    // forward and is moved past every key the tables hold (so it is seeded from them where it is
    // new): a key is never handed out twice, not after its row was deleted either.
    // onlyFirstTableTakesKeys: the other tables' rows only ever carry a key of the first table's
    // rows (an employee's rows carry his); where that table's own generator never gives a key
    // twice, the dialect may let it serve, a key another table holds already being refused with
    // the unit and the next attempt given the next key.
    virtual QList<TSqlStatement> ReserveKey(const QString &table, const QString &keyColumn,
                                            const QStringList &sharedKeyTables = {},
                                            bool onlyFirstTableTakesKeys = false) const;
    // Whether a key the generator handed out (an identity, a sequence) is never handed out again,
    // not even when the insert that took it was rolled back: then a save repeated after a failure
    // looks for the key its first attempt was given, and a row with it is that attempt's.
    virtual bool KeysNeverGivenTwice() const { return false; }
    // The key the last statement of ReserveKey took on this session, as an expression for the
    // statements sent after it in the same batch (a TSqlStatement to put in a QVariant); nothing
    // where the server cannot tell it (the default).
    virtual std::optional<TSqlStatement> ReservedKey(const QString &table, const QString &keyColumn,
                                                     const QStringList &sharedKeyTables = {}) const;
    // The greatest key that any of the tables holds (one row, one value; NULL when all are empty).
    TSqlStatement GreatestKey(const QStringList &tables, const QString &keyColumn) const;
    // Update by key and the original values of the changed fields (optimistic locking).
    virtual TSqlStatement UpdateRow(const QString &table, const TColumnValues &newValues, const TColumnValue &key,
                                    const TColumnValues &originals) const;
    // Delete by key and the original values of the row's fields.
    virtual TSqlStatement DeleteRow(const QString &table, const TColumnValue &key, const TColumnValues &originals) const;
    // Whether UpdateRow and DeleteRow hand back one result row whose last column is the number
    // of rows they touched (an update's row as stored now before it, NULLs when there is none),
    // rather than leaving the count to the driver.
    virtual bool CountsInResult() const { return false; }

    // The provider's text of an error, trailing blanks and full stops removed.
    virtual QString ErrorText(const QSqlError &error) const;
    // Whether the error means the connection is gone (the next use opens it again), or the
    // driver knows the connection to be gone after a failure.
    virtual bool IsConnectionLost(const QSqlError &error) const;
    virtual bool IsConnectionDead(const QSqlDatabase &db) const;

    // The placeholder for one value in a statement of this dialect; appends what is bound for it.
    virtual QString Parameter(const QVariant &value, QVariantList &values) const;

protected:
    // "INSERT INTO table (columns) [explicit key clause] <beforeValues> VALUES (...)", or
    // DEFAULT VALUES when there are none; appends the bound values.
    QString InsertInto(const QString &table, const TColumnValues &values, bool explicitKey,
                       const QString &beforeValues, QVariantList &bound) const;
    // What an insert with an explicit key needs before its values (nothing by default).
    virtual QString ExplicitKeyClause() const;
    // A clause an update or delete has before its WHERE, to count the rows it touches (nothing
    // by default).
    virtual QString CountingClause() const;
    // "column = ?, ..." for the new values; appends the bound values.
    QString Assignments(const TColumnValues &newValues, QVariantList &values) const;
    // "key = ?" and a null-safe comparison for each original value, joined by AND.
    QString KeyAndOriginals(const TColumnValue &key, const TColumnValues &originals, QVariantList &values) const;

    // The name between open and close, every close inside it doubled.
    static QString QuotedWith(const QString &name, QChar open, QChar close);
    // databaseText, or driverText when the provider said nothing.
    static QString ProviderText(const QSqlError &error);
    // Trailing blanks and full stops removed.
    static QString WithoutTrailingStops(const QString &text);
    // The ODBC "[vendor][component]" prefixes taken out; one diagnostic record per line.
    static QString WithoutOdbcPrefixes(const QString &text);
    // Kind and size from a type as the catalog spells it ("int", "nvarchar", "varchar(50)").
    static void SetKindFromTypeName(TColumnInfo &column, const QString &typeName, int size);
    // "col = ?" that also holds when both sides are NULL; appends its bound values.
    virtual QString NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const = 0;
};
