#pragma once

#include <QLatin1String>
#include <QString>

#include <memory>
#include <optional>

class TSqlDialect;

// The connection settings: the INI file $XDG_CONFIG_HOME/magazin/magazin.ini (else
// ~/.config/magazin/magazin.ini), group [Connection], with the keys of Key below (names are
// read in any case). DataSource is "host" or "host,port" for a server, the database file for
// SQLite (a relative path is taken from the settings file's folder, and so is CAFile's).
// The password never comes from that file (see TPasswordStore).
// Without a settings file the program uses the embedded default: the SQLite database
// $XDG_DATA_HOME/magazin/Magazin.sqlite (else ~/.local/share/...), made on first start with
// the schema and the demo rows. Anything else at the settings file's path that cannot be read
// as a file is reported, and the embedded default is not used then.
class TConnectionSettings
{
public:
    // The keys of group [Connection].
    struct Key
    {
        static constexpr QLatin1String Provider{"Provider"};              // SQLOLEDB.1, PostgreSQL, SQLite
        static constexpr QLatin1String DataSource{"DataSource"};          // host[,port], or the SQLite file
        static constexpr QLatin1String InitialCatalog{"InitialCatalog"};  // the database, "Magazin" when not given
        static constexpr QLatin1String UserID{"UserID"};                  // the server login
        static constexpr QLatin1String Driver{"Driver"};                  // the ODBC driver, FreeTDS when not given
        static constexpr QLatin1String ConnectTimeout{"ConnectTimeout"};  // seconds, 15 when not given
        static constexpr QLatin1String Encrypt{"Encrypt"};                // yes (when not given) or no
        static constexpr QLatin1String CAFile{"CAFile"};                  // CA certificates that check the server
        static constexpr QLatin1String ServerCertificate{"ServerCertificate"};   // the server's certificate, pinned
        static constexpr QLatin1String LiveUpdates{"LiveUpdates"};        // yes (when not given) or no
        static constexpr QLatin1String LiveInterval{"LiveInterval"};      // milliseconds, 250 when not given
    };
    static constexpr int DefaultConnectTimeout = 15;
    // The provider of the embedded default: a database file.
    static constexpr QLatin1String FileProvider{"SQLite"};
    // How often other programs' changes are looked for: the fewest and most milliseconds taken.
    static constexpr int DefaultLiveInterval = 250;
    static constexpr int FewestLiveInterval = 50;
    static constexpr int MostLiveInterval = 600000;

    static QString SettingsFilePath();

    // The driver the data layer would choose for a provider (and ODBC driver), or null for a
    // provider it does not know.
    static std::unique_ptr<TSqlDialect> DialectFor(const QString &provider, const QString &odbcDriver = {});
    // Whether a server's port, the number after its last comma when it has one, is 1 to 65535.
    static bool HasValidPort(const QString &dataSource);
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
    bool Encrypt() const { return m_encrypt; }
    const QString &CAFile() const { return m_caFile; }   // absolute; empty when not given
    const QString &ServerCertificate() const { return m_serverCertificate; }   // absolute; empty when not given
    // Whether other programs' changes show by themselves, and how often they are looked for.
    bool LiveUpdates() const { return m_liveUpdates; }
    int LiveInterval() const { return m_liveInterval; }
    // Where --setup keeps the server's certificate it pinned: beside the settings file.
    static QString PinnedCertificatePath();

    // Problems found, one per line, for the caller to show; empty when there are none.
    // Never holds the password.
    const QString &Error() const { return m_error; }

    // "Provider=...;Data Source=...;Initial Catalog=...;User ID=...;Password=...;Driver=...;
    // Encrypt=yes;CAFile=...", password included: hand it to the connection, never show or log it.
    QString ConnectionString() const;

private:
    void ReadFile(const QString &settingsFile);
    void ReadLiveUpdates(const QString &on, const QString &interval);
    void ReadEncryption(const QString &encrypt, const QString &caFile, const QString &settingsFile);
    QString ReadableFile(const QString &key, const QString &value, const QString &settingsFile);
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
    bool m_liveUpdates = true;
    int m_liveInterval = DefaultLiveInterval;
    bool m_encrypt = true;
    QString m_caFile;
    QString m_serverCertificate;
    bool m_hasPassword = false;
    QString m_password;
    QString m_error;
    QString m_errorPrefix;
};
