#include "platform/db/connection/TADOConnection.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/connection/TDBScreen.h"
#include "platform/db/connection/TDriverChoice.h"
#include "platform/db/core/TSocketWatchdog.h"
#include "platform/db/drivers/TDatabaseWatch.h"
#include "platform/db/drivers/TSideReader.h"
#include "platform/db/connection/TTableReadAhead.h"

#include <QAtomicInt>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace {

QString NewConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("magazin-connection-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Drivers do not put the password into their messages; this makes sure of it.
QString WithoutPassword(QString text, const QString &password)
{
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

constexpr int kWatchdogGraceMs = int(TSocketWatchdog::Grace.count());

// After the start's deadline a statement still gets this long for its answer to begin (or its
// command timeout, when that is shorter): a limit is never "none".
constexpr int kLeastAnswerMs = 2000;

} // namespace

// One blocking call into the driver: the busy cursor while it lasts, and the time it may take
// set on the lock wait and on the socket watchdog.
class TADOConnection::TWait
{
public:
    // A wait for the rows of a statement under way sets no lock wait: the session is busy.
    enum class Kind { Statement, Rows };
    explicit TWait(TADOConnection &connection, Kind kind = Kind::Statement)
        : m_connection(connection), m_limitMs(connection.StatementLimit())
    {
        m_started.start();
        QSqlDatabase db = connection.Database();
        const TSqlDialect &dialect = *connection.m_dialect;
        const int socket = dialect.Socket(db);
        if (socket >= 0) {
            if (!connection.m_watchdog)
                connection.m_watchdog = std::make_unique<TSocketWatchdog>();
            m_watchdogMs = m_limitMs + kWatchdogGraceMs;
            m_armed = true;
            connection.m_watchdog->Arm(socket, std::chrono::milliseconds(m_watchdogMs));
        }
        // Under the watchdog: the lock wait is set with a statement of its own where the
        // session needs one.
        if (kind == Kind::Statement)
            dialect.LimitLockWait(db, m_limitMs);
    }
    ~TWait() { Finish(); }
    TWait(const TWait &) = delete;
    TWait &operator=(const TWait &) = delete;

    // Ends the wait; whether the watchdog cut the connection meanwhile (it is lost then).
    bool Finish()
    {
        if (m_armed && m_connection.m_watchdog->Disarm()) {
            m_cut = true;
            m_connection.m_lost = true;
        }
        m_armed = false;
        return m_cut;
    }
    // How long the statement may take.
    std::chrono::milliseconds Limit() const { return std::chrono::milliseconds(m_limitMs); }
    // How long nothing came before the watchdog cut the connection, in whole seconds.
    int WatchdogSeconds() const { return (m_watchdogMs + 999) / 1000; }
    // Whether the wait took a good part of its limit: the server (or a lock) kept it waiting.
    bool RanLong() const { return m_started.elapsed() >= m_limitMs / 2; }

private:
    TADOConnection &m_connection;
    TDBScreen::Wait m_screen;
    QElapsedTimer m_started;
    int m_limitMs = 0;
    int m_watchdogMs = 0;
    bool m_armed = false;
    bool m_cut = false;
};

TADOConnection::TADOConnection(QObject *parent)
    : QObject(parent), m_connectionName(NewConnectionName())
{
}

TADOConnection::~TADOConnection()
{
    Close();
}

void TADOConnection::SetConnectionString(const QString &connectionString)
{
    Close();
    m_connectionString = connectionString;
    m_dialect.reset();
    m_watch.reset();
    try {
        m_dialect = TDriverChoice::ForConnectionString(TConnectionString(connectionString));
    } catch (const EDatabaseError &) {
        // reported by Open and Dialect()
    }
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    Close();
    if (!m_waitDeadline.isForever()) {
        if (m_failureBeforeDeadline.isEmpty() && m_waitDeadline.hasExpired())
            m_failureBeforeDeadline = DbMessages::NoAnswer().arg(m_waitDeadlineSeconds);
        if (!m_failureBeforeDeadline.isEmpty())
            throw EDatabaseError(m_failureBeforeDeadline);
    }
    try {
        OpenDatabase();
    } catch (const EDatabaseError &error) {
        if (!m_waitDeadline.isForever())
            m_failureBeforeDeadline = error.Message();
        throw;
    }
}

void TADOConnection::OpenDatabase()
{
    const TConnectionString cs(m_connectionString);
    if (!m_dialect)
        m_dialect = TDriverChoice::ForConnectionString(cs);

    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->QtDriver(), m_connectionName);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EDatabaseError(DbMessages::ProviderNotFound(m_dialect->QtDriver()));
    }
    const std::chrono::milliseconds connectTimeout(
        m_connectionTimeout.count() > 0 ? std::max(1, WaitLimit(int(m_connectionTimeout.count()))) : 0);
    m_dialect->Configure(db, cs, connectTimeout, m_commandTimeout);
    const TDBScreen::Wait screen;
    bool opened = db.open();
    QString failure = opened ? QString() : m_dialect->OpenFailureText(db.lastError(), cs);
    if (opened) {
        m_dialect->AfterConnect(db);
        try {
            // The session's own statements are waits as any other: limited, and watched.
            TWait wait(*this);
            if (wait.Finish())
                throw EDatabaseError(DbMessages::NoAnswerConnectionClosed().arg(wait.WatchdogSeconds()));
            m_dialect->AfterOpen(db);
        } catch (const EDatabaseError &error) {
            opened = false;
            failure = error.Message();
        }
    }
    if (!opened) {
        db = QSqlDatabase();
        Close();
        throw EDatabaseError(WithoutPassword(failure, cs.Password()));
    }
    m_lost = false;
    m_tableColumns.clear();
    if (!m_watch)
        m_watch = m_dialect->NewWatch();
    if (m_watch)
        m_watch->Opened(db, cs);
}

void TADOConnection::BeforeWrite()
{
    EnsureOpen();
    const TDatabaseWatch::Change change = m_watch ? m_watch->Check() : TDatabaseWatch::Change::None;
    if (change == TDatabaseWatch::Change::None)
        return;
    const QString path = m_watch->Path();
    if (change == TDatabaseWatch::Change::Gone)
        throw EDatabaseError(DbMessages::DatabaseFileGone().arg(path));
    // Inside a unit of work the file stays as it is; the unit's own writes say what failed.
    if (m_transactionDepth > 0)
        return;
    Close();
    try {
        Open();
    } catch (const EDatabaseError &error) {
        throw EDatabaseError(DbMessages::DatabaseFileNotReopened().arg(path, error.Message()));
    }
}

void TADOConnection::Close()
{
    m_stored.clear();
    if (m_watch)
        m_watch->Forget();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_lost = false;
}

bool TADOConnection::Connected() const
{
    return !m_lost && QSqlDatabase::contains(m_connectionName)
        && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void TADOConnection::EnsureOpen()
{
    if (!Connected())
        Open();
}

const TSqlDialect &TADOConnection::Dialect() const
{
    if (!m_dialect)
        m_dialect = TDriverChoice::ForConnectionString(TConnectionString(m_connectionString));   // throws
    return *m_dialect;
}

QSqlDatabase TADOConnection::Database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery TADOConnection::Execute(const QString &sql, const QVariantList &values)
{
    EnsureOpen();
    ThrowWhenStartGaveUp();
    if (m_beginPending) {
        // BEGIN goes with it.
        QSqlQuery result;
        ExecuteBatch({{sql, values}}, [&result](qsizetype, QSqlQuery &query) { result = std::move(query); });
        return result;
    }
    m_stored.clear();
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    TWait wait(*this);
    // Without values the statement runs directly: a driver may prepare with PREPARE, which takes
    // neither DDL nor SHOW.
    bool done = false;
    if (!values.isEmpty() || m_dialect->PreparesEveryStatement()) {
        QSqlError error;
        std::optional<QSqlQuery> direct = m_dialect->ExecuteDirect(Database(), sql, values, wait.Limit(), error);
        if (error.isValid())
            Fail(error, wait);
        if (direct)
            return std::move(*direct);
    }
    if (values.isEmpty() && !m_dialect->PreparesEveryStatement()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        m_dialect->LimitStatement(query, wait.Limit());
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done)
        Fail(query.lastError(), wait);
    return query;
}

void TADOConnection::ExecuteBatch(QList<TSqlStatement> statements, const std::function<void(qsizetype, QSqlQuery &)> &each)
{
    EnsureOpen();
    ThrowWhenStartGaveUp();
    m_stored.clear();
    const bool begins = std::exchange(m_beginPending, false);
    if (begins)
        statements.prepend({QStringLiteral("BEGIN"), {}});
    std::optional<std::vector<QSqlQuery>> results;
    QSqlError error;
    {
        TWait wait(*this);
        results = m_dialect->ExecuteBatch(Database(), statements, error);
        if (wait.Finish())
            throw EDatabaseError(DbMessages::NoAnswerConnectionClosed().arg(wait.WatchdogSeconds()));
    }
    if (results) {
        // What a statement that failed leaves may tell more than its error (a key taken before
        // the insert refused for it), unless the connection is gone.
        if (error.isValid() && (m_dialect->IsConnectionLost(error) || m_dialect->IsConnectionDead(Database())))
            Raise(error);
        const qsizetype first = begins ? 1 : 0;
        for (qsizetype i = first; i < qsizetype(results->size()); ++i)
            each(i - first, (*results)[i]);
        if (error.isValid())
            Raise(error);
        return;
    }
    if (begins) {
        m_beginPending = true;
        SendPendingBegin();
        statements.removeFirst();
    }
    for (qsizetype i = 0; i < statements.size(); ++i) {
        QSqlQuery result = Execute(statements[i]);
        each(i, result);
    }
}

void TADOConnection::SendPendingBegin()
{
    if (!std::exchange(m_beginPending, false))
        return;
    QSqlDatabase db = Database();
    TWait wait(*this);
    if (!db.transaction())
        Fail(db.lastError(), wait);
}

void TADOConnection::RememberStored(const QString &table, const QVariant &key, const QSqlRecord &row)
{
    if (m_transactionDepth > 0 && !key.isNull())
        m_storing[{table.toLower(), key.toLongLong()}] = row;
}

std::optional<QSqlRecord> TADOConnection::TakeStored(const QString &table, const QVariant &key)
{
    if (m_transactionDepth > 0 || key.isNull())
        return std::nullopt;
    const auto found = m_stored.find({table.toLower(), key.toLongLong()});
    if (found == m_stored.end())
        return std::nullopt;
    QSqlRecord row = found->second;
    m_stored.erase(found);
    return row;
}

TColumnList TADOConnection::TableColumns(const QString &table)
{
    EnsureOpen();
    const auto held = m_tableColumns.find(table);
    if (held != m_tableColumns.end())
        return held->second;
    QSqlQuery rows = Execute(Dialect().TableColumnsStatement(table));
    TColumnList columns = Dialect().ColumnsFromCatalog(rows);
    m_tableColumns[table] = columns;
    return columns;
}

std::map<QString, double> TADOConnection::AskCatalog(const QStringList &tables)
{
    EnsureOpen();
    std::map<QString, double> estimates;
    const std::optional<TSqlStatement> statement = Dialect().TablesColumnsStatement(tables);
    if (!statement)
        return estimates;
    QSqlQuery rows = Execute(*statement);
    for (auto &[table, catalog] : Dialect().TablesFromCatalog(rows, tables)) {
        m_tableColumns[table] = catalog.columns;
        estimates[table] = catalog.estimatedRows;
    }
    return estimates;
}

std::optional<QSqlRecord> TADOConnection::ReadRows(const QString &sql, const TSqlDialect::RowsBind &bind,
                                                  TRowStore &store, std::vector<TRowStore::Record> &records)
{
    EnsureOpen();
    ThrowWhenStartGaveUp();
    SendPendingBegin();
    m_stored.clear();
    TWait wait(*this);
    QSqlError error;
    std::optional<QSqlRecord> result = m_dialect->ReadRows(Database(), sql, bind, store, records, error);
    if (error.isValid())
        Fail(error, wait);
    return result;
}

void TADOConnection::Fetch(const std::function<QSqlError()> &fetch)
{
    TWait wait(*this, TWait::Kind::Rows);
    const QSqlError error = fetch();
    if (error.isValid())
        Fail(error, wait);
    if (wait.Finish())
        throw EDatabaseError(DbMessages::NoAnswerConnectionClosed().arg(wait.WatchdogSeconds()));
}

void TADOConnection::BeginTransaction()
{
    if (m_transactionDepth == 0) {
        // Every unit of work writes: a file replaced or made writable is opened again first,
        // since inside the unit it stays as it is.
        BeforeWrite();
        ThrowWhenStartGaveUp();
        m_storing.clear();
        m_stored.clear();
        m_rollbackOnly = false;
        m_beginPending = true;
        // Where statements go together, BEGIN goes with the first of them.
        if (!m_dialect->SendsBatches())
            SendPendingBegin();
    }
    ++m_transactionDepth;
}

void TADOConnection::CommitTransaction()
{
    if (--m_transactionDepth > 0)
        return;
    std::map<std::pair<QString, qint64>, QSqlRecord> storing = std::exchange(m_storing, {});
    const bool begun = !std::exchange(m_beginPending, false);
    QSqlDatabase db = Database();
    if (m_rollbackOnly) {
        if (begun)
            db.rollback();
        throw EDatabaseError(DbMessages::TransactionRolledBack());
    }
    if (!begun)
        return;   // nothing was sent
    TWait wait(*this);
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        // SQLite keeps the transaction open after a commit that failed (a lock, a constraint
        // checked at commit): end it, so that nothing of it is stored later by accident.
        db.rollback();
        Fail(error, wait);
    }
    m_stored = std::move(storing);
}

void TADOConnection::RollbackTransaction() noexcept
{
    if (m_transactionDepth == 0)
        return;
    if (--m_transactionDepth > 0) {
        m_rollbackOnly = true;
        return;
    }
    m_storing.clear();
    if (std::exchange(m_beginPending, false))
        return;   // nothing was sent
    if (QSqlDatabase::contains(m_connectionName)) {
        TWait wait(*this);
        Database().rollback();
    }
}

void TADOConnection::ReadTablesAhead(const QStringList &tables)
{
    if (!Connected())
        return;
    // The catalog is asked for all the tables at once, where the backend can, whether or not
    // they are read ahead.
    std::map<QString, double> estimates;
    try {
        estimates = AskCatalog(tables);
    } catch (const EDatabaseError &) {
        return;   // each dataset asks, and reports, on its own
    }
    const std::shared_ptr<const TSideReader> reader = Dialect().SideReader(Database());
    if (!reader || !reader->ReadsAhead())
        return;
    std::map<QString, QString> statements;
    for (const QString &table : tables)
        statements[table] = Dialect().SelectAll(table);
    m_readAhead = std::make_unique<TTableReadAhead>();
    // Where the catalog says how many rows the tables hold, they are read ahead only when that
    // pays for the connections it opens.
    double rows = 0;
    for (const auto &[table, estimate] : estimates)
        rows += std::max(0.0, estimate);
    if (!estimates.empty() && rows < reader->FewestRowsToReadAhead())
        return;
    m_readAhead->Start(reader, statements);
}

void TADOConnection::SetWaitDeadline(QDeadlineTimer deadline)
{
    m_waitDeadline = deadline;
    m_waitDeadlineSeconds = deadline.isForever() ? 0 : int((deadline.remainingTime() + 999) / 1000);
    m_failureBeforeDeadline.clear();
}

int TADOConnection::WaitLimit(int timeoutMs) const
{
    if (m_waitDeadline.isForever())
        return timeoutMs;
    const qint64 left = std::max<qint64>(0, m_waitDeadline.remainingTime());
    return int(std::min<qint64>(timeoutMs, left));
}

int TADOConnection::StatementLimit() const
{
    const int commandMs = m_commandTimeout.count() > 0 ? int(m_commandTimeout.count()) : 1000;
    return std::max(std::min(commandMs, kLeastAnswerMs), WaitLimit(commandMs));
}

void TADOConnection::ThrowWhenStartGaveUp() const
{
    if (!m_waitDeadline.isForever() && !m_failureBeforeDeadline.isEmpty())
        throw EDatabaseError(m_failureBeforeDeadline);
}

void TADOConnection::Fail(const QSqlError &error, TWait &wait)
{
    // A wait that ran out at the deadline ends the waits that remain before it: each of them
    // fails at once with the same text instead of waiting again.
    const bool startGivesUp = !m_waitDeadline.isForever() && m_waitDeadline.hasExpired() && wait.RanLong();
    try {
        if (wait.Finish())
            throw EDatabaseError(DbMessages::NoAnswerConnectionClosed().arg(wait.WatchdogSeconds()));
        Raise(error);
    } catch (const EDatabaseError &failure) {
        if (startGivesUp)
            m_failureBeforeDeadline = failure.Message();
        throw;
    }
}

void TADOConnection::Raise(const QSqlError &error)
{
    if (m_dialect->IsConnectionLost(error) || m_dialect->IsConnectionDead(Database()))
        m_lost = true;
    throw EDatabaseError(WithoutPassword(m_dialect->ErrorText(error), TConnectionString(m_connectionString).Password()));
}
