#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends a wait on a connection's socket once nothing has come over it for too long: when, after
// Arm, the socket receives nothing for the time given, and Disarm has not come, a thread of its
// own shuts the socket down, so that the driver's blocking read returns at once and the
// connection counts as lost. An answer that keeps coming, however slowly, is never cut. This
// ends the waits that no timeout on the server can end: a network, or something in it, that
// went silent.
class TSocketWatchdog
{
public:
    TSocketWatchdog() = default;
    ~TSocketWatchdog();
    TSocketWatchdog(const TSocketWatchdog &) = delete;
    TSocketWatchdog &operator=(const TSocketWatchdog &) = delete;

    // How long after a statement's own limit its wait is cut: the server's statement timeout
    // answers first whenever the network still carries its answer.
    static constexpr std::chrono::milliseconds Grace{2000};
    // The time a wait of this statement limit is given before it is cut, in whole seconds (as
    // the message that tells of the cut gives it).
    static int CutSeconds(std::chrono::milliseconds statementLimit)
    {
        return int((statementLimit + Grace).count() + 999) / 1000;
    }

    void Arm(int socket, std::chrono::milliseconds limit);
    // Whether the socket was shut down since Arm.
    bool Disarm();

private:
    void Watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    int m_socket = -1;
    unsigned long m_identity = 0;
    std::chrono::milliseconds m_limit{0};
    std::chrono::steady_clock::time_point m_armedAt;
    std::chrono::steady_clock::time_point m_due;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stopping = false;
};
