#pragma once

#include <QList>

// The TCP socket a driver connected to its server, found among this process's file descriptors,
// since an ODBC driver does not tell it: the one connected to the server's port that was not
// open before the driver connected. A watchdog needs it to end a wait nothing comes for.
class TDriverSocket
{
public:
    TDriverSocket() = default;

    // The sockets open now, to tell the driver's from afterwards.
    static QList<quint64> OpenSockets();
    // The socket opened since `before` and connected to `port`; none when there is not
    // exactly one.
    static TDriverSocket Opened(const QList<quint64> &before, int port);
    // Found again from what Key gave.
    static TDriverSocket FromKey(const QList<quint64> &key);

    // The descriptor while it still is that socket; -1 once the driver closed it (its number
    // may belong to another file by then).
    int Descriptor() const;
    // The descriptor and the socket's identity, to be kept with the connection.
    QList<quint64> Key() const;

private:
    TDriverSocket(int descriptor, quint64 inode) : m_descriptor(descriptor), m_inode(inode) {}

    int m_descriptor = -1;
    quint64 m_inode = 0;
};
