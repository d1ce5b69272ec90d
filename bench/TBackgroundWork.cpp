#include "TBackgroundWork.h"

#include <QCoreApplication>
#include <QThreadPool>

bool TBackgroundWork::Idle()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

void TBackgroundWork::Settle()
{
    while (!Idle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}
