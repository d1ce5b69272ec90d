#pragma once

#include <QString>

#include <optional>

// Asks a SQL Server what it offers for encryption, with a PRELOGIN message of the TDS protocol
// and nothing else (no login, no password): a connection that requires encryption asks before
// the driver logs in, and refuses a server that would not encrypt the session.
class TTdsPrelogin
{
public:
    enum class Encryption { Off = 0, On = 1, NotSupported = 2, Required = 3 };

    // The server's answer, or nothing when it could not be reached or answered otherwise within
    // timeoutMs.
    static std::optional<Encryption> Offered(const QString &host, int port, int timeoutMs);
};
