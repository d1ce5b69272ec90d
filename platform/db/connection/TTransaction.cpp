/*
 * Ties a transaction to a scope: the constructor begins it, and the destructor rolls back unless
 * Commit was called.
 */
#include "platform/db/connection/TTransaction.h"

#include "platform/db/connection/TADOConnection.h"

TTransaction::TTransaction(TADOConnection &connection) : m_connection(connection)
{
    m_connection.BeginTransaction();
}

TTransaction::~TTransaction()
{
    if (!m_done)
        m_connection.RollbackTransaction();
}

void TTransaction::Commit()
{
    // Set first, so that a commit that throws is not followed by a rollback from the destructor.
    m_done = true;
    m_connection.CommitTransaction();
}
