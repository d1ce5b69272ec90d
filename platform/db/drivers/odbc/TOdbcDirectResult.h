#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariantList>

#include <memory>
#include <optional>

class TOdbcResultRows;

// A statement run on the ODBC connection of a QODBC database through a statement handle of the
// program's own, its query timeout set on the handle before it runs, its values bound with
// SQLBindParameter and the whole of it sent by SQLExecDirect: one round trip (FreeTDS sends a
// statement with values as sp_executesql, one without as a batch), where Qt's driver prepares
// a statement for its timeout and unprepares it when done. The result is handed out as a
// forward-only QSqlQuery whose handle is the ODBC statement, read as TOdbcResultRows reads.
class TOdbcDirectResult : public QSqlResult
{
public:
    // Runs sql ("?" for each value) on db; nothing when db is not on ODBC (Qt's driver runs
    // it then). timeoutSeconds 0: no limit. A failure comes back in error, in QODBC's form.
    static std::optional<QSqlQuery> Execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                            int timeoutSeconds, QSqlError &error);

    ~TOdbcDirectResult() override;

protected:
    QVariant handle() const override;
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString &query) override;
    bool fetch(int row) override;
    bool fetchNext() override;
    bool fetchFirst() override;
    bool fetchLast() override;
    bool nextResult() override;
    void detachFromResultSet() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;

private:
    TOdbcDirectResult(const QSqlDriver *driver, void *connection, void *statement);
    void Describe();
    // Whether the statement handle is still the connection's (a connection closed frees them).
    bool StatementAlive() const;

    void *m_connection;
    void *m_statement;
    std::unique_ptr<TOdbcResultRows> m_rows;
    QSqlRecord m_record;
};
