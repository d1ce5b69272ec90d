/*
 * Places a SQLite file name in a temporary folder and builds the connection string for it through
 * TConnectionString.
 */
#include "TestSqlite.h"

#include "platform/db/drivers/TConnectionString.h"

TestSqlite::TestSqlite(const QString &fileName)
    : m_path(m_dir.filePath(fileName))
{
}

QString TestSqlite::connectionString() const
{
    TConnectionString cs;
    cs.SetValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    cs.SetValue(QStringLiteral("Data Source"), m_path);
    return cs.ToString();
}
