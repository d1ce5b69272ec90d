#pragma once

#include "LoopbackServer.h"

#include <QString>

#include <atomic>
#include <chrono>

// A TCP proxy on loopback in front of a PostgreSQL server (a port on 127.0.0.1, or a Unix
// socket, where the server speaks without TLS), byte for byte, that can hold every byte back a
// while in each direction (a server that far away) and counts round trips: each time a client
// sends after the server last spoke, once the connection's login is done (the server's first
// ReadyForQuery). Counting reads the server's messages, so it needs a connection without TLS:
// through the Unix socket.
class PgWireProxy : public LoopbackServer
{
public:
    // To a TCP port on 127.0.0.1.
    explicit PgWireProxy(int serverPort, std::chrono::milliseconds delayEachWay = {});
    // To a Unix socket (MAGAZIN_TEST_PG_SOCKET): no TLS, the login trusted, round trips counted.
    explicit PgWireProxy(const QString &socketPath, std::chrono::milliseconds delayEachWay = {});
    ~PgWireProxy() override;

    // Round trips and connections since the last Reset.
    int RoundTrips() const { return m_roundTrips; }
    int Connections() const { return m_connections; }
    void Reset()
    {
        m_roundTrips = 0;
        m_connections = 0;
    }

protected:
    void Serve(int client) override;

private:
    int ConnectToServer() const;

    int m_serverPort = 0;
    QString m_socketPath;
    std::chrono::milliseconds m_delay;
    std::atomic<int> m_roundTrips = 0;
    std::atomic<int> m_connections = 0;
};
