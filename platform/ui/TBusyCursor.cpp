/*
 * Keeps at most one entry per object on Qt's override cursor stack, tracked by m_shown.
 */
#include "TBusyCursor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

namespace {

bool OnTheWindowsThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

TBusyCursor::~TBusyCursor()
{
    End();
}

void TBusyCursor::Begin()
{
    // A repeated Begin would stack a second cursor that End's single restore leaves up.
    if (m_shown || !OnTheWindowsThread())
        return;
    QGuiApplication::setOverrideCursor(m_cursor);
    m_shown = true;
}

void TBusyCursor::End()
{
    // Off the window's thread m_shown stays set, so a later End there can still restore.
    if (!m_shown || !OnTheWindowsThread())
        return;
    m_shown = false;
    QGuiApplication::restoreOverrideCursor();
}
