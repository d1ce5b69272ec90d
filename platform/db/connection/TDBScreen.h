#pragma once

#include <functional>

// What the user is shown while the data layer waits for the database. The form layer installs
// the handler (a busy cursor); without one nothing is shown. Waits nest: the handler hears of
// the outermost only, and only on the thread that installed it.
class TDBScreen
{
public:
    using WaitHandler = std::function<void(bool waiting)>;
    static void SetWaitHandler(WaitHandler handler);

    // Shows the wait while it lives.
    class Wait
    {
    public:
        Wait();
        ~Wait();
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;

    private:
        bool m_shown = false;
    };
};
