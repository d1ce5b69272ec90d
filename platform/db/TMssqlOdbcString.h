#pragma once

#include <QString>

class TConnectionString;

// The ODBC connection string for SQL Server, through FreeTDS (the default) or the driver the
// connection string's "Driver" names (Microsoft's ODBC Driver 18 and the like).
//
// Two parts, since Qt's ODBC driver takes any string holding ".dsn" for a file DSN: Text() for
// QSqlDatabase::setDatabaseName, and PasswordPart() for setPassword, which Qt's driver appends
// as ";PWD=" + it: the password and the keywords after it, so that the password is never last
// (FreeTDS keeps the closing brace of a braced value at the very end).
//
// FreeTDS reads a braced value up to the first "};" and takes "}}" as two braces, so its values
// are braced only when they must be and never doubled; a value holding "};" cannot be passed.
class TMssqlOdbcString
{
public:
    TMssqlOdbcString(const TConnectionString &cs, int commandTimeoutSeconds);

    bool IsFreeTds() const { return m_freeTds; }
    const QString &Text() const { return m_text; }
    const QString &PasswordPart() const { return m_passwordPart; }
    // Why the settings cannot be given to the driver; empty when they can. Never holds the
    // password.
    const QString &Error() const { return m_error; }

    static bool IsFreeTdsDriver(const QString &driver);

private:
    QString Value(const QString &value, const QString &what);

    bool m_freeTds = true;
    QString m_text;
    QString m_passwordPart;
    QString m_error;
};
