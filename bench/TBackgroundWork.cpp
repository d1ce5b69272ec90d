#include "TBackgroundWork.h"

#include "platform/db/core/TBackgroundTasks.h"

#include <QCoreApplication>

bool TBackgroundWork::Idle()
{
    return TBackgroundTasks::Idle();
}

void TBackgroundWork::Settle()
{
    while (!Idle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}
