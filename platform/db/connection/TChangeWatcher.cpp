#include "platform/db/connection/TChangeWatcher.h"

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/drivers/TChangeProbe.h"

#include <QMetaObject>

#include <chrono>

namespace {
// Where nothing tells of changes, the rows are read again no oftener than this: every table
// read whole from the server, for every till, so not every few seconds.
constexpr int kFewestRereadMs = 60000;
} // namespace

TChangeWatcher::TChangeWatcher(TADOConnection &connection, int intervalMs, QObject *parent)
    : QObject(parent), m_connection(connection), m_intervalMs(std::max(intervalMs, 10))
{
    connect(&m_timer, &QTimer::timeout, this, &TChangeWatcher::Reread);
    if (!StartProbe())
        m_timer.start(std::max(m_intervalMs, kFewestRereadMs));
}

bool TChangeWatcher::StartProbe()
{
    if (!m_connection.Connected())
        return false;
    m_probe = m_connection.Dialect().NewChangeProbe(m_connection.Database());
    if (!m_probe)
        return false;
    m_thread = std::thread([this] { Watch(); });
    return true;
}

void TChangeWatcher::Reread()
{
    // A connection opened since may be one whose driver tells of changes.
    if (StartProbe()) {
        m_timer.stop();
        return;
    }
    emit Changed();
}

TChangeWatcher::~TChangeWatcher()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TChangeWatcher::Watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        const bool changed = m_probe->Changed();
        if (changed)
            QMetaObject::invokeMethod(this, &TChangeWatcher::Noticed, Qt::QueuedConnection);
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stop; });
    }
}

void TChangeWatcher::Noticed()
{
    if (m_connection.Connected() && !m_probe->ChangedByOthers(m_connection.Database()))
        return;
    emit Changed();
}
