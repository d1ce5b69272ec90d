#pragma once

#include "LoopbackServer.h"

#include <QByteArray>

#include <mutex>

// Answers like a PostgreSQL server that cannot encrypt: it refuses TLS and GSS encryption,
// takes the startup message (the login), asks for the password in clear, and refuses it. It
// keeps every byte it was sent, so a test can tell what reached it.
class PlainPgListener : public LoopbackServer
{
public:
    PlainPgListener();
    ~PlainPgListener() override;

    // Everything received so far, from every connection.
    QByteArray Received() const;
    // Whether a client went past the encryption requests to the startup message.
    bool StartupReceived() const;

protected:
    void Serve(int client) override;

private:
    bool ReadMessage(int client, bool typed, QByteArray &message);
    void Keep(const QByteArray &bytes);

    mutable std::mutex m_mutex;
    QByteArray m_received;
    bool m_startup = false;
};
