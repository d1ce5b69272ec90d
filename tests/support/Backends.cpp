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
    // In CI the rows stay, and fail with the fixture's own error as well.
    if (TestParts::RowsNeed(TestParts::HaveTestPg(), TestParts::TestPgMissing(), rows) || TestParts::InCi())
        return wanted;
    if (here.isEmpty())   // a data table without rows would end the program
        QTest::qSkip(qPrintable(QStringLiteral("needs ") + TestParts::TestPgMissing()), __FILE__, __LINE__);
    return here;
}

void AddRows(const QStringList &wanted)
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : ForRows(wanted))
        QTest::newRow(qPrintable(backend)) << backend;
}

} // namespace Backends
