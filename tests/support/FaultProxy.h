#pragma once

#include "LoopbackServer.h"

#include <atomic>

// A TCP proxy on loopback in front of a server on 127.0.0.1 (the test PostgreSQL), byte for
// byte, that can go silent: then nothing more passes in either direction and every connection
// stays open, new ones included, as when the network between program and server drops every
// packet without a word.
class FaultProxy : public LoopbackServer
{
public:
    explicit FaultProxy(int serverPort);
    ~FaultProxy() override;

    void SetSilent(bool silent) { m_silent = silent; }
    // Connections accepted so far.
    int Connections() const { return m_connections; }

protected:
    void Serve(int client) override;

private:
    bool Forward(int from, int to);

    int m_serverPort;
    std::atomic<bool> m_silent = false;
    std::atomic<int> m_connections = 0;
};
