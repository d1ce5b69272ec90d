#pragma once

class QSqlDatabase;
class QSqlDriver;
class QSqlQuery;
class QString;

// What the program does with Qt's ODBC driver through the ODBC handles under it.
class TOdbcHandles
{
public:
    // The statement handle of a query that runs on QODBC (prepared or executed), else null.
    static void *Handle(const QSqlQuery &query);
    // The ODBC connection handle of an open QODBC connection, else null.
    static void *ConnectionHandle(const QSqlDatabase &db);
    static void *ConnectionHandle(const QSqlDriver &driver);
    // Lets the driver cancel the statement after this many seconds (0: never); false when the
    // query is not an ODBC statement or the driver refused.
    static bool SetQueryTimeout(const QSqlQuery &query, int seconds);
    // Whether the driver knows the connection under db to be gone (SQL_ATTR_CONNECTION_DEAD).
    static bool ConnectionDead(const QSqlDatabase &db);
    // Whether the ODBC driver registered as `driver` reads "}}" inside a braced value of the
    // connection string as one brace (as ODBC has it; FreeTDS 1.4 and later) rather than taking
    // the value as it is up to the first "};" (FreeTDS 1.3). Found out once for each driver,
    // with a connection string that either fails to read before it connects anywhere.
    static bool DriverReadsDoubledBraces(const QString &driver);
};
