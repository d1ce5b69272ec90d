#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// An ADO-style connection string: "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=Magazin;
// User ID=u;Password=p". Keys are case-insensitive; values may be quoted with " or '.
class TConnectionString
{
public:
    TConnectionString() = default;
    explicit TConnectionString(const QString &text);

    QString Value(const QString &key) const;   // empty when absent
    bool Contains(const QString &key) const;
    void SetValue(const QString &key, const QString &value);
    // The text again, with the password replaced by "***" (for anything shown or logged).
    QString ToDisplayString() const;
    QString ToString() const;

    QString Provider() const { return Value(QStringLiteral("Provider")); }
    QString DataSource() const { return Value(QStringLiteral("Data Source")); }
    QString InitialCatalog() const { return Value(QStringLiteral("Initial Catalog")); }
    QString UserID() const { return Value(QStringLiteral("User ID")); }
    QString Password() const { return Value(QStringLiteral("Password")); }

    // Whether the connection to a server must be encrypted: "Encrypt", on unless it says no
    // (no, false, off, 0). With it on, no login goes to a server that does not encrypt.
    bool Encrypt() const;
    // "CAFile": the CA certificates that the server's certificate must be signed by; when given,
    // the server's name is checked against its certificate too. Empty when not given.
    QString CAFile() const { return Value(QStringLiteral("CAFile")); }
    // "ServerCertificate": the server's own certificate, pinned at setup (see TServerTrust).
    QString ServerCertificate() const { return Value(QStringLiteral("ServerCertificate")); }
    // yes/no, true/false, on/off, 1/0 in any case; nothing for anything else.
    static std::optional<bool> SwitchValue(const QString &text);

    // "Data Source" read as a server, "host" or "host,port": the host, and the port as written
    // (empty when none is given).
    QString ServerHost() const;
    QString ServerPort() const;

    // A value for an ODBC connection string, in braces when it holds anything special.
    static QString OdbcValue(const QString &value);

private:
    QString Text(bool maskPassword) const;

    QMap<QString, QString> m_values;      // lower-case key -> value
    QMap<QString, QString> m_keyNames;    // lower-case key -> key as written
    QStringList m_order;                  // lower-case keys in the order they were first given
};
