#include "TBackgroundWork.h"

#include "platform/db/core/TBackgroundTasks.h"

#include <QCoreApplication>
#include <QTimer>

bool TBackgroundWork::Idle()
{
    return TBackgroundTasks::Idle();
}

// The loop sleeps between events as a program's does: a loop that spun here would take a core
// from the work it waits for (on two cores, half of them). A 1 ms timer wakes it to see whether
// the work has ended without telling.
void TBackgroundWork::Settle()
{
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    while (!Idle())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}
