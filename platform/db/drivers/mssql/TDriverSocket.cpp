/*
 * Finds a newly connected socket by comparing two looks at /proc/self/fd. OpenSockets has to run
 * before the connection is made and Opened after it, with that first list. Sockets are told apart
 * by inode, since the kernel gives a closed descriptor's number out again. The result is carried
 * as a Key and rebuilt by FromKey, and Descriptor checks the inode anew at each call.
 */
#include "platform/db/drivers/mssql/TDriverSocket.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// The inode of the socket behind a descriptor; 0 when it is no socket.
quint64 SocketInode(int descriptor)
{
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode))
        return 0;
    return quint64(status.st_ino);
}

// The descriptors of this process (each a name in /proc/self/fd).
QList<int> Descriptors()
{
    QList<int> descriptors;
    // The entries link to sockets and pipes as well as files, and QDir leaves those out without
    // QDir::System. The descriptor opened for this listing may be among them; it is closed once
    // the listing ends.
    const QStringList names = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int descriptor = name.toInt(&ok);
        if (ok)
            descriptors.append(descriptor);
    }
    return descriptors;
}

// The port a TCP socket is connected to; -1 for any other descriptor.
int PeerPort(int descriptor)
{
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return -1;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return -1;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
    return -1;
}

} // namespace

QList<quint64> TDriverSocket::OpenSockets()
{
    QList<quint64> inodes;
    for (const int descriptor : Descriptors()) {
        if (const quint64 inode = SocketInode(descriptor))
            inodes.append(inode);
    }
    return inodes;
}

TDriverSocket TDriverSocket::Opened(const QList<quint64> &before, int port)
{
    TDriverSocket found;
    int count = 0;
    for (const int descriptor : Descriptors()) {
        const quint64 inode = SocketInode(descriptor);
        if (inode == 0 || before.contains(inode) || PeerPort(descriptor) != port)
            continue;
        found = TDriverSocket(descriptor, inode);
        ++count;
    }
    // Two new sockets to the same port, as when two threads connect at once, give a count of 2 and
    // no socket, since nothing here tells which one is the caller's.
    return count == 1 ? found : TDriverSocket();
}

TDriverSocket TDriverSocket::FromKey(const QList<quint64> &key)
{
    return key.size() == 2 ? TDriverSocket(int(key[0]), key[1]) : TDriverSocket();
}

int TDriverSocket::Descriptor() const
{
    return m_descriptor >= 0 && SocketInode(m_descriptor) == m_inode ? m_descriptor : -1;
}

QList<quint64> TDriverSocket::Key() const
{
    return m_descriptor >= 0 ? QList<quint64>{quint64(m_descriptor), m_inode} : QList<quint64>();
}
