#include "platform/db/connection/TReadSnapshot.h"

#include "platform/db/connection/TADOConnection.h"

#include <exception>

TReadSnapshot::TReadSnapshot(TADOConnection &connection) : m_connection(connection)
{
    if (connection.InTransaction())
        return;
    const QStringList begin = connection.Dialect().BeginReadSnapshot();
    if (begin.isEmpty())
        return;
    for (const QString &sql : begin)
        connection.Execute(sql);
    m_open = true;
}

TReadSnapshot::~TReadSnapshot()
{
    // A connection lost meanwhile has ended the transaction with it; nothing is opened for this.
    if (!m_open || !m_connection.Connected())
        return;
    try {
        m_connection.Execute(m_connection.Dialect().EndReadSnapshot());
    } catch (const std::exception &) {
        // read only: nothing is lost, and the connection counts as lost when it is
    }
}
