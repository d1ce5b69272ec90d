/*
 * Relays bytes between each accepted client and a server on loopback, on the thread the base class
 * gives the connection. Serve waits out any silence, dials the server, then polls both sockets and
 * lets Forward move one buffer from whichever is readable. The silence flag is atomic and looked
 * at on every turn, so a test can switch it while connections are open.
 */
#include "FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

int ConnectToLoopback(int port)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return server;
    if (server >= 0)
        ::close(server);
    return -1;
}

} // namespace

FaultProxy::FaultProxy(int serverPort) : m_serverPort(serverPort)
{
    Start();
}

FaultProxy::~FaultProxy()
{
    Stop();
}

bool FaultProxy::Forward(int from, int to)
{
    char buffer[16384];
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    // recv gives 0 at the end of the stream and -1 on error; either way false ends the relay loop
    // in Serve.
    return got > 0 && WriteAll(to, QByteArray::fromRawData(buffer, qsizetype(got)));
}

void FaultProxy::Serve(int client)
{
    // Counted before the silence check, so a connection made during silence shows up too.
    ++m_connections;
    while (m_silent && !Stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int server = ConnectToLoopback(m_serverPort);
    if (server < 0)
        return;
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    bool open = true;
    while (open && !Stopping()) {
        // Neither socket is read now: bytes wait in the kernel's buffers and pass once the silence
        // ends.
        if (m_silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (::poll(ends, 2, 50) <= 0)
            continue;
        if (ends[0].revents)
            open = Forward(client, server);
        if (open && ends[1].revents)
            open = Forward(server, client);
    }
    ::close(server);
}
