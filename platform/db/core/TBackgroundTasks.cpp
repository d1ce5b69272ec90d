#include "platform/db/core/TBackgroundTasks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Held
{
    QMutex mutex;
    bool held = false;
    std::vector<std::pair<std::function<void()>, bool>> waiting;   // a task, whether it runs low
};

Held &HeldTasks()
{
    static Held held;
    return held;
}

std::atomic<int> g_deliveries{0};   // results of tasks not yet delivered on their thread

// Counts a delivery from the start of its task until the delivery ran or was dropped.
struct PendingDelivery
{
    PendingDelivery() { ++g_deliveries; }
    ~PendingDelivery() { --g_deliveries; }
    PendingDelivery(const PendingDelivery &) = delete;
    PendingDelivery &operator=(const PendingDelivery &) = delete;
};

// The pool of tasks nobody waits for (a lookup order being built). Its threads run below the
// window's thread, and on a machine of few cores fewer of them run at once, so that the window
// keeps a core. What someone waits for (the tables read at the open, RunParts) runs on Qt's
// global pool at the usual priority.
QThreadPool &BackgroundPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

// On Linux a thread's priority among ordinary threads is its nice value (Qt's LowPriority leaves
// it as it is); a pool thread is lowered once, at its first task, and stays so.
thread_local bool t_low = false;   // this thread is one of the pool's

void LowerThisThread()
{
    if (t_low)
        return;
    t_low = true;
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
}

void Start(std::function<void()> task, bool low)
{
    if (!low) {
        QThreadPool::globalInstance()->start(std::move(task));
        return;
    }
    BackgroundPool().start([task = std::move(task)] {
        LowerThisThread();
        task();
    });
}

// Starts task, or keeps it while tasks are held.
void StartOrHold(std::function<void()> task, bool low)
{
    {
        Held &held = HeldTasks();
        const QMutexLocker lock(&held.mutex);
        if (held.held) {
            held.waiting.emplace_back(std::move(task), low);
            return;
        }
    }
    Start(std::move(task), low);
}

} // namespace

void TBackgroundTasks::Run(std::function<void()> task)
{
    StartOrHold(std::move(task), false);
}

void TBackgroundTasks::RunLow(std::function<void()> task)
{
    StartOrHold(std::move(task), true);
}

void TBackgroundTasks::RunThen(std::function<void()> task, QObject *context, std::function<void()> deliver)
{
    auto pending = std::make_shared<PendingDelivery>();
    const QPointer<QObject> receiver(context);
    Run([task = std::move(task), receiver, deliver = std::move(deliver), pending]() mutable {
        task();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, deliver = std::move(deliver), pending = std::move(pending)] {
                if (receiver)
                    deliver();
            },
            Qt::QueuedConnection);
    });
}

bool TBackgroundTasks::Idle()
{
    if (g_deliveries.load() != 0)
        return false;
    {
        Held &held = HeldTasks();
        const QMutexLocker lock(&held.mutex);
        if (!held.waiting.empty())
            return false;
    }
    return BackgroundPool().activeThreadCount() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
}

void TBackgroundTasks::WaitForAll()
{
    BackgroundPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

void TBackgroundTasks::Hold(bool hold)
{
    std::vector<std::pair<std::function<void()>, bool>> start;
    {
        Held &held = HeldTasks();
        const QMutexLocker lock(&held.mutex);
        held.held = hold;
        if (!hold)
            start.swap(held.waiting);
    }
    for (auto &[task, low] : start)
        Start(std::move(task), low);
}

namespace {

// The parts are taken in turn by whoever is free: this thread and helpers queued on the pool.
// A helper that starts once every part is taken leaves at once, so that a full pool (on two
// cores: the task that called and one more) never leaves a part waiting for a thread while
// another thread is free, and a part never waits for a helper to start.
struct PartsShared
{
    const std::function<void(int)> *part = nullptr;
    int parts = 0;
    std::atomic<int> next{0};
    QSemaphore done;   // one for each part taken by a helper, when it ends
};

// Takes parts until none is left; returns how many this thread took.
int TakeParts(PartsShared &shared)
{
    int taken = 0;
    for (int i = shared.next.fetch_add(1); i < shared.parts; i = shared.next.fetch_add(1)) {
        (*shared.part)(i);
        ++taken;
    }
    return taken;
}

} // namespace

void TBackgroundTasks::RunParts(int parts, const std::function<void(int)> &part)
{
    if (parts <= 1) {
        if (parts == 1)
            part(0);
        return;
    }
    // A task of the low pool keeps its parts there (on two cores: all on its own thread).
    const bool low = t_low;
    QThreadPool &pool = low ? BackgroundPool() : *QThreadPool::globalInstance();
    auto shared = std::make_shared<PartsShared>();
    shared->part = &part;
    shared->parts = parts;
    const int helpers = std::min(parts - 1, std::max(1, pool.maxThreadCount()));
    for (int i = 0; i < helpers; ++i) {
        pool.start([shared, low] {
            if (low)
                LowerThisThread();
            shared->done.release(TakeParts(*shared));
        });
    }
    const int mine = TakeParts(*shared);
    shared->done.acquire(parts - mine);
}

void TBackgroundTasks::ReleaseFreedMemory()
{
    // Under AddressSanitizer the sanitizer's allocator holds the memory; glibc's heap is never
    // set up, and trimming it from several threads at once races on setting it up (a crash).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}
