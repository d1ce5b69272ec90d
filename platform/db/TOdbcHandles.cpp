/*
 * Reaches through Qt's driver objects to the raw ODBC handles; another driver, or a handle of
 * unexpected type, ends in null or false before ODBC is called.
 */
#include "TOdbcHandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace {

bool IsOdbc(const QSqlDriver *driver)
{
    return driver && qstrcmp(driver->metaObject()->className(), "QODBCDriver") == 0;
}

// A handle of Qt's ODBC driver: "SQLHANDLE" in newer Qt, "void*" in 6.4.
SQLHANDLE FromVariant(const QVariant &handle)
{
    // The type name is checked because the cast below reads the variant's bytes as a pointer,
    // without conversion.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return nullptr;
    return *static_cast<SQLHANDLE const *>(handle.constData());
}

} // namespace

void *TOdbcHandles::Handle(const QSqlQuery &query)
{
    if (!IsOdbc(query.driver()) || !query.result())
        return nullptr;
    return FromVariant(query.result()->handle());
}

bool TOdbcHandles::ConnectionDead(const QSqlDatabase &db)
{
    if (!db.isValid() || !IsOdbc(db.driver()))
        return false;
    SQLHDBC connection = FromVariant(db.driver()->handle());
    SQLUINTEGER dead = SQL_CD_FALSE;
    // False also covers "unknown": a missing handle or a failed attribute call does not count as
    // dead.
    return connection && SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
        && dead == SQL_CD_TRUE;
}

bool TOdbcHandles::SetQueryTimeout(const QSqlQuery &query, int seconds)
{
    SQLHSTMT statement = Handle(query);
    if (!statement)
        return false;
    // Negative seconds become 0; ODBC takes the number itself in the pointer argument, hence the
    // pointer-sized integer.
    const SQLULEN limit = SQLULEN(seconds > 0 ? seconds : 0);
    return SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(limit), SQL_IS_UINTEGER));
}
