/*
 * Owns one named Qt database connection and runs the data layer's SQL on it. The connection string
 * picks a dialect, which supplies the driver, the settings and the error texts; Execute opens the
 * connection on demand and turns failures into EDatabaseError. Transactions nest by a depth
 * counter, so just the outermost begin and end reach the database. The class also hands out the
 * rows shared per table and starts the reading ahead of whole tables.
 */
#include "TADOConnection.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TConnectionString.h"
#include "TSharedRows.h"
#include "TSqliteFetch.h"
#include "TTableReadAhead.h"

#include <QAtomicInt>

namespace {

// Qt registers connections by name for the whole process, so two objects must not use the same
// one.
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

} // namespace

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
    // Dropped before the parse, so that a refused string does not leave the previous string's
    // dialect in use.
    m_dialect.reset();
    try {
        m_dialect = TSqlDialect::ForConnectionString(TConnectionString(connectionString));
    } catch (const EDatabaseError &) {
        // reported by Open and Dialect()
    }
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    // A connection marked as lost is still registered under this name and has to go before
    // addDatabase registers it afresh.
    Close();
    const TConnectionString cs(m_connectionString);
    if (!m_dialect)
        m_dialect = TSqlDialect::ForConnectionString(cs);

    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->QtDriver(), m_connectionName);
    if (!db.isValid()) {
        // removeDatabase expects that no QSqlDatabase copy of the connection is left, so the local
        // one is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EDatabaseError(DbMessages::ProviderNotFound(m_dialect->QtDriver()));
    }
    m_dialect->Configure(db, cs, m_connectionTimeout, m_commandTimeout);
    bool opened = db.open();
    QString failure = opened ? QString() : m_dialect->ErrorText(db.lastError());
    if (opened) {
        try {
            m_dialect->AfterOpen(db);
        } catch (const EDatabaseError &error) {
            opened = false;
            failure = error.Message();
        }
    }
    if (!opened) {
        // The failure text has been taken by now; the local copy is let go before Close removes
        // the registration.
        db = QSqlDatabase();
        Close();
        throw EDatabaseError(WithoutPassword(failure, cs.Password()));
    }
    m_lost = false;
}

void TADOConnection::Close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // False keeps Qt from opening the connection just to close it. The block ends the copy's
        // life before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_lost = false;
}

bool TADOConnection::Connected() const
{
    // The driver can still report an open handle after the server has gone, so the flag set by
    // Fail counts first.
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
        m_dialect = TSqlDialect::ForConnectionString(TConnectionString(m_connectionString));   // throws
    return *m_dialect;
}

QSqlDatabase TADOConnection::Database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery TADOConnection::Execute(const QString &sql, const QVariantList &values)
{
    EnsureOpen();
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    // Without values the statement runs directly: QPSQL prepares with PREPARE, which takes
    // neither DDL nor SHOW.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            Fail(query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        Fail(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        Fail(query.lastError());
    return query;
}

TColumnList TADOConnection::TableColumns(const QString &table)
{
    QSqlQuery rows = Execute(Dialect().TableColumnsStatement(table));
    return Dialect().ColumnsFromCatalog(rows);
}

// The depth rises after the database has accepted the begin, so a begin that throws leaves it at 0
// and needs no rollback.
void TADOConnection::BeginTransaction()
{
    if (m_transactionDepth == 0) {
        EnsureOpen();
        QSqlDatabase db = Database();
        if (!db.transaction())
            Fail(db.lastError());
        m_rollbackOnly = false;
    }
    ++m_transactionDepth;
}

// At depth 2 an inner commit lowers the depth to 1 and stores nothing yet. If an inner unit was
// rolled back, the outermost commit rolls the whole back and throws.
void TADOConnection::CommitTransaction()
{
    if (--m_transactionDepth > 0)
        return;
    QSqlDatabase db = Database();
    if (m_rollbackOnly) {
        db.rollback();
        throw EDatabaseError(DbMessages::TransactionRolledBack());
    }
    if (!db.commit()) {
        // Taken before the rollback, which could replace the driver's last error.
        const QSqlError error = db.lastError();
        // SQLite keeps the transaction open after a commit that failed (a lock, a constraint
        // checked at commit): end it, so that nothing of it is stored later by accident.
        db.rollback();
        Fail(error);
    }
}

void TADOConnection::RollbackTransaction() noexcept
{
    // Nothing is left to undo at depth 0, which is also what a failed outermost commit leaves
    // behind.
    if (m_transactionDepth == 0)
        return;
    if (--m_transactionDepth > 0) {
        m_rollbackOnly = true;
        return;
    }
    if (QSqlDatabase::contains(m_connectionName))
        Database().rollback();
}

std::shared_ptr<TSharedRows> TADOConnection::SharedRows(const QString &table)
{
    // The case-folded name makes "Goods" and "goods" one entry. The reference points into the map,
    // so filling it below fills the entry.
    std::shared_ptr<TSharedRows> &rows = m_sharedRows[table.toCaseFolded()];
    if (!rows)
        rows = std::make_shared<TSharedRows>();
    return rows;
}

void TADOConnection::ReadTablesAhead(const QStringList &tables)
{
    if (!Connected() || !TSqliteFetch::Available(Database()))
        return;
    std::map<QString, QString> statements;
    for (const QString &table : tables)
        statements[table] = Dialect().SelectAll(table);
    m_readAhead = std::make_unique<TTableReadAhead>();
    m_readAhead->Start(Database().databaseName(), statements);
}

void TADOConnection::Fail(const QSqlError &error)
{
    // The mark makes the next EnsureOpen connect again; the failed statement itself is not
    // repeated.
    if (m_dialect->IsConnectionLost(error))
        m_lost = true;
    throw EDatabaseError(WithoutPassword(m_dialect->ErrorText(error), TConnectionString(m_connectionString).Password()));
}
