#include "platform/db/drivers/odbc/TOdbcHandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QHash>
#include <QSqlResult>
#include <QVariant>

#include <mutex>

#include <sql.h>
#include <sqlext.h>

namespace {

// A handle of Qt's ODBC driver: "SQLHANDLE" in newer Qt, "void*" in 6.4 (the other drivers'
// handles have types of their own, "sqlite3*" or "PGconn*"), else null.
SQLHANDLE FromVariant(const QVariant &handle)
{
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return nullptr;
    return *static_cast<SQLHANDLE const *>(handle.constData());
}

// The messages of the diagnostic records of a connection handle.
QByteArray ConnectionMessages(SQLHDBC connection)
{
    QByteArray messages;
    SQLCHAR state[6];
    SQLCHAR text[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, connection, i, state, &native, text,
                                                        SQLSMALLINT(sizeof text), &length));
         ++i)
        messages += QByteArray(reinterpret_cast<const char *>(text), qMin<int>(length, int(sizeof text) - 1)) + '\n';
    return messages;
}

// "APP={a}b}" is a syntax error where "}}" stands for a brace; where a braced value ends at
// "};" it reads "a}b", and naming both Server and Servername is the error then. The closed
// port 1 on 127.0.0.1 and the one-second login timeout bound what a driver that took both
// would do.
bool ProbeDoubledBraces(const QString &driver)
{
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    bool doubled = false;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))
        && SQL_SUCCEEDED(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))
        && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
        SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
        QByteArray text = "Driver={" + driver.toUtf8() + "};APP={a}b};Server=127.0.0.1;Port=1;Servername=magazin-probe";
        SQLCHAR out[16];
        SQLSMALLINT outLength = 0;
        const SQLRETURN done = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR *>(text.data()),
                                                 SQLSMALLINT(text.size()), out, SQLSMALLINT(sizeof out), &outLength,
                                                 SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(done))
            SQLDisconnect(connection);
        else
            doubled = ConnectionMessages(connection).contains("Syntax error in connection string");
    }
    if (connection != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
    if (environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return doubled;
}

} // namespace

bool TOdbcHandles::DriverReadsDoubledBraces(const QString &driver)
{
    static std::mutex mutex;
    static QHash<QString, bool> found;
    const std::lock_guard lock(mutex);
    const auto known = found.constFind(driver);
    if (known != found.constEnd())
        return *known;
    const bool doubled = ProbeDoubledBraces(driver);
    found.insert(driver, doubled);
    return doubled;
}

void *TOdbcHandles::Handle(const QSqlQuery &query)
{
    if (!query.result())
        return nullptr;
    return FromVariant(query.result()->handle());
}

void *TOdbcHandles::ConnectionHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    return ConnectionHandle(*db.driver());
}

void *TOdbcHandles::ConnectionHandle(const QSqlDriver &driver)
{
    return driver.isOpen() ? FromVariant(driver.handle()) : nullptr;
}

bool TOdbcHandles::ConnectionDead(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return false;
    SQLHDBC connection = FromVariant(db.driver()->handle());
    SQLUINTEGER dead = SQL_CD_FALSE;
    return connection && SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
        && dead == SQL_CD_TRUE;
}

bool TOdbcHandles::SetQueryTimeout(const QSqlQuery &query, int seconds)
{
    SQLHSTMT statement = Handle(query);
    if (!statement)
        return false;
    const SQLULEN limit = SQLULEN(seconds > 0 ? seconds : 0);
    return SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(limit), SQL_IS_UINTEGER));
}
