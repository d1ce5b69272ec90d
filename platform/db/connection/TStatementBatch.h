#pragma once

#include "platform/db/drivers/TSqlDialect.h"

#include <QList>
#include <QSqlQuery>

#include <functional>
#include <vector>

class TADOConnection;

// The statements of a unit of work gathered to go to the server together: Run sends them in
// one round trip where the driver can (TSqlDialect::ExecuteBatch), one by one elsewhere, and then
// hands each result to what was given for it, in order. While the batch lives, the writers on its
// connection add to it (TADOConnection::Batch) instead of running their statements at once.
class TStatementBatch
{
public:
    using Handler = std::function<void(QSqlQuery &result)>;

    explicit TStatementBatch(TADOConnection &connection);
    ~TStatementBatch();
    TStatementBatch(const TStatementBatch &) = delete;
    TStatementBatch &operator=(const TStatementBatch &) = delete;

    void Add(const TSqlStatement &statement, Handler handler = {});
    // Throws EDatabaseError when a statement fails (nothing after it runs) or a handler throws.
    void Run();

private:
    TADOConnection &m_connection;
    TStatementBatch *m_outer;
    QList<TSqlStatement> m_statements;
    std::vector<Handler> m_handlers;
};
