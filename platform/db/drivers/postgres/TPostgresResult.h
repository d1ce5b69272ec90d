#pragma once

#include "platform/db/drivers/TSqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariantList>

#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// A statement with values run on a QPSQL connection's PGconn as one unnamed statement of
// libpq's extended protocol (PQexecParams: parse, bind and execute in one round trip, where
// Qt's driver sends PREPARE, EXECUTE and DEALLOCATE), its result handed out as a forward-only
// QSqlQuery whose values are those QPSQL would give.
class TPostgresResult : public QSqlResult
{
public:
    // Runs sql ("?" for each value, outside quotes and comments) with values bound as text
    // (the server infers their types, as it does for Qt's PREPARE). Nothing when the
    // connection is busy with another result (Qt's driver runs the statement then); a failure
    // in error, in QPSQL's form.
    static std::optional<QSqlQuery> Execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                            QSqlError &error);
    // Runs the statements in libpq's pipeline: all of them sent at once, then every result read,
    // one round trip. Nothing when the connection is busy with another result; the first
    // failure in error, with the results before it (the statements after it are not run).
    static std::optional<std::vector<QSqlQuery>> ExecuteAll(const QSqlDatabase &db, const QList<TSqlStatement> &statements,
                                                            QSqlError &error);
    // "?" turned into $1, $2...; the number of them in count.
    static QByteArray Numbered(const QString &sql, int &count);

    ~TPostgresResult() override;

protected:
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString &query) override;
    bool fetch(int row) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;

private:
    TPostgresResult(const QSqlDriver *driver, pg_result *result);

    pg_result *m_result;
    int m_rows = 0;
    int m_affected = -1;
};
