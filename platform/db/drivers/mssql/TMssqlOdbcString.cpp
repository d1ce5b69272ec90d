#include "platform/db/drivers/mssql/TMssqlOdbcString.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/TServerTrust.h"
#include "platform/db/drivers/mssql/TFreeTdsConfig.h"

#include <QStringList>

TMssqlOdbcString::TMssqlOdbcString(const TConnectionString &cs, int commandTimeoutSeconds, Braces freeTdsBraces)
    : m_braces(freeTdsBraces)
{
    const QString driver = DriverName(cs);
    m_freeTds = IsFreeTdsDriver(driver);

    // "Data Source" is "host" or "host,port".
    const QString host = cs.ServerHost();
    const QString port = cs.ServerPort();
    QStringList parts = {QStringLiteral("Driver={%1}").arg(driver)};
    const TServerTrust trust(cs);
    if (m_freeTds && trust.What() != TServerTrust::Kind::Nothing) {
        // the host and the certificates that check it in a section of the program's own freetds.conf
        if (!trust.Problem().isEmpty())
            m_error = trust.Problem();
        parts.append(QStringLiteral("Servername=")
                     + TFreeTdsConfig::SectionName(host, trust.CertificatesFile(), trust.ChecksHostName()));
        if (!port.isEmpty())
            parts.append(QStringLiteral("Port=") + Value(port, QStringLiteral("Data Source")));
    } else if (m_freeTds) {
        parts.append(QStringLiteral("Server=") + Value(host, QStringLiteral("Data Source")));
        if (!port.isEmpty())
            parts.append(QStringLiteral("Port=") + Value(port, QStringLiteral("Data Source")));
    } else {
        parts.append(QStringLiteral("Server=") + Value(port.isEmpty() ? host : host + u',' + port, QStringLiteral("Data Source")));
    }
    parts.append(QStringLiteral("Database=") + Value(cs.InitialCatalog(), QStringLiteral("Initial Catalog")));
    parts.append(QStringLiteral("UID=") + Value(cs.UserID(), QStringLiteral("User ID")));

    QStringList after;
    if (m_freeTds) {
        after.append(QStringLiteral("TDS_Version=7.4"));
        after.append(QStringLiteral("ClientCharset=UTF-8"));
        // "require": no login goes to a server that does not encrypt. "request" encrypts the login
        // where the server can and everything where it insists, and goes on in the clear with a
        // server that cannot ("off" would make a server that insists refuse the connection).
        after.append(QStringLiteral("Encryption=") + (cs.Encrypt() ? QStringLiteral("require") : QStringLiteral("request")));
        // The statement timeout for everything on the connection, the driver's own statements
        // during the open included; and texts of any length (the server cuts them at 4 KB else).
        if (commandTimeoutSeconds > 0)
            after.append(QStringLiteral("Timeout=%1").arg(commandTimeoutSeconds));
        after.append(QStringLiteral("TextSize=2147483647"));
    } else {
        after.append(QStringLiteral("Encrypt=") + (cs.Encrypt() ? QStringLiteral("yes") : QStringLiteral("no")));
        if (trust.What() == TServerTrust::Kind::CAFile)
            m_error = DbMessages::CAFileMicrosoftDriver();
        else if (trust.What() == TServerTrust::Kind::Pinned)
            m_error = DbMessages::PinnedMicrosoftDriver();
        const std::optional<bool> trust = TConnectionString::SwitchValue(cs.Value(QStringLiteral("TrustServerCertificate")));
        if (trust)
            after.append(QStringLiteral("TrustServerCertificate=") + (*trust ? QStringLiteral("yes") : QStringLiteral("no")));
        const QString certificateHost = cs.Value(QStringLiteral("HostNameInCertificate")).trimmed();
        if (!certificateHost.isEmpty())
            after.append(QStringLiteral("HostNameInCertificate=") + Value(certificateHost, QStringLiteral("HostNameInCertificate")));
    }

    m_text = parts.join(u';');
    if (m_text.contains(QLatin1String(".dsn"), Qt::CaseInsensitive) && m_error.isEmpty())
        m_error = DbMessages::OdbcFileDsnText();
    const QString password = cs.Password();
    if (password.isEmpty()) {
        m_text += u';' + after.join(u';');
        return;
    }
    m_passwordPart = Value(password, QStringLiteral("Password")) + u';' + after.join(u';');
}

QString TMssqlOdbcString::DriverName(const TConnectionString &cs)
{
    const QString driver = cs.Value(QStringLiteral("Driver")).trimmed();
    return driver.isEmpty() ? QStringLiteral("FreeTDS") : driver;
}

bool TMssqlOdbcString::IsFreeTdsDriver(const QString &driver)
{
    return driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive)
        || driver.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive);
}

QString TMssqlOdbcString::Value(const QString &value, const QString &what)
{
    if (!m_freeTds || m_braces == Braces::Doubled)
        return TConnectionString::OdbcValue(value);
    if (value.contains(QLatin1String("};"))) {
        if (m_error.isEmpty())
            m_error = DbMessages::FreeTdsCannotTake().arg(what);
        return QString();
    }
    if (value.contains(u';') || value.startsWith(u'{'))
        return u'{' + value + u'}';
    return value;
}
