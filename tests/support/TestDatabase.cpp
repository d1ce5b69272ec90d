/*
 * Picks a SQLite or PostgreSQL helper by the backend's name and copies its connection string and
 * error, so that callers can treat both alike. A failure is only recorded in m_error, so ok() must
 * be checked before the database is used.
 */
#include "TestDatabase.h"

TestDatabase::TestDatabase(const QString &backend, const QString &sqliteFileName)
    : m_backend(backend)
{
    if (backend == QLatin1String("sqlite")) {
        m_sqlite = std::make_unique<TestSqlite>(sqliteFileName);
        m_connectionString = m_sqlite->connectionString();
        if (!m_sqlite->ok())
            m_error = QStringLiteral("cannot make a temporary folder for the SQLite file");
        return;
    }
    if (backend != QLatin1String("pg") && backend != QLatin1String("odbc-pg")) {
        m_error = QStringLiteral("unknown backend \"%1\"").arg(backend);
        return;
    }
    m_pg = std::make_unique<TestPg>();
    m_error = m_pg->error();
    if (ok())
        m_connectionString = backend == QLatin1String("odbc-pg") ? m_pg->odbcConnectionString() : m_pg->connectionString();
}
