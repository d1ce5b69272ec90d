#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct pg_conn;

// The rows of a statement read through libpq straight into a row store, in one round trip:
// the result's columns described by the statement with no rows, then its rows copied out in
// the binary format (no text to parse, no QVariant per value). Used on the QPSQL connection's
// own PGconn and on connections of its own (TPostgresTableRead). A result with a column of a
// type this reader does not know is left to Qt's driver.
class TPostgresFetch
{
public:
    // Gets the result's columns (names and Qt types, as QPSQL describes them) and returns, for
    // each store column, the result column it takes (the store's kinds set meanwhile).
    using Bind = std::function<QList<int>(const QSqlRecord &result)>;

    // The libpq connection of an open QPSQL connection, or null.
    static pg_conn *Handle(const QSqlDatabase &db);

    // Whether sql is one statement that can be read so (no ";" inside it).
    static bool Readable(const QString &sql);
    // Runs "sql" on conn (which must have no result pending), before it the statements in
    // `before` (each ending in ";") and after it those in `after`, all in one string. Fills
    // store and records and returns the result's columns; returns nothing, with nothing read
    // and the connection idle again, when a column's type is unknown here (read otherwise).
    // A failure leaves the connection idle and comes back in error (QPSQL's form: the text
    // with the SQLSTATE in parentheses, the SQLSTATE as its code); bind's exception goes
    // through, the connection idle again. The results of the `beforeResults` statements before
    // go to onBefore as they come, before the rows (a failed one is the read's error too).
    static std::optional<QSqlRecord> Read(pg_conn *conn, const QString &sql, const Bind &bind, TRowStore &store,
                                          std::vector<TRowStore::Record> &records, QSqlError &error,
                                          const QByteArray &before = {}, int beforeResults = 0,
                                          const std::function<void(struct pg_result *)> &onBefore = {});
    // Every column of the result in its order, integers as integers and everything else as
    // text (what a read ahead of the datasets holds).
    static QList<int> BindAll(const QSqlRecord &result, TRowStore &store);
    // The error of a result, in QPSQL's form.
    static QSqlError ResultError(pg_conn *conn, struct pg_result *result);
    // An error of the connection, in QPSQL's form.
    static QSqlError ConnectionError(pg_conn *conn, const QString &what);
};
