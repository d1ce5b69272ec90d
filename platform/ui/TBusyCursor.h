#pragma once

#include <QCursor>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The busy cursor while the program waits for the database, shown only once a wait has lasted
// its delay: a quick statement does not make the mouse flicker. The window's thread is held in
// the driver's call while it waits, so a helper thread of this object's own puts the cursor up
// when the delay has passed.
class TBusyCursor
{
public:
    static constexpr std::chrono::milliseconds DefaultDelay{500};

    explicit TBusyCursor(std::chrono::milliseconds delay = DefaultDelay);
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

    // On the window's thread: a wait begins; a wait ends, and the cursor is as it was before.
    void Begin();
    void End();
    // Whether the busy cursor shows now.
    bool Shown() const;

private:
    void Run();

    const std::chrono::milliseconds m_delay;
    const QCursor m_cursor{Qt::WaitCursor};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_since;
    std::uint64_t m_waitNumber = 0;
    bool m_waiting = false;
    bool m_shown = false;
    bool m_quit = false;
    std::thread m_thread;
};
