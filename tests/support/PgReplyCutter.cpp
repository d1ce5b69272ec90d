/*
 * Relays TCP connections on loopback to PostgreSQL's Unix socket and, when armed, drops one reply,
 * so that the client loses its connection after the server has already answered. Serve accepts
 * clients on one thread and gives each a Relay thread. The test arms the cut through cutReplyTo;
 * m_tag and m_cut are shared with the relays under m_mutex. A byte in the m_wakeup pipe ends all
 * these threads.
 */
#include "PgReplyCutter.h"

#include "TestPg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// The eight bytes of PostgreSQL's SSLRequest and GSSENCRequest packets.
constexpr unsigned char kSslRequest[] = {0, 0, 0, 8, 0x04, 0xD2, 0x16, 0x2F};
constexpr unsigned char kGssRequest[] = {0, 0, 0, 8, 0x04, 0xD2, 0x16, 0x30};

// Loops because send may take only part of the data. MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE, which would end the test program.
bool SendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

int ConnectTo(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; the zeroed structure supplies the
    // terminator.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PgReplyCutter::PgReplyCutter(const QByteArray &serverSocket) : m_serverSocket(serverSocket)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname reads it back for m_port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0 || ::pipe(m_wakeup) != 0)
        qFatal("PgReplyCutter: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    // Started last, because Serve uses the listener and the pipe at once.
    m_thread = std::thread([this] { Serve(); });
}

QString PgReplyCutter::connectionString(const QString &database, const QString &backend) const
{
    QString text = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=%2;"
                                  "User ID=%3;Password=%4;Encrypt=no")
                       .arg(m_port)
                       .arg(database, TestPg::user(), TestPg::password());
    if (backend == QLatin1String("odbc-pg"))
        text += QStringLiteral(";Driver=") + TestPg::odbcDriver();
    return text;
}

PgReplyCutter::~PgReplyCutter()
{
    // Nobody reads this byte, so the pipe stays readable and wakes Serve and every relay alike.
    // Serve is joined first, since it adds to m_relays; the descriptors are closed once no thread
    // polls them.
    const char stop = 0;
    (void)::write(m_wakeup[1], &stop, 1);
    m_thread.join();
    for (std::thread &relay : m_relays)
        relay.join();
    ::close(m_listener);
    ::close(m_wakeup[0]);
    ::close(m_wakeup[1]);
}

void PgReplyCutter::cutReplyTo(const QByteArray &commandTag)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tag = commandTag;
    m_cut = false;
}

// Each connection relayed on a thread of its own: the program holds one for its data and one
// that waits for other tills' changes.
void PgReplyCutter::Serve()
{
    for (;;) {
        pollfd fds[] = {{m_listener, POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client >= 0)
            m_relays.emplace_back([this, client] { Relay(client); });
    }
}

void PgReplyCutter::Relay(int client)
{
    const int server = ConnectTo(m_serverSocket);
    // If the server cannot be reached the loop is skipped and the client is simply closed.
    bool open = server >= 0;
    bool first = true;
    std::vector<char> buffer(65536);
    while (open) {
        pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN))
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            // An encryption request is answered with "N" (not supported) and not passed on, so the
            // replies stay readable here. `first` remains true after a refusal, because a client
            // may ask for the other kind next before it sends its startup packet.
            const bool encryptionRequest = first && got == 8
                && (std::memcmp(buffer.data(), kSslRequest, 8) == 0 || std::memcmp(buffer.data(), kGssRequest, 8) == 0);
            first = first && encryptionRequest;
            open = encryptionRequest ? SendAll(client, "N", 1) : SendAll(server, buffer.data(), std::size_t(got));
        }
        if (open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(server, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            // Wraps the buffer without copying, so it is valid only until the next recv.
            const QByteArray reply = QByteArray::fromRawData(buffer.data(), qsizetype(got));
            std::lock_guard<std::mutex> lock(m_mutex);
            // The server ends a command tag with a zero byte, so "INSERT 0 1" does not match
            // inside "INSERT 0 10". The tag is cleared before leaving, so only one reply is cut
            // and a new connection passes untouched. The whole chunk is dropped: after a cut
            // "COMMIT" the server has committed, but the client never hears of it.
            if (!m_tag.isEmpty() && reply.contains(m_tag + '\0')) {
                m_tag.clear();
                m_cut = true;
                break;
            }
            open = SendAll(client, buffer.data(), std::size_t(got));
        }
    }
    if (server >= 0)
        ::close(server);
    ::close(client);
}
