/*
 * Puts the data layer's work on Qt's global thread pool and can hold it back. A mutex guards the
 * held flag and the waiting list: Run queues a task there while held and starts it otherwise, and
 * releasing the hold starts what was queued. RunParts splits one job between the pool and the
 * calling thread.
 */
#include "TBackgroundTasks.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

bool TBackgroundTasks::Idle()
{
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
    // Started from a list swapped out under the lock, so the mutex is not held while the pool
    // takes the tasks.
    for (std::function<void()> &task : start)
        QThreadPool::globalInstance()->start(std::move(task));
}

void TBackgroundTasks::RunParts(int parts, const std::function<void(int)> &part)
{
    QSemaphore done;
    int started = 0;
    for (int i = 1; i < parts; ++i) {
        // With no free thread tryStart refuses and the part runs right here, so the wait below
        // does not depend on a queued part.
        if (QThreadPool::globalInstance()->tryStart([&done, &part, i] {
                part(i);
                done.release();
            }))
            ++started;
        else
            part(i);
    }
    part(0);
    // The started parts use done and part by reference, so this must not return before they end.
    done.acquire(started);
}

void TBackgroundTasks::ReleaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
