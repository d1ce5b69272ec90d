/*
 * Gives a test its own PostgreSQL database on a server described by environment variables. The
 * constructor opens an administrative connection and creates the database through it; the same
 * named connection later ends client sessions and, in the destructor, drops the database. Tests
 * connect separately with the strings built here. A failed setup is kept in m_error, so ok() has
 * to be checked before the object is used.
 */
#include "TestPg.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString Env(const char *name)
{
    return qEnvironmentVariable(name);
}

int NextNumber()
{
    // Atomic, so objects made on different threads still get different connection names; the first
    // number is 1.
    static QAtomicInt counter;
    return counter.fetchAndAddRelaxed(1) + 1;
}

} // namespace

bool TestPg::available()
{
    // A port that is missing or not a number is read as 0 and rejected here.
    return !host().isEmpty() && port() > 0 && !user().isEmpty() && !password().isEmpty();
}

QString TestPg::host() { return Env("MAGAZIN_TEST_PG_HOST"); }
int TestPg::port() { return Env("MAGAZIN_TEST_PG_PORT").toInt(); }
QString TestPg::server() { return host() + u',' + QString::number(port()); }
QString TestPg::user() { return Env("MAGAZIN_TEST_PG_USER"); }
QString TestPg::password() { return Env("MAGAZIN_TEST_PG_PASSWORD"); }
QString TestPg::caFile() { return Env("MAGAZIN_TEST_PG_CAFILE"); }
QString TestPg::socketPath() { return Env("MAGAZIN_TEST_PG_SOCKET"); }

QString TestPg::odbcDriver()
{
    return qEnvironmentVariableIsSet("ODBCSYSINI") ? QStringLiteral("PG") : QStringLiteral("PostgreSQL Unicode");
}

TestPg::TestPg()
{
    if (!available()) {
        m_error = QStringLiteral("no test PostgreSQL server (MAGAZIN_TEST_PG_* are not set)");
        // The admin connection name is still empty here, which tells the destructor that there is
        // nothing to clean up.
        return;
    }
    const int number = NextNumber();
    m_adminConnection = QStringLiteral("testpg-admin-%1").arg(number);
    // The process id separates test programs running at once, and the number separates objects
    // within one, as in mzt_4242_1_73105.
    m_database = QStringLiteral("mzt_%1_%2_%3")
                     .arg(QCoreApplication::applicationPid())
                     .arg(number)
                     .arg(QRandomGenerator::global()->bounded(1000000));
    {
        // This handle goes out of scope with the block, while Qt keeps the open connection
        // registered under its name for runAdmin.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_adminConnection);
        admin.setHostName(host());
        admin.setPort(port());
        admin.setUserName(user());
        admin.setPassword(password());
        admin.setDatabaseName(QStringLiteral("postgres"));
        admin.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c client_min_messages=warning'"));
        if (!admin.open()) {
            m_error = QStringLiteral("cannot reach the test server: ") + admin.lastError().text();
            return;
        }
    }
    QString error;
    // PostgreSQL accepts an encoding that differs from the template's only with template0.
    if (!runAdmin(QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(m_database), &error))
        m_error = QStringLiteral("cannot create the test database: ") + error;
}

TestPg::~TestPg()
{
    if (m_adminConnection.isEmpty())
        return;
    // FORCE ends sessions that a test left open, which would otherwise make the drop fail.
    if (ok())
        runAdmin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_database), nullptr);
    // Passing false keeps Qt from opening the connection just to close it. The temporary handle is
    // gone before removeDatabase, which needs the connection unused.
    QSqlDatabase::database(m_adminConnection, false).close();
    QSqlDatabase::removeDatabase(m_adminConnection);
}

QString TestPg::connectionString() const
{
    // The last three values go in with one arg call, so a sequence like %5 inside one of them is
    // not replaced.
    QString text = QStringLiteral("Provider=PostgreSQL;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5")
                       .arg(host())
                       .arg(port())
                       .arg(m_database, user(), password());
    if (!caFile().isEmpty())
        text += QStringLiteral(";CAFile=") + caFile();
    return text;
}

QString TestPg::odbcConnectionString() const
{
    return connectionString() + QStringLiteral(";Driver=") + odbcDriver();
}

bool TestPg::terminateSessions(QString *error)
{
    // Only the clients' sessions: an autovacuum worker on the database has no role, and ending
    // it is refused to a role that is not a superuser, which would fail the caller at random.
    return runAdmin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = '%1' AND pid <> pg_backend_pid() "
                                   "AND backend_type = 'client backend'")
                        .arg(m_database),
                    error);
}

bool TestPg::runAdmin(const QString &sql, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(m_adminConnection, false));
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}
