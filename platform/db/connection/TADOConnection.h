#pragma once

#include "platform/db/drivers/TSqlDialect.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <memory>

// The one database connection: opened synchronously from an ADO-style connection string,
// kept open. Every statement of the data layer runs through Execute, which binds values,
// turns failures into EDatabaseError with the provider's text, and opens the connection again
// on the next use after it was lost (a failed statement is never retried).
// No wait goes past its timeout: an open waits ConnectionTimeout, a statement CommandTimeout
// (the server's statement timeout, SQLite's wait for another program's lock, and for a server
// whose answer stops coming a watchdog on the socket); each wait shows the busy cursor
// (TDBScreen).
class TSocketWatchdog;
class TStatementBatch;
class TDatabaseWatch;
class TTableReadAhead;

class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *parent = nullptr);
    ~TADOConnection() override;

    const QString &ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString &connectionString);
    bool LoginPrompt() const { return m_loginPrompt; }
    void SetLoginPrompt(bool prompt) { m_loginPrompt = prompt; }
    // The limits, in milliseconds (settings in seconds are converted where they are read).
    std::chrono::milliseconds ConnectionTimeout() const { return m_connectionTimeout; }
    void SetConnectionTimeout(std::chrono::milliseconds timeout) { m_connectionTimeout = timeout; }
    std::chrono::milliseconds CommandTimeout() const { return m_commandTimeout; }
    void SetCommandTimeout(std::chrono::milliseconds timeout) { m_commandTimeout = timeout; }

    void Open();             // throws EDatabaseError; the password never appears in its text
    void Close();
    bool Connected() const;
    // Opens the connection when it is not open (datasets call this before they fetch).
    void EnsureOpen();

    const TSqlDialect &Dialect() const;
    QSqlDatabase Database() const;

    // Prepares and runs one statement; forward-only. Throws EDatabaseError on failure.
    QSqlQuery Execute(const QString &sql, const QVariantList &values = {});
    QSqlQuery Execute(const TSqlStatement &statement) { return Execute(statement.sql, statement.values); }
    // Runs the statements in order, in one round trip where the driver sends them together, and
    // hands each result to each in order (with its statement's index). At the first failure,
    // once the results before it were handed on, throws EDatabaseError; nothing after it runs.
    // Meant for a unit of work (TTransaction): outside one, statements sent together may be
    // stored together or not at all, where one by one each is stored on its own.
    void ExecuteBatch(QList<TSqlStatement> statements, const std::function<void(qsizetype, QSqlQuery &)> &each);
    // The batch the writers add their statements to, while a unit of work gathers them (set by
    // TStatementBatch); null when statements run at once.
    TStatementBatch *Batch() const { return m_batch; }
    void SetBatch(TStatementBatch *batch) { m_batch = batch; }
    // Rows a unit of work's inserts handed back, kept from its commit to the end of the next
    // statement, so that showing them in other datasets right after the commit asks the server
    // nothing: RememberStored during the unit, TakeStored (once) after it.
    void RememberStored(const QString &table, const QVariant &key, const QSqlRecord &row);
    std::optional<QSqlRecord> TakeStored(const QString &table, const QVariant &key);
    // A table's columns from the catalog, asked once while the connection stays open.
    TColumnList TableColumns(const QString &table);
    // Asks the catalog for these tables at once, where the backend can (each table's columns
    // then come from what it answered); returns the rows each holds as the server estimates
    // them (-1 where not known).
    std::map<QString, double> AskCatalog(const QStringList &tables);
    // Reads the rows of a statement without values straight into store where the driver can
    // (TSqlDialect::ReadRows), bind getting the result's columns before the rows come and
    // giving each store column's result column. Nothing, with nothing read, where it cannot: the
    // caller reads through Execute. Throws EDatabaseError on failure.
    std::optional<QSqlRecord> ReadRows(const QString &sql, const TSqlDialect::RowsBind &bind, TRowStore &store,
                                       std::vector<TRowStore::Record> &records);
    // Reads the rows of a statement Execute ran, as a wait of its own (the busy cursor, the
    // watchdog on the socket): fetch gives the driver's error, if any, which is thrown as
    // Raise does (or as the watchdog's cut).
    void Fetch(const std::function<QSqlError()> &fetch);
    // Throws the error as EDatabaseError with the provider's text; a lost connection is opened
    // again on the next use.
    [[noreturn]] void Raise(const QSqlError &error);

    // Before a write: a database that was replaced at its path or made writable since it was
    // opened (a SQLite file, TDatabaseWatch) is opened again, so that the write goes to the
    // file that is there now; when it is gone, the write is refused with a message that says
    // so. Throws EDatabaseError.
    void BeforeWrite();

    // Transactions, counted: only the outermost Begin and Commit reach the database, and a
    // rollback at any depth undoes the whole unit. Use TTransaction rather than these.
    void BeginTransaction();
    void CommitTransaction();          // throws EDatabaseError, after rolling back, on failure
    void RollbackTransaction() noexcept;
    // Whether a unit of work is open.
    bool InTransaction() const { return m_transactionDepth > 0; }

    // Until the deadline no wait goes past it: an open waits at most what is left, a statement
    // gives up when it is reached (past it, a statement still gets a short limit, never none),
    // and once an open has failed, no time is left for an open, or a statement ran out of time
    // past the deadline, every further open and statement fails at once, with that failure,
    // instead of waiting again. The data module sets one for its start;
    // QDeadlineTimer::Forever ends it.
    void SetWaitDeadline(QDeadlineTimer deadline);

    // For the datasets about to open on these tables: asks the catalog for all of them at once
    // (AskCatalog), and starts reading them whole in parallel where the driver's side reader is
    // worth it (a SQLite file, a PostgreSQL server).
    void ReadTablesAhead(const QStringList &tables);
    // The read-ahead of a table, if there is one (see TTableReadAhead).
    TTableReadAhead *ReadAhead() const { return m_readAhead.get(); }

private:
    class TWait;

    void OpenDatabase();
    // The milliseconds a wait of this timeout may take, cut to what is left before the deadline.
    int WaitLimit(int timeoutMs) const;
    // The milliseconds a statement may wait: the command timeout cut to the deadline, but never
    // below a short least (or none at all).
    int StatementLimit() const;
    void ThrowWhenStartGaveUp() const;
    // Sends the BEGIN that waited, on its own (before what cannot go with it).
    void SendPendingBegin();
    [[noreturn]] void Fail(const QSqlError &error, TWait &wait);

    QString m_connectionString;
    QString m_connectionName;
    bool m_loginPrompt = false;
    std::chrono::milliseconds m_connectionTimeout{15000};
    std::chrono::milliseconds m_commandTimeout{30000};
    bool m_lost = false;
    QDeadlineTimer m_waitDeadline{QDeadlineTimer::Forever};
    int m_waitDeadlineSeconds = 0;
    QString m_failureBeforeDeadline;
    std::unique_ptr<TSocketWatchdog> m_watchdog;
    std::unique_ptr<TDatabaseWatch> m_watch;       // the driver's, made at the first open
    int m_transactionDepth = 0;
    bool m_beginPending = false;       // BEGIN waits to go with the unit's first statements
    TStatementBatch *m_batch = nullptr;
    std::map<std::pair<QString, qint64>, QSqlRecord> m_storing;   // this unit's, until its commit
    std::map<std::pair<QString, qint64>, QSqlRecord> m_stored;    // the last unit's
    bool m_rollbackOnly = false;       // an inner unit failed: the outermost may not commit
    mutable std::unique_ptr<TSqlDialect> m_dialect;    // chosen from the connection string
    std::map<QString, TColumnList> m_tableColumns;   // what the catalog said, by the name asked
    std::unique_ptr<TTableReadAhead> m_readAhead;
};
