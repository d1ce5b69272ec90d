#include "Backends.h"

#include "TestParts.h"

#include <QTest>

namespace Backends {

const QStringList &All()
{
    static const QStringList all{QStringLiteral("sqlite"), QStringLiteral("pg"), QStringLiteral("odbc-pg")};
    return all;
}

QStringList ForRows(const QStringList &wanted)
{
    QStringList here;
    QStringList needServer;
    for (const QString &backend : wanted)
        (backend == QLatin1String("sqlite") ? here : needServer).append(backend);
    if (needServer.isEmpty())
        return here;
    const QString rows = QStringLiteral("the %1 rows").arg(needServer.join(QLatin1Char('/')));
    if (TestParts::Need(TestParts::HaveTestPg(), TestParts::TestPgMissing(), rows))
        return wanted;
    // The test has failed in CI already; a table with no rows at all keeps them, and they fail
    // on their own (a data table without rows would end the program).
    return here.isEmpty() && TestParts::InCi() ? wanted : here;
}

void AddRows(const QStringList &wanted)
{
    QTest::addColumn<QString>("backend");
    const QStringList backends = ForRows(wanted);
    for (const QString &backend : backends)
        QTest::newRow(qPrintable(backend)) << backend;
    if (backends.isEmpty())   // a data table without rows would end the program
        QTest::qSkip(qPrintable(QStringLiteral("needs ") + TestParts::TestPgMissing()), __FILE__, __LINE__);
}

} // namespace Backends
