#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP server on 127.0.0.1 for tests, on a free port: each connection it accepts is served by
// Serve on a thread of its own, while the test's thread talks to it through a real driver.
// A derived class calls Stop() first in its destructor, so that no connection is still being
// served by a part of it that is gone.
class LoopbackServer
{
public:
    LoopbackServer();
    virtual ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int Port() const { return m_port; }
    // Stops accepting, ends every connection and waits for their threads.
    void Stop();

protected:
    // Starts accepting; a derived class calls it at the end of its constructor.
    void Start();
    // Serves one accepted connection until it ends or Stopping(); the socket is closed afterwards.
    virtual void Serve(int client) = 0;
    bool Stopping() const { return m_stopping; }

    // Helpers for Serve: whole reads and writes that give up once Stopping().
    bool ReadExactly(int socket, char *data, qsizetype size);
    bool WriteAll(int socket, const QByteArray &bytes);
    // Waits up to the time given for the socket to have something to read (or to be closed).
    bool WaitReadable(int socket, int milliseconds);

private:
    void AcceptLoop();

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_sockets;
};
