/*
 * Relays bytes between a client and a PostgreSQL server, holding each chunk back for a set delay
 * and, over a Unix socket, counting round trips. Serve runs one connection: what it receives from
 * either end joins the queue of that TDirection with a due time, and goes out once that time has
 * come. TServerStream and EncryptionRequests read copies of the bytes only to find the end of the
 * login, so what is passed on stays unchanged. The counters are shared by the connections and add
 * up until Reset.
 */
#include "PgWireProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>

#include <cstring>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes on their way in one direction, each chunk due at its time.
struct TDirection
{
    int from;
    int to;
    // The delay is the same for each chunk and the clock never goes back, so the front chunk is
    // the next one due.
    std::deque<std::pair<Clock::time_point, QByteArray>> chunks;
};

// Finds the server's ReadyForQuery in what it sends: typed messages after the one-byte answers
// to the client's encryption requests.
class TServerStream
{
public:
    // Whether the login is done once these bytes are taken.
    bool Take(const QByteArray &bytes, int encryptionAnswers)
    {
        // A receive may end in the middle of a message, so bytes gather here until a whole one is
        // present.
        m_bytes += bytes;
        while (!m_ready) {
            // The answer to an encryption request is a bare byte without a length. Read as a typed
            // message it would shift the reading of what follows, so one byte is dropped for each
            // request first.
            if (m_answers < encryptionAnswers) {
                if (m_bytes.isEmpty())
                    break;
                m_bytes.remove(0, 1);
                ++m_answers;
                continue;
            }
            if (m_bytes.size() < 5)
                break;
            quint32 length = 0;
            std::memcpy(&length, m_bytes.constData() + 1, 4);
            length = ntohl(length);
            // The length counts itself but not the type byte. ReadyForQuery has length 5 and takes
            // 6 bytes, so with 5 bytes at hand the loop waits for more.
            if (qsizetype(length) + 1 > m_bytes.size())
                break;
            m_ready = m_bytes[0] == 'Z';
            m_bytes.remove(0, qsizetype(length) + 1);
        }
        if (m_ready)
            m_bytes.clear();
        return m_ready;
    }

private:
    QByteArray m_bytes;
    int m_answers = 0;
    bool m_ready = false;
};

// How many SSLRequest and GSSENCRequest messages (8 bytes each, before the startup message)
// begin what the client sent so far.
int EncryptionRequests(const QByteArray &sent)
{
    int requests = 0;
    // After one SSLRequest, the startup message begins at byte 8 with another code, so the loop
    // stops there and returns 1.
    for (qsizetype at = 0; at + 8 <= sent.size(); at += 8) {
        quint32 length = 0;
        quint32 code = 0;
        std::memcpy(&length, sent.constData() + at, 4);
        std::memcpy(&code, sent.constData() + at + 4, 4);
        if (ntohl(length) != 8 || (ntohl(code) != 80877103 && ntohl(code) != 80877104))
            break;
        ++requests;
    }
    return requests;
}

} // namespace

PgWireProxy::PgWireProxy(int serverPort, std::chrono::milliseconds delayEachWay)
    : m_serverPort(serverPort), m_delay(delayEachWay)
{
    Start();
}

PgWireProxy::PgWireProxy(const QString &socketPath, std::chrono::milliseconds delayEachWay)
    : m_socketPath(socketPath), m_delay(delayEachWay)
{
    // Called in the constructor's body, when the members are set and a virtual call to Serve
    // reaches this class.
    Start();
}

PgWireProxy::~PgWireProxy()
{
    // Done here and not left to the base destructor, which runs when this class's members and its
    // Serve are already gone.
    Stop();
}

// Returns a connected socket that the caller must close, or -1; a socket path, when set, wins over
// the port.
int PgWireProxy::ConnectToServer() const
{
    if (!m_socketPath.isEmpty()) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_socketPath.toLocal8Bit();
        // The address starts zeroed and its last byte is never written, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return server;
        if (server >= 0)
            ::close(server);
        return -1;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(m_serverPort));
    if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // Without this, small writes could wait for earlier ones to be acknowledged, adding to the
        // delay the test chose.
        const int on = 1;
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return server;
    }
    if (server >= 0)
        ::close(server);
    return -1;
}

void PgWireProxy::Serve(int client)
{
    // Counted before the server is reached, so a failed attempt counts too.
    ++m_connections;
    const int server = ConnectToServer();
    if (server < 0)
        return;
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const bool counting = !m_socketPath.isEmpty();
    TDirection up{client, server, {}};
    TDirection down{server, client, {}};
    TServerStream stream;
    QByteArray clientStart;     // what the client sent before its login was done
    bool loggedIn = false;
    bool serverSpokeLast = false;
    bool open = true;
    while (open && !Stopping()) {
        // Due chunks out first; then wait for more until the next one is due.
        const Clock::time_point now = Clock::now();
        // The longest wait, so that Stopping() is looked at regularly even when both ends are
        // silent.
        int waitMs = 50;
        for (TDirection *d : {&up, &down}) {
            while (open && !d->chunks.empty() && d->chunks.front().first <= now) {
                open = WriteAll(d->to, d->chunks.front().second);
                d->chunks.pop_front();
            }
            if (!d->chunks.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d->chunks.front().first - now);
                // The cast cuts fractions off, so one is added: 3.4 ms left becomes 3 and waits 4,
                // instead of waking too early.
                waitMs = std::min<int>(waitMs, std::max<int>(1, int(left.count()) + 1));
            }
        }
        if (!open)
            break;
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, waitMs) <= 0)
            continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!ends[i].revents)
                continue;
            TDirection &d = i == 0 ? up : down;
            char buffer[65536];
            const ssize_t got = ::recv(d.from, buffer, sizeof buffer, 0);
            // The other end closed or failed. Chunks still queued are written after the loop.
            if (got <= 0) {
                open = false;
                break;
            }
            const QByteArray bytes(buffer, qsizetype(got));
            if (counting && i == 0) {
                // The goodbye (Terminate) waits for no answer.
                const bool goodbye = bytes == QByteArray("X\0\0\0\4", 5);
                // Only the first chunk after the server spoke counts: a query sent in three pieces
                // before any reply is one round trip.
                if (loggedIn && serverSpokeLast && !goodbye)
                    ++m_roundTrips;
                if (!loggedIn)
                    clientStart += bytes;
                serverSpokeLast = false;
            } else if (counting) {
                // The requests are counted anew for each server chunk, since a client may send a
                // second one after the first was answered.
                loggedIn = loggedIn || stream.Take(bytes, EncryptionRequests(clientStart));
                serverSpokeLast = true;
            }
            // The time runs from receipt in each direction, so a delay of 20 ms adds about 40 ms
            // to a round trip.
            d.chunks.emplace_back(Clock::now() + m_delay, bytes);
        }
    }
    // What is still on its way goes before the end.
    for (TDirection *d : {&up, &down}) {
        // Due times no longer matter here, and a failed write is passed over because one end may
        // be gone already.
        for (const auto &chunk : d->chunks)
            WriteAll(d->to, chunk.second);
    }
    ::close(server);
}
