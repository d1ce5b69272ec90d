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
// FreeTDS 1.3 reads a braced value up to the first "};" and takes "}}" as two braces, so its
// values are braced only when they must be and never doubled, and a value holding "};" cannot be
// passed; FreeTDS 1.4 and later, like every other driver, read "}}" as one brace.
class TMssqlOdbcString
{
public:
    enum class Braces { UpToBraceSemicolon, Doubled };

    TMssqlOdbcString(const TConnectionString &cs, int commandTimeoutSeconds,
                     Braces freeTdsBraces = Braces::UpToBraceSemicolon);

    // The ODBC driver's name: the connection string's "Driver", FreeTDS when not given.
    static QString DriverName(const TConnectionString &cs);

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
    Braces m_braces = Braces::UpToBraceSemicolon;
    QString m_text;
    QString m_passwordPart;
    QString m_error;
};
