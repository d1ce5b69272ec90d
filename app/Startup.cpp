/*
 * Creates the data module and the windows through the application object, which gets the address
 * of each global form pointer, and sets the program's icon.
 */
#include "Startup.h"

#include "app/Main.h"
#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/ui/TApplication.h"
#include "staff/Editor.h"
#include "staff/Sotrudniki.h"
#include "suppliers/Postavshiki.h"

#include <QDirIterator>
#include <QIcon>

void CreateAllForms()
{
    Application->CreateForm(&FMain);
    Application->CreateForm(&FDM);
    Application->CreateForm(&FTovary);
    Application->CreateForm(&FSotrudniki);
    Application->CreateForm(&FPostavshiki);
    Application->CreateForm(&FEditor);
    Application->CreateForm(&FEditTovar);
    Application->CreateForm(&FAddTovary);
}

void UseProgramIcon()
{
    QIcon builtIn;
    // Each folder under :/icons adds its picture to one icon, so another size needs a folder, not
    // code.
    for (QDirIterator sizes(QStringLiteral(":/icons"), QDir::Dirs); sizes.hasNext();)
        builtIn.addFile(sizes.next() + QStringLiteral("/magazin.png"));
    Application->SetIcon(QIcon::fromTheme(QStringLiteral("magazin"), builtIn));
}
