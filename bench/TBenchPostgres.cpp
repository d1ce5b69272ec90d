/*
 * Builds the PostgreSQL databases that the benchmarks read, on a server described by environment
 * variables. Load first has MakeDatabase recreate the database through an administrative
 * connection, then opens a second connection to it, over which LoadRows installs the schema, fills
 * the tables and vacuums them. Qt reports SQL errors through return values, and Fail and the catch
 * blocks turn these and the data layer's exceptions into std::runtime_error.
 */
#include "TBenchPostgres.h"

#include "TBenchRows.h"
#include "TPostgresRowSink.h"

#include "data/TSchemaInstaller.h"
#include "platform/db/core/EDatabaseError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

QString Host() { return qEnvironmentVariable("MAGAZIN_TEST_PG_HOST"); }
// Gives 0 when the variable is unset or not a number, which Available takes as no server.
int Port() { return qEnvironmentVariableIntValue("MAGAZIN_TEST_PG_PORT"); }
QString User() { return qEnvironmentVariable("MAGAZIN_TEST_PG_USER"); }
QString Password() { return qEnvironmentVariable("MAGAZIN_TEST_PG_PASSWORD"); }

[[noreturn]] void Fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error((what + QStringLiteral(": ") + error.text()).toStdString());
}

void Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        Fail(sql, query.lastError());
}

// A connection of its own to one database of the server, removed again when it goes away.
class Connection
{
public:
    Connection(const QString &name, const QString &database) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(Host());
        db.setPort(Port());
        db.setUserName(User());
        db.setPassword(Password());
        db.setDatabaseName(database);
        // Raising the message level to warning keeps notices out of the output, such as the one
        // for dropping a database that does not exist.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c client_min_messages=warning'"));
        if (!db.open())
            Fail(QStringLiteral("cannot connect to the database ") + database, db.lastError());
    }
    ~Connection()
    {
        // The false keeps Qt from reopening the connection just to close it. The temporary handle
        // is gone at the end of this statement, as removeDatabase needs; handles from Database()
        // must be gone by then too.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would close and remove the same named connection a second time.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase Database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

void MakeDatabase(const QString &name)
{
    // Connects to another database because PostgreSQL cannot drop the one a session is connected
    // to.
    Connection admin(QStringLiteral("bench-pg-admin"), QStringLiteral("postgres"));
    QSqlDatabase db = admin.Database();
    const QString quoted = db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    // FORCE ends sessions still open on the old database, which would otherwise make the drop
    // fail.
    Exec(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted));
    // template0 can be copied with an encoding other than its own, which template1 does not allow.
    Exec(db, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(quoted));
}

void LoadRows(QSqlDatabase &db, int goods)
{
    try {
        TSchemaInstaller::Install(db, TSchemaInstaller::Backend::PostgreSQL, false);
    } catch (const EDatabaseError &error) {
        throw std::runtime_error("cannot install the schema: " + error.Message().toStdString());
    }
    // Rows and sequence updates share one transaction; if either throws, closing the connection
    // discards both.
    if (!db.transaction())
        Fail(QStringLiteral("cannot begin the load"), db.lastError());
    std::vector<std::string> names;
    TBenchRows::Write(goods, [&db](const QString &table, int columns) {
        return std::make_unique<TPostgresRowSink>(db, table, columns);
    }, names);
    for (const QString &statement : TSchemaInstaller::ScriptStatements(QStringLiteral("postgresql-sequences.sql")))
        Exec(db, statement);
    if (!db.commit())
        Fail(QStringLiteral("cannot commit the load"), db.lastError());
    // Sets the hint bits and the visibility map once, so that no benchmark pays for them.
    QStringList tables;
    for (const QString &table : TSchemaInstaller::TableNames())
        tables << db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    // Runs after the commit because VACUUM is not allowed inside a transaction block.
    Exec(db, QStringLiteral("VACUUM (ANALYZE) ") + tables.join(QStringLiteral(", ")));
}

} // namespace

// The CA file is not required here, but an empty password counts as no server.
bool TBenchPostgres::Available()
{
    return !Host().isEmpty() && Port() > 0 && !User().isEmpty() && !Password().isEmpty();
}

QString TBenchPostgres::DatabaseName(int goods)
{
    return QStringLiteral("magazin_bench_%1").arg(goods);
}

// The last four values go in with a single arg call, so a password containing "%6" is not mistaken
// for a placeholder.
QString TBenchPostgres::ConnectionString(int goods)
{
    // TLS, the server's certificate checked against the cluster's own CA.
    return QStringLiteral("Provider=PostgreSQL;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5;CAFile=%6")
        .arg(Host())
        .arg(Port())
        .arg(DatabaseName(goods), User(), Password(), qEnvironmentVariable("MAGAZIN_TEST_PG_CAFILE"));
}

void TBenchPostgres::Load(int goods)
{
    if (!Available())
        throw std::runtime_error("no PostgreSQL server: MAGAZIN_TEST_PG_HOST, _PORT, _USER and _PASSWORD are not set");
    const QString name = DatabaseName(goods);
    MakeDatabase(name);
    try {
        // Declared before db, so that the handle is destroyed first and the connection can be
        // removed.
        Connection connection(QStringLiteral("bench-pg-load"), name);
        QSqlDatabase db = connection.Database();
        LoadRows(db, goods);
    } catch (const EDatabaseError &error) {
        throw std::runtime_error(error.Message().toStdString());
    }
}
