#pragma once

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TADOConnection;
class TChangeProbe;

// Notices other programs' changes to the connection's database and says so (Changed), so that
// the open datasets read their rows again. Where the driver tells of changes (TChangeProbe), it
// is asked on a thread of its own every interval, off the event loop, and the program's own
// commits are told apart; elsewhere Changed comes at every interval, but no oftener than every
// two seconds (each time the rows are read again).
class TChangeWatcher : public QObject
{
    Q_OBJECT
public:
    TChangeWatcher(TADOConnection &connection, int intervalMs, QObject *parent = nullptr);
    ~TChangeWatcher() override;

    // Whether the driver tells of changes (else the rows are read again at the interval).
    bool Notices() const { return m_probe != nullptr; }

signals:
    void Changed();

private:
    bool StartProbe();
    void Reread();
    void Watch();
    void Noticed();

    TADOConnection &m_connection;
    std::unique_ptr<TChangeProbe> m_probe;
    int m_intervalMs;
    QTimer m_timer;   // the interval where nothing tells of changes
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
