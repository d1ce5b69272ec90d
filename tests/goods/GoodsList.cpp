/*
 * Opens the goods windows on the demo database, shows the list and waits until it is active,
 * stopping at the first failure.
 */
#include "GoodsList.h"

#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "support/DemoMagazin.h"

#include <QTest>

QString ShowGoodsList(DemoMagazin &magazin)
{
    magazin.OpenProgram(FTovary, FEditTovar, FAddTovary);
    if (!magazin.ok())
        return magazin.error();
    FTovary->Show();
    if (!QTest::qWaitForWindowActive(FTovary))
        return QStringLiteral("the goods list did not become active");
    return {};
}
