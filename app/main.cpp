#include "app/Startup.h"
#include "data/TPasswordStore.h"
#include "platform/ui/TApplication.h"

int main(int argc, char *argv[])
{
    // Before anything can start a process that would inherit the password.
    TPasswordStore::TakeFromEnvironment();
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        CreateAllForms();
        Application->Run();
    } catch (...) {
        // A window that cannot be created ends the program after its error box.
        Application->HandleException();
        return 1;
    }
    return 0;
}
