#include "platform/db/connection/TChangeWatcher.h"

#include "platform/db/connection/TADOConnection.h"

#include <QMetaObject>

#include <chrono>
#include <utility>

namespace {
// Where nothing tells of changes, the rows are read again no oftener than this: every table
// read whole from the server, for every till, so not every few seconds.
constexpr int kFewestRereadMs = 60000;
} // namespace

TChangeWatcher::TChangeWatcher(TADOConnection &connection, int intervalMs, const QStringList &tables, QObject *parent)
    : QObject(parent), m_connection(connection), m_tables(tables), m_intervalMs(std::max(intervalMs, 10))
{
    connect(&m_timer, &QTimer::timeout, this, &TChangeWatcher::Reread);
    if (!StartProbe())
        m_timer.start(std::max(m_intervalMs, kFewestRereadMs));
}

bool TChangeWatcher::StartProbe()
{
    if (m_probe || !m_connection.Connected())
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

QString TChangeWatcher::NotTold(int waitMs)
{
    if (!m_probe)
        return QString();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_startResult.has_value(); });
    return m_startResult.value_or(QString());
}

void TChangeWatcher::AwaitStart(int waitMs)
{
    if (!m_probe)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_lateStart = !m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_startResult.has_value(); });
}

void TChangeWatcher::Watch()
{
    const QString notTold = m_probe->Start(m_tables);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_startResult = notTold;
    m_wake.notify_all();
    QMetaObject::invokeMethod(this, [this, notTold] { Started(notTold); }, Qt::QueuedConnection);
    if (!notTold.isEmpty())
        return;
    while (!m_stop) {
        lock.unlock();
        const bool changed = m_probe->Changed();
        if (changed)
            QMetaObject::invokeMethod(this, &TChangeWatcher::Noticed, Qt::QueuedConnection);
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stop; });
    }
}

// The server tells nothing: the rows are read again at the interval, as where no driver tells.
void TChangeWatcher::Started(const QString &notTold)
{
    m_notTold = notTold;
    if (!notTold.isEmpty())
        m_timer.start(std::max(m_intervalMs, kFewestRereadMs));
    else if (std::exchange(m_lateStart, false))
        emit Changed();   // what came between the first read and the start is not known
}

void TChangeWatcher::Noticed()
{
    if (m_connection.Connected() && !m_probe->ChangedByOthers(m_connection.Database()))
        return;
    const TChangeProbe::Changes changes = m_probe->TakeChanges();
    if (changes.everything)
        emit Changed();
    else if (!changes.keys.empty())
        emit RowsChanged(changes);
}
