/*
 * Builds the tables of a new database from SQL scripts compiled into the program. The backend
 * selects an ordered list of scripts; each is read, split into single statements and run in that
 * order, within a transaction where the driver offers one. CreateSqliteFile puts a file around
 * this: it installs into a temporary file and renames that to the wanted path. Failures reach the
 * caller as EDatabaseError, with the database's own text where it refused a statement.
 */
#include "TSchemaInstaller.h"

#include "DataMessages.h"
#include "TConnectionSettings.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TSqlDialect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a global function and does
// not work inside a namespace.
static void InitSchemaResource()
{
    // The scripts live in a static library: without this call the linker may drop them.
    Q_INIT_RESOURCE(schema);
}

namespace {

QString ReadScript(const QString &scriptName)
{
    InitSchemaResource();
    QFile file(QStringLiteral(":/schema/") + scriptName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(DataMessages::SchemaScriptMissing().arg(scriptName));
    return QString::fromUtf8(file.readAll());
}

// Splits a script at the semicolons that end its statements; quoted text, quoted names, a
// function's body between $$ and "--" comments are read over, so a semicolon inside them ends
// nothing.
QStringList SplitStatements(const QString &script)
{
    // One pass with three states: in a $$ body, in a quoted part, or in plain text. Only plain
    // text looks for comments and semicolons. For example, "A ';'; B" gives the two statements "A
    // ';'" and "B".
    QStringList statements;
    QString current;
    QChar closing;   // the character that ends the quoted part we are in, or none
    bool inBody = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        const bool dollars = c == u'$' && i + 1 < script.size() && script[i + 1] == u'$';
        // A $$ inside a quoted part is ordinary text, and quotes inside a body are not tracked, so
        // neither state can end the other.
        if (inBody || (closing.isNull() && dollars)) {
            current += c;
            if (dollars) {
                // Both dollars are taken at once; otherwise the second could be read as the start
                // of another pair.
                current += script[++i];
                inBody = !inBody;
            }
        } else if (!closing.isNull()) {
            current += c;
            // A doubled quote needs no case of its own: in 'it''s' the first of the pair closes
            // the part and the second opens it again at once.
            if (c == closing)
                closing = QChar();
        } else if (c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            // Stops on the line break, which the for loop then steps over. The break added below
            // stands in for the comment, so the words before and after it do not run together.
            while (i < script.size() && script[i] != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u';') {
            // Pieces with nothing but blanks or comments are dropped, so "A; ; B" gives two
            // statements, not three.
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
        } else {
            current += c;
            if (c == u'\'' || c == u'"')
                closing = c;
            else if (c == u'[')
                closing = u']';
        }
    }
    // The last statement counts even without a closing semicolon.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

// The order in each list is the order of execution. On PostgreSQL the sequences script comes after
// the demo rows and is run only with them.
QStringList ScriptNames(TSchemaInstaller::Backend backend, bool withDemoRows)
{
    switch (backend) {
    case TSchemaInstaller::Backend::SQLite:
        return withDemoRows ? QStringList{"sqlite.sql", "demo.sql"} : QStringList{"sqlite.sql"};
    case TSchemaInstaller::Backend::PostgreSQL:
        return withDemoRows ? QStringList{"postgresql.sql", "postgresql-views.sql", "demo.sql", "postgresql-sequences.sql"}
                            : QStringList{"postgresql.sql", "postgresql-views.sql"};
    case TSchemaInstaller::Backend::SqlServer:
        return withDemoRows ? QStringList{"sqlserver.sql", "sqlserver-keys.sql", "sqlserver-demo.sql"}
                            : QStringList{"sqlserver.sql", "sqlserver-keys.sql"};
    }
    return {};
}

QString DatabaseText(const QSqlError &error)
{
    // Trailing blanks and full stops are cut, so "no such table. " becomes "no such table".
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

void RunAll(QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery query(db);
    // The first statement that fails ends the run; Install then rolls back what the earlier ones
    // did.
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            throw EDatabaseError(DatabaseText(query.lastError()));
    }
}

} // namespace

void TSchemaInstaller::Install(QSqlDatabase &db, Backend backend, bool withDemoRows)
{
    // All scripts are read and split before the transaction begins, so a missing script throws
    // while the database is still untouched.
    QStringList statements;
    for (const QString &name : ScriptNames(backend, withDemoRows))
        statements += ScriptStatements(name);

    // True only when a transaction was really begun; rollback and commit below depend on it.
    const bool inTransaction = db.driver()->hasFeature(QSqlDriver::Transactions) && db.transaction();
    try {
        RunAll(db, statements);
    } catch (...) {
        if (inTransaction)
            db.rollback();
        throw;
    }
    if (inTransaction && !db.commit())
        throw EDatabaseError(DatabaseText(db.lastError()));
}

TSchemaInstaller::Backend TSchemaInstaller::BackendOf(const QSqlDatabase &db)
{
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::SQLite:
        return Backend::SQLite;
    case QSqlDriver::PostgreSQL:
        return Backend::PostgreSQL;
    case QSqlDriver::MSSqlServer:
        return Backend::SqlServer;
    default:
        throw EDatabaseError(DataMessages::NoSchemaForDriver().arg(db.driverName()));
    }
}

QStringList TSchemaInstaller::ScriptStatements(const QString &scriptName)
{
    return SplitStatements(ReadScript(scriptName));
}

QString TSchemaInstaller::CreateEmbeddedDefault(const QString &path)
{
    return CreateSqliteFile(path, true);
}

QString TSchemaInstaller::CreateSqliteFile(const QString &path, bool withDemoRows)
{
    if (QFileInfo::exists(path))
        return path;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw EDatabaseError(DataMessages::DatabaseFolderNotCreated().arg(folder));

    // Built under a name of its own and renamed when complete, so that a failure or a second
    // program starting at the same time never leaves a half-made database under path.
    static std::atomic<int> counter = 0;
    // The process number keeps two programs apart and the counter two calls within one. In process
    // 4321 the first call for "shop.db" builds "shop.db.4321-1.new". The connection name takes the
    // same suffix, as Qt would replace an existing connection of that name.
    const QString suffix = QStringLiteral(".%1-%2.new").arg(QCoreApplication::applicationPid()).arg(++counter);
    const QString partial = path + suffix;
    const QString connectionName = QStringLiteral("magazin-new-sqlite") + suffix;
    // Errors are collected here instead of thrown at once, so that the connection is removed and
    // the partial file deleted before the caller hears of them.
    QString failure;
    {
        // The inner block destroys this handle before removeDatabase, which requires that no
        // QSqlDatabase object still uses the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(TConnectionSettings::DialectFor(TConnectionSettings::FileProvider)->QtDriver(), connectionName);
        db.setDatabaseName(partial);
        if (!db.open()) {
            failure = DatabaseText(db.lastError());
        } else {
            try {
                Install(db, Backend::SQLite, withDemoRows);
            } catch (const EDatabaseError &error) {
                failure = error.Message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);

    // The shop's data, its staff's addresses and telephones among them, are the owner's alone.
    if (failure.isEmpty() && !QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        failure = DataMessages::DatabasePermissionsNotRestricted().arg(partial);
    // QFile::rename does not overwrite. If it fails but path now exists, another program has
    // finished its database first; that one is kept and counts as success. Permissions were set
    // before this step, so the file never appears under path with wider ones.
    if (failure.isEmpty() && !QFile::rename(partial, path) && !QFileInfo::exists(path))
        failure = DataMessages::DatabaseNotCreated().arg(path);
    // Clears away a failed or surplus build; after a successful rename there is nothing left under
    // this name.
    QFile::remove(partial);
    if (!failure.isEmpty())
        throw EDatabaseError(failure);
    return path;
}

const QStringList &TSchemaInstaller::TableNames()
{
    static const QStringList names = {"Tovary", "Type_tovarov", "Proizvoditel", "Salespeople",
                                      "Doljnosti", "Address", "Otdel", "Supplier"};
    return names;
}
