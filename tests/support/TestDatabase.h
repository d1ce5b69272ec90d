#pragma once

#include "TestPg.h"
#include "TestSqlite.h"

#include <QString>

#include <memory>

// An empty database of its own on one backend that runs here, removed again with the object:
// "sqlite" (a file in a temporary folder), "pg" (a fresh database on the test PostgreSQL
// through QPSQL) or "odbc-pg" (the same through QODBC and psqlODBC).
class TestDatabase
{
public:
    explicit TestDatabase(const QString &backend = QStringLiteral("sqlite"),
                          const QString &sqliteFileName = QStringLiteral("test.sqlite"));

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
