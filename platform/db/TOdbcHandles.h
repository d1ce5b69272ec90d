#pragma once

class QSqlDatabase;
class QSqlQuery;

// What the program does with Qt's ODBC driver through the ODBC handles under it.
class TOdbcHandles
{
public:
    // The statement handle of a query that runs on QODBC (prepared or executed), else null.
    static void *Handle(const QSqlQuery &query);
    // Lets the driver cancel the statement after this many seconds (0: never); false when the
    // query is not an ODBC statement or the driver refused.
    static bool SetQueryTimeout(const QSqlQuery &query, int seconds);
    // Whether the driver knows the connection under db to be gone (SQL_ATTR_CONNECTION_DEAD).
    static bool ConnectionDead(const QSqlDatabase &db);
};
