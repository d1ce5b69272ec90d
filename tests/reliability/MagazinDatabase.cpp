/*
 * Prepares a database with the Magazin schema on the named backend and keeps either its connection
 * string or the text of what stopped it. The constructor creates the database first and then
 * passes its connection string to InstallMagazin, whose empty result is what makes ok() true.
 * AddBackendRows gives a data-driven test one row per name from Backends().
 */
#include "MagazinDatabase.h"

#include "data/TSchemaInstaller.h"
#include "platform/db/EDatabaseError.h"
#include "platform/db/TADOConnection.h"

#include <QTest>

MagazinDatabase::MagazinDatabase(const QString &backend)
    : m_backend(backend)
{
    if (backend == QLatin1String("sqlite")) {
        m_sqlite = std::make_unique<TestSqlite>(QStringLiteral("Magazin.sqlite"));
        m_connectionString = m_sqlite->connectionString();
    } else {
        m_pg = std::make_unique<TestPg>();
        // Without a PostgreSQL database there is nothing to install into: the connection string
        // stays empty and error() holds the reason.
        if (!m_pg->ok()) {
            m_error = m_pg->error();
            return;
        }
        m_connectionString = backend == QLatin1String("odbc-pg") ? m_pg->odbcConnectionString() : m_pg->connectionString();
    }
    m_error = InstallMagazin(m_connectionString);
}

QStringList MagazinDatabase::Backends()
{
    if (!TestPg::available())
        return {QStringLiteral("sqlite")};
    return {QStringLiteral("sqlite"), QStringLiteral("pg"), QStringLiteral("odbc-pg")};
}

void MagazinDatabase::AddBackendRows()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : Backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

QString InstallMagazin(const QString &connectionString, bool withDemoRows)
{
    // Only EDatabaseError becomes a returned text; any other exception passes through to the
    // caller.
    try {
        TADOConnection connection;
        connection.SetConnectionString(connectionString);
        connection.Open();
        QSqlDatabase db = connection.Database();
        TSchemaInstaller::Install(db, TSchemaInstaller::BackendOf(db), withDemoRows);
    } catch (const EDatabaseError &error) {
        return error.Message();
    }
    return QString();
}
