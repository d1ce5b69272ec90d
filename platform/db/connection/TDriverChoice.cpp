/*
 * Turns the provider named in a connection string into a new dialect object that the caller owns;
 * the provider's case and surrounding blanks do not matter.
 */
#include "platform/db/connection/TDriverChoice.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/mssql/TMssqlDialect.h"
#include "platform/db/drivers/postgres/TPostgresDialect.h"
#include "platform/db/drivers/sqlite/TSqliteDialect.h"

#include <QRegularExpression>

namespace {

// The pattern is anchored at both ends: only digits and dotted numbers may follow the name, so
// "SQLOLEDB.1" matches and "SQLOLEDB.x" does not.
bool IsSqlServerProvider(const QString &provider)
{
    // SQLOLEDB, SQLOLEDB.1, MSOLEDBSQL, MSOLEDBSQL19, SQLNCLI11 ...
    static const QRegularExpression pattern(QStringLiteral("^(sqloledb|msoledbsql|sqlncli)\\d*(\\.\\d+)*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(provider).hasMatch();
}

} // namespace

std::unique_ptr<TSqlDialect> TDriverChoice::ForConnectionString(const TConnectionString &cs)
{
    const QString provider = cs.Provider().trimmed();
    if (IsSqlServerProvider(provider))
        return std::make_unique<TMssqlDialect>();
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TSqliteDialect>();
    if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        // Only the presence of a "Driver" entry counts here, not its value: with it PostgreSQL is
        // reached through ODBC, without it natively.
        const auto driver = cs.Contains(QStringLiteral("Driver")) ? TPostgresDialect::Driver::Odbc
                                                                   : TPostgresDialect::Driver::Native;
        return std::make_unique<TPostgresDialect>(driver);
    }
    throw EDatabaseError(DbMessages::ProviderNotFound());
}
