#pragma once

#include "platform/db/drivers/TChangeProbe.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TADOConnection;

// Notices other programs' changes to the connection's database and says so: Changed where the
// rows of every table are to be read again, RowsChanged where the driver tells which rows
// changed. Where the driver tells of changes (TChangeProbe), it is asked on a thread of its own
// every interval, off the event loop, and the program's own commits are told apart; elsewhere,
// and where the server is not set up to tell them, Changed comes at every interval, but no
// oftener than once a minute (each time every table is read again).
class TChangeWatcher : public QObject
{
    Q_OBJECT
public:
    // tables: those the program shows, which the server should tell the changes of.
    TChangeWatcher(TADOConnection &connection, int intervalMs, const QStringList &tables, QObject *parent = nullptr);
    ~TChangeWatcher() override;

    // Whether the driver tells of changes (else the rows are read again at the interval).
    bool Notices() const { return m_probe != nullptr && m_notTold.value_or(QString()).isEmpty(); }
    // Why the changes are not told, once the watcher knows (waiting for it up to waitMs): empty
    // where they are told or the driver has nothing to tell them by.
    QString NotTold(int waitMs);
    // Waits up to waitMs for the driver's probe to start, before the rows are first read, so
    // that nothing another program commits meanwhile is missed; a probe that starts later has
    // every table read again once.
    void AwaitStart(int waitMs);

signals:
    void Changed();
    void RowsChanged(const TChangeProbe::Changes &changes);

private:
    bool StartProbe();
    void Reread();
    void Watch();
    void Started(const QString &notTold);
    void Noticed();

    TADOConnection &m_connection;
    QStringList m_tables;
    std::unique_ptr<TChangeProbe> m_probe;
    int m_intervalMs;
    QTimer m_timer;   // the interval where nothing tells of changes
    std::optional<QString> m_notTold;   // once the probe started: why it tells nothing, or empty
    bool m_lateStart = false;           // the probe started after the rows were first read
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QString> m_startResult;   // guarded by m_mutex: what the probe's start said
    bool m_stop = false;
    std::thread m_thread;
};
