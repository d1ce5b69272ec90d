#include "support/RunProgram.h"

#include "app/Main.h"
#include "app/Startup.h"
#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/ui/TApplication.h"
#include "staff/Editor.h"
#include "staff/Sotrudniki.h"
#include "suppliers/Postavshiki.h"
#include "support/ErrorRecorder.h"

#include <QTimer>

ProgramRunResult RunProgram(const std::function<void(const QStringList &errors)> &whileRunning)
{
    ProgramRunResult result;
    TFDM::SetConnectionString(QString());   // the program's own settings
    TApplication application(0, nullptr);
    application.Initialize();
    ErrorRecorder recorder(result.errors);
    CreateAllForms();
    QTimer::singleShot(0, [&] {
        result.mainWindowShown = FMain->isVisible();
        if (whileRunning)
            whileRunning(result.errors);
        FMain->close();
    });
    Application->Run();
    return result;
}
