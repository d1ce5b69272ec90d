#include "app/Main.h"
#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/ui/TApplication.h"
#include "staff/Editor.h"
#include "staff/Sotrudniki.h"
#include "suppliers/Postavshiki.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(&FMain);
        Application->CreateForm(&FDM);
        Application->CreateForm(&FTovary);
        Application->CreateForm(&FSotrudniki);
        Application->CreateForm(&FPostavshiki);
        Application->CreateForm(&FEditor);
        Application->CreateForm(&FEditTovar);
        Application->CreateForm(&FAddTovary);
        Application->Run();
    } catch (...) {
        // A window that cannot be created ends the program after its error box.
        Application->HandleException();
        return 1;
    }
    return 0;
}
