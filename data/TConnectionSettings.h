#pragma once

#include <QString>

// The connection settings: the INI file $XDG_CONFIG_HOME/magazin/magazin.ini (else
// ~/.config/magazin/magazin.ini), group [Connection], keys Provider, DataSource, InitialCatalog
// (default "Magazin"), UserID, and optional Driver (ODBC driver name) and ConnectTimeout
// (seconds). DataSource is "host" or "host,port" for a server, the database file for SQLite
// (a relative path is taken from the settings file's folder).
// The password never comes from that file (see TPasswordStore).
// Without a settings file the program uses the embedded default: the SQLite database
// $XDG_DATA_HOME/magazin/Magazin.sqlite (else ~/.local/share/...), made on first start with
// the schema and the demo rows.
class TConnectionSettings
{
public:
    static constexpr int DefaultConnectTimeout = 15;

    static QString SettingsFilePath();
    static QString EmbeddedDefaultPath();

    // Never throws: whatever is wrong with the file, or with making the embedded default, is
    // described in Error(), and the connection string is built from what could be read.
    static TConnectionSettings Load();
    static TConnectionSettings Load(const QString &settingsFile, const QString &embeddedDefaultFile);

    bool IsEmbeddedDefault() const { return m_embeddedDefault; }
    const QString &Provider() const { return m_provider; }
    const QString &DataSource() const { return m_dataSource; }
    const QString &InitialCatalog() const { return m_initialCatalog; }
    const QString &UserID() const { return m_userID; }
    const QString &Driver() const { return m_driver; }
    int ConnectTimeout() const { return m_connectTimeout; }

    // Problems found, one per line, for the caller to show; empty when there are none.
    // Never holds the password.
    const QString &Error() const { return m_error; }

    // "Provider=...;Data Source=...;Initial Catalog=...;User ID=...;Password=...;Driver=...",
    // password included: hand it to the connection, never show or log it.
    QString ConnectionString() const;

private:
    void ReadFile(const QString &settingsFile);
    void ReadPassword();
    void AddError(const QString &problem);

    bool m_embeddedDefault = false;
    bool m_sqlite = false;
    QString m_provider;
    QString m_dataSource;
    QString m_initialCatalog = QStringLiteral("Magazin");
    QString m_userID;
    QString m_driver;
    int m_connectTimeout = DefaultConnectTimeout;
    bool m_hasPassword = false;
    QString m_password;
    QString m_error;
    QString m_errorPrefix;
};
