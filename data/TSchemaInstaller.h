#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Creates the "Magazin" tables, and the demo rows when asked, from the scripts in data/schema
// (compiled in as resources under ":/schema/").
class TSchemaInstaller
{
public:
    enum class Backend { SQLite, PostgreSQL, SqlServer };

    // Runs the backend's schema script and, withDemoRows, its demo rows, statement by statement
    // in one transaction, on an open database that does not hold these tables yet.
    // Throws EDatabaseError with the database's text; nothing is left behind then.
    static void Install(QSqlDatabase &db, Backend backend, bool withDemoRows);

    // The backend behind an open connection (SQLite, PostgreSQL or SQL Server, whichever Qt
    // driver reaches it).
    // Throws EDatabaseError for any other database.
    static Backend BackendOf(const QSqlDatabase &db);

    // The statements of one script of data/schema ("sqlite.sql", "demo.sql", ...), without
    // comments or the closing semicolons. Throws EDatabaseError when there is no such script.
    static QStringList ScriptStatements(const QString &scriptName);

    // A SQLite database file: when path does not exist yet, creates its folder and a database
    // with the schema and, withDemoRows, the demo rows there, readable by its owner only (a
    // half-made file never stays behind under that name). An existing file is left as it is.
    // Returns path.
    static QString CreateSqliteFile(const QString &path, bool withDemoRows);

    // The embedded default database: CreateSqliteFile with the demo rows.
    static QString CreateEmbeddedDefault(const QString &path);

    // The eight tables of "Magazin", in the order the scripts create them.
    static const QStringList &TableNames();
};
