/*
 * Gives the reliability tests their database reads, error checks, environment changes and counted
 * figures. ReadBack opens a new connection for each call, so it does not see what another
 * connection has yet to commit; TableCounts uses it once per table. Count adds to a map that lives
 * as long as the program, and PrintFigures lists it.
 */
#include "support/Reliability.h"

#include "data/DM.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/connection/TADOConnection.h"

#include <QMap>
#include <QSqlQuery>

#include <memory>

namespace Reliability {

namespace {
QMap<QString, int> &Figures()
{
    // Built at the first call, so it is ready however early Count is used.
    static QMap<QString, int> figures;
    return figures;
}
} // namespace

QVariant ReadBack(const QString &connectionString, const QString &sql, const QVariantList &values)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    QSqlQuery query = connection.Execute(sql, values);
    // A statement without rows gives an invalid QVariant.
    return query.next() ? query.value(0) : QVariant();
}

QString TableCounts(const QString &connectionString)
{
    QString counts = QStringLiteral("Таблицы, строк:\n");
    for (const char *table : {"Tovary", "Type_tovarov", "Proizvoditel", "Salespeople", "Doljnosti", "Address", "Otdel",
                              "Supplier"}) {
        // The quotes keep the capitals of the table names, which PostgreSQL would fold to lower
        // case.
        const QVariant rows = ReadBack(connectionString, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(table)));
        counts += QStringLiteral("  %1: %2\n").arg(QLatin1String(table), rows.toString());
    }
    return counts;
}

bool IsConnectionFailure(const QString &text)
{
    static const QStringList signs = {
        QStringLiteral("terminating connection"), QStringLiteral("server closed the connection"),
        QStringLiteral("Connection refused"),     QStringLiteral("connection dead"),
        QStringLiteral("no connection to the server"), QStringLiteral("could not send data"),
        QStringLiteral("could not receive data"), QStringLiteral("timeout expired"),
        QStringLiteral("the database system is shutting down"), QStringLiteral("Could not send Query"),
        QStringLiteral("The connection has been lost"),
    };
    // A sign may stand anywhere in the text: "FATAL: terminating connection due to administrator
    // command" matches the first one.
    for (const QString &sign : signs) {
        if (text.contains(sign, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::unique_ptr<TFDM> OpenDataModule(const QString &connectionString)
{
    // The string belongs to the class, not to an object, so it is set before the module is made.
    TFDM::SetConnectionString(connectionString);
    auto dm = std::make_unique<TFDM>();
    // FDM only points at the module; the caller owns it and must keep the result while FDM is in
    // use.
    FDM = dm.get();
    return dm;
}

ScopedVariable::ScopedVariable(const char *name, const QByteArray &value)
    : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
{
    // Null and empty differ: an empty value that is not null sets the variable to empty text.
    value.isNull() ? qunsetenv(name) : qputenv(name, value);
}

ScopedVariable::~ScopedVariable()
{
    m_wasSet ? qputenv(m_name, m_saved) : qunsetenv(m_name);
}

void Count(const char *name, int by)
{
    // A name not seen before starts at 0.
    Figures()[QString::fromLatin1(name)] += by;
}

void PrintFigures()
{
    const QMap<QString, int> &figures = Figures();
    // QMap keeps its keys sorted, so the figures come out in order of name.
    for (auto it = figures.begin(); it != figures.end(); ++it)
        qInfo("figure: %s = %d", qPrintable(it.key()), it.value());
}

} // namespace Reliability
