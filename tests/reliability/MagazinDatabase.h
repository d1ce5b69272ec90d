#pragma once

#include "support/TestPg.h"
#include "support/TestSqlite.h"

#include <QString>
#include <QStringList>

#include <memory>

// A "Magazin" database with the schema and the demo rows on one backend that runs here:
// "sqlite" (a file of its own), "pg" (a fresh database on the test PostgreSQL through QPSQL)
// or "odbc-pg" (the same through QODBC and psqlODBC).
class MagazinDatabase
{
public:
    explicit MagazinDatabase(const QString &backend);

    // The backends of this machine: SQLite always, PostgreSQL when run by scripts/run-tests.
    static QStringList Backends();
    // Adds a "backend" column with a row per backend to the current test's data table.
    static void AddBackendRows();

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &backend() const { return m_backend; }
    bool isSqlite() const { return m_sqlite != nullptr; }
    const QString &connectionString() const { return m_connectionString; }
    TestPg *pg() const { return m_pg.get(); }
    TestSqlite *sqlite() const { return m_sqlite.get(); }

private:
    QString m_backend;
    std::unique_ptr<TestSqlite> m_sqlite;
    std::unique_ptr<TestPg> m_pg;
    QString m_connectionString;
    QString m_error;
};

// Opens the database, runs the backend's schema script and, withDemoRows, its demo rows.
// Returns the database's error text, or an empty string.
QString InstallMagazin(const QString &connectionString, bool withDemoRows = true);
