#include "app/Startup.h"
#include "platform/ui/TApplication.h"

int main(int argc, char *argv[])
{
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
