/*
 * While it lives, the object stands as its connection's current batch and keeps the one before it
 * in m_outer, so nested batches must end in reverse order.
 */
#include "platform/db/connection/TStatementBatch.h"

#include "platform/db/connection/TADOConnection.h"

#include <utility>

TStatementBatch::TStatementBatch(TADOConnection &connection)
    : m_connection(connection), m_outer(connection.Batch())
{
    m_connection.SetBatch(this);
}

TStatementBatch::~TStatementBatch()
{
    // Also reached when Run was never called; the statements still gathered are then dropped
    // unsent.
    m_connection.SetBatch(m_outer);
}

void TStatementBatch::Add(const TSqlStatement &statement, Handler handler)
{
    m_statements.append(statement);
    m_handlers.push_back(std::move(handler));
}

void TStatementBatch::Run()
{
    // Whatever is added from here on (by a handler) runs at once.
    m_connection.SetBatch(m_outer);
    // Both lists are emptied before anything runs, so a second Run sends nothing again, even after
    // a failure.
    const QList<TSqlStatement> statements = std::exchange(m_statements, {});
    const std::vector<Handler> handlers = std::exchange(m_handlers, {});
    if (statements.isEmpty())
        return;
    m_connection.ExecuteBatch(statements, [&handlers](qsizetype i, QSqlQuery &result) {
        // Statement i belongs to handler i because Add appends to both lists; calling an empty
        // std::function would throw.
        if (handlers[std::size_t(i)])
            handlers[std::size_t(i)](result);
    });
}
