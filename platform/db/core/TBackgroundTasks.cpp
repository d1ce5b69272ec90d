#include "platform/db/core/TBackgroundTasks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <memory>
#include <vector>

namespace {

struct Held
{
    QMutex mutex;
    bool held = false;
    std::vector<std::function<void()>> waiting;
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

} // namespace

void TBackgroundTasks::Run(std::function<void()> task)
{
    {
        Held &held = HeldTasks();
        const QMutexLocker lock(&held.mutex);
        if (held.held) {
            held.waiting.push_back(std::move(task));
            return;
        }
    }
    QThreadPool::globalInstance()->start(std::move(task));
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
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

void TBackgroundTasks::WaitForAll()
{
    QThreadPool::globalInstance()->waitForDone();
}

void TBackgroundTasks::Hold(bool hold)
{
    std::vector<std::function<void()>> start;
    {
        Held &held = HeldTasks();
        const QMutexLocker lock(&held.mutex);
        held.held = hold;
        if (!hold)
            start.swap(held.waiting);
    }
    for (std::function<void()> &task : start)
        QThreadPool::globalInstance()->start(std::move(task));
}

void TBackgroundTasks::RunParts(int parts, const std::function<void(int)> &part)
{
    QSemaphore done;
    int started = 0;
    for (int i = 1; i < parts; ++i) {
        if (QThreadPool::globalInstance()->tryStart([&done, &part, i] {
                part(i);
                done.release();
            }))
            ++started;
        else
            part(i);
    }
    part(0);
    done.acquire(started);
}

void TBackgroundTasks::ReleaseFreedMemory()
{
    // Under AddressSanitizer the sanitizer's allocator holds the memory; glibc's heap is never
    // set up, and trimming it from several threads at once races on setting it up (a crash).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}
