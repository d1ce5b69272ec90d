/*
 * Opens a TCP connection of its own, sends one fixed message and takes from the reply the single
 * byte that tells the encryption on offer. Offered runs the steps in order: Connect, send, Receive
 * for the header, Receive for the body, then a walk through the option table. The waits on the
 * socket share one deadline, so time spent in one is gone for the next. A failed step gives an
 * empty result, and the socket closes on return.
 */
#include "platform/db/drivers/mssql/TTdsPrelogin.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kPrelogin = 0x12;
constexpr char kReply = 0x04;

// VERSION, ENCRYPTION (on: the client can encrypt), terminator, then their data.
QByteArray PreloginMessage()
{
    // The length is passed because the literal holds zero bytes, at which a plain C string would
    // end.
    const QByteArray body("\x00\x00\x0B\x00\x06" "\x01\x00\x11\x00\x01" "\xFF" "\x0B\x00\x00\x00\x00\x00" "\x01", 18);
    QByteArray packet;
    packet += kPrelogin;
    packet += char(0x01);                                  // the last packet of the message
    packet += char(0);
    // The length counts the 8 header bytes too: 8 + 18 = 26, which fits this low byte, so the high
    // byte before it stays 0.
    packet += char(8 + body.size());
    packet += QByteArray(4, '\0');
    return packet + body;
}

class Socket
{
public:
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool Wait(short events, const QDeadlineTimer &deadline) const
    {
        pollfd p{fd, events, 0};
        // Once the deadline has passed the remaining time is 0, and poll looks once without
        // waiting.
        return ::poll(&p, 1, int(deadline.remainingTime())) > 0 && !(p.revents & (POLLERR | POLLNVAL));
    }
    int fd = -1;
};

bool Connect(Socket &socket, const QString &host, int port, const QDeadlineTimer &deadline)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo *a = found; a && !connected && !deadline.hasExpired(); a = a->ai_next) {
        Socket attempt;
        attempt.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (attempt.fd < 0)
            continue;
        if (::connect(attempt.fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the non-blocking connect has ended; SO_ERROR tells whether it
        // succeeded.
        if (!attempt.Wait(POLLOUT, deadline) || ::getsockopt(attempt.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0
            || error != 0)
            continue;
        // The caller takes the descriptor and attempt is left with -1, so its destructor closes
        // nothing.
        std::swap(socket.fd, attempt.fd);
        connected = true;
    }
    ::freeaddrinfo(found);
    return connected;
}

bool Receive(const Socket &socket, char *data, qsizetype size, const QDeadlineTimer &deadline)
{
    // recv may deliver less than asked for, so the loop goes on until size bytes are in; 0 means
    // the server closed the connection.
    while (size > 0) {
        if (!socket.Wait(POLLIN, deadline))
            return false;
        const ssize_t got = ::recv(socket.fd, data, size_t(size), 0);
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

} // namespace

std::optional<TTdsPrelogin::Encryption> TTdsPrelogin::Offered(const QString &host, int port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    Socket socket;
    if (!Connect(socket, host, port, deadline))
        return std::nullopt;
    const QByteArray message = PreloginMessage();
    if (!socket.Wait(POLLOUT, deadline) || ::send(socket.fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) != message.size())
        return std::nullopt;
    char header[8];
    if (!Receive(socket, header, sizeof header, deadline) || header[0] != kReply)
        return std::nullopt;
    // High byte first, header included: 0x00 0x2B is 43, which leaves a body of 35 bytes. A length
    // of 8 or less has no body to read.
    const int length = (quint8(header[2]) << 8) | quint8(header[3]);
    if (length <= 8)
        return std::nullopt;
    QByteArray body(length - 8, '\0');
    if (!Receive(socket, body.data(), body.size(), deadline))
        return std::nullopt;
    // Options of five bytes (token, offset, length) up to 0xFF; ENCRYPTION is token 1.
    for (qsizetype at = 0; at + 5 <= body.size() && quint8(body[at]) != 0xFF; at += 5) {
        const int offset = (quint8(body[at + 1]) << 8) | quint8(body[at + 2]);
        const int size = (quint8(body[at + 3]) << 8) | quint8(body[at + 4]);
        // The offset counts from the start of the body: 01 00 1A 00 01 points at one byte,
        // body[26]. It is checked against the body's end, and the value against 3, the enum's
        // last.
        if (body[at] == 0x01 && size >= 1 && offset < body.size() && quint8(body[offset]) <= 3)
            return Encryption(quint8(body[offset]));
    }
    return std::nullopt;
}
