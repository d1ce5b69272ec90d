#include "platform/db/core/TSocketWatchdog.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the socket has received nothing, as far as the kernel tells (TCP only).
milliseconds SinceLastData(int socket, milliseconds otherwise)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return otherwise;
    return std::min(otherwise, milliseconds(info.tcpi_last_data_recv));
}

// What the descriptor stands for now: the driver may close its socket during the wait, and the
// number go to another file.
ino_t Identity(int socket)
{
    struct stat status{};
    return ::fstat(socket, &status) == 0 ? status.st_ino : 0;
}

} // namespace

TSocketWatchdog::~TSocketWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void TSocketWatchdog::Arm(int socket, std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_socket = socket;
        m_identity = Identity(socket);
        m_limit = limit;
        m_armedAt = Clock::now();
        m_due = m_armedAt + limit;
        m_armed = true;
        m_fired = false;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Watch(); });
    m_changed.notify_one();
}

bool TSocketWatchdog::Disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    return m_fired;
}

void TSocketWatchdog::Watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < m_due) {
            m_changed.wait_until(lock, m_due);
            continue;
        }
        const milliseconds silence =
            SinceLastData(m_socket, std::chrono::duration_cast<milliseconds>(now - m_armedAt));
        if (silence < m_limit) {
            m_due = now + (m_limit - silence);
            continue;
        }
        // A socket the driver closed meanwhile has ended the wait already.
        if (Identity(m_socket) == m_identity) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_fired = true;
        }
        m_armed = false;
    }
}
