/*
 * Listens on loopback, accepts on one thread and runs Serve for each client on another. Waits for
 * input are polls of 50 ms, after which m_stopping is looked at again; that is how Stop gets the
 * threads to finish. Client sockets are closed only after their threads are joined, so a
 * descriptor number cannot be reused while Serve still works with it.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

LoopbackServer::LoopbackServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is 0, so bind picks a free one and getsockname reads it back. If a step
    // fails, m_port stays 0 and Start starts no thread.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

LoopbackServer::~LoopbackServer()
{
    Stop();
}

void LoopbackServer::Start()
{
    if (m_port > 0)
        m_acceptor = std::thread([this] { AcceptLoop(); });
}

void LoopbackServer::Stop()
{
    m_stopping = true;
    // The acceptor goes first: once it is joined, nothing adds to the two lists any more.
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard lock(m_mutex);
        // shutdown wakes a thread blocked in recv or send but keeps the descriptor valid for it.
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread &connection : m_connections)
        connection.join();
    m_connections.clear();
    for (int socket : m_sockets)
        ::close(socket);
    m_sockets.clear();
    if (m_listener >= 0)
        ::close(m_listener);
    // With the lists empty and this at -1, a second Stop, as from the base destructor, does
    // nothing.
    m_listener = -1;
}

void LoopbackServer::AcceptLoop()
{
    while (!m_stopping) {
        if (!WaitReadable(m_listener, 50))
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(client);
        m_connections.emplace_back([this, client] {
            Serve(client);
            ::shutdown(client, SHUT_RDWR);
        });
    }
}

bool LoopbackServer::WaitReadable(int socket, int milliseconds)
{
    pollfd wait{socket, POLLIN, 0};
    // poll also reports a hang-up or an error, so true does not promise data.
    return ::poll(&wait, 1, milliseconds) > 0;
}

bool LoopbackServer::ReadExactly(int socket, char *data, qsizetype size)
{
    while (size > 0) {
        if (m_stopping)
            return false;
        if (!WaitReadable(socket, 50))
            continue;
        const ssize_t got = ::recv(socket, data, size_t(size), 0);
        if (got <= 0 && !(got < 0 && errno == EINTR))
            return false;
        if (got > 0) {
            data += got;
            size -= got;
        }
    }
    return true;
}

bool LoopbackServer::WriteAll(int socket, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size() && !m_stopping) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which would end
        // the test process.
        const ssize_t written = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR)
            return false;
        if (written > 0)
            sent += written;
    }
    return sent == bytes.size();
}
