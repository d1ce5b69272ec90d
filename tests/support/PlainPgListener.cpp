/*
 * Plays the server's side of a PostgreSQL login far enough to see what a client sends. Serve reads
 * untyped messages until one opens protocol 3, asks for a password, reads one typed message and
 * answers with an error. ReadMessage records what it reads through Keep; the record and the
 * startup flag are under a mutex, as connection threads write them while the test reads.
 */
#include "PlainPgListener.h"

#include <QtEndian>

namespace {

constexpr quint32 SslRequest = 80877103;
constexpr quint32 GssEncRequest = 80877104;
// 3 << 16: major version 3, minor version 0.
constexpr quint32 Protocol3 = 196608;

QByteArray Int32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A typed message of the protocol: its type, its length, its body.
QByteArray Message(char type, const QByteArray &body)
{
    // The length counts its own four bytes but not the type, so a four-byte body gives 8.
    return type + Int32(quint32(body.size() + 4)) + body;
}

} // namespace

PlainPgListener::PlainPgListener()
{
    Start();
}

PlainPgListener::~PlainPgListener()
{
    Stop();
}

QByteArray PlainPgListener::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool PlainPgListener::StartupReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_startup;
}

void PlainPgListener::Keep(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_received += bytes;
}

// One message: "length, body" before the startup, "type, length, body" after it.
bool PlainPgListener::ReadMessage(int client, bool typed, QByteArray &message)
{
    const int head = typed ? 5 : 4;
    message = QByteArray(head, Qt::Uninitialized);
    if (!ReadExactly(client, message.data(), head))
        return false;
    // In both forms the length is the last four bytes of the head.
    const quint32 length = qFromBigEndian<quint32>(message.constData() + head - 4);
    // Checked before the subtraction below: under 4 it would wrap around, and over 1 MiB is
    // refused rather than allocated.
    if (length < 4 || length > 1 << 20)
        return false;
    message.resize(head + length - 4);
    const bool whole = ReadExactly(client, message.data() + head, length - 4);
    Keep(message);
    return whole;
}

void PlainPgListener::Serve(int client)
{
    QByteArray message;
    while (ReadMessage(client, false, message)) {
        const quint32 code = qFromBigEndian<quint32>(message.constData() + 4);
        if (code == SslRequest || code == GssEncRequest) {
            if (!WriteAll(client, QByteArray("N")))
                return;
            // After a refusal the client may ask for the other encryption or go on in clear on the
            // same connection.
            continue;
        }
        if (code != Protocol3)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_startup = true;
        }
        // AuthenticationCleartextPassword, then whatever comes, then a refusal.
        if (!WriteAll(client, Message('R', Int32(3))) || !ReadMessage(client, true, message))
            return;
        // The size is given because the fields are separated by zero bytes, at which a plain C
        // string would end: 7 + 7 + 32 bytes and the final zero.
        WriteAll(client, Message('E', QByteArray("SFATAL\0C28P01\0Mpassword authentication failed\0\0", 47)));
        return;
    }
}
