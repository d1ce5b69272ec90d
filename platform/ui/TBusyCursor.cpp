#include "TBusyCursor.h"

#include <QGuiApplication>

#include <utility>

TBusyCursor::TBusyCursor(std::chrono::milliseconds delay)
    : m_delay(delay), m_thread([this] { Run(); })
{
}

TBusyCursor::~TBusyCursor()
{
    End();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void TBusyCursor::Begin()
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = true;
        ++m_waitNumber;
        m_since = std::chrono::steady_clock::now();
    }
    m_changed.notify_one();
}

void TBusyCursor::End()
{
    bool shown = false;
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = false;
        ++m_waitNumber;
        shown = std::exchange(m_shown, false);
    }
    m_changed.notify_one();
    if (shown)
        QGuiApplication::restoreOverrideCursor();
}

bool TBusyCursor::Shown() const
{
    const std::lock_guard lock(m_mutex);
    return m_shown;
}

// Qt's cursor belongs to the window's thread. The helper sets it only while that thread is held
// in a wait, and under the lock that End takes before the thread goes on, so the two never touch
// the cursor at the same time.
void TBusyCursor::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || (m_waiting && !m_shown); });
        if (m_quit)
            return;
        const std::uint64_t wait = m_waitNumber;
        if (m_changed.wait_until(lock, m_since + m_delay, [&] { return m_quit || m_waitNumber != wait; }))
            continue;
        QGuiApplication::setOverrideCursor(m_cursor);
        m_shown = true;
    }
}
