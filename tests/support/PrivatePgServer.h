#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of one test's own (scripts/test-pg), so the test may stop and start
// it without disturbing the server every other test shares. It holds one database, "Magazin",
// owned by the cluster's login role.
class PrivatePgServer
{
public:
    PrivatePgServer();
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer &) = delete;
    PrivatePgServer &operator=(const PrivatePgServer &) = delete;

    // Whether a cluster can be made here at all (the PostgreSQL server binaries are installed),
    // and what a test that needs one names when it is not.
    static bool Possible();
    static QString Part();

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    int port() const { return m_port; }
    const QString &password() const { return m_password; }

    // "Provider=PostgreSQL;..." for QPSQL, or for QODBC with psqlODBC.
    QString connectionString(bool odbc) const;

    // Stops the server (fast shutdown: sessions are cut, the data stays) and starts it again on
    // the same port. Each returns false with error() set when pg_ctl fails.
    bool Stop();
    bool Start();

    // The server's TLS files: its certificate, and the CA that signed it (with its key).
    QString TlsFile(const QString &name) const { return m_dir + QStringLiteral("/tls/") + name; }
    // Makes the server send its CA's certificate after its own, as a server with a CA of its own
    // does, and starts it again. False with error() set when that fails.
    bool SendCertificateChain();

private:
    bool PgCtl(const QStringList &arguments);
    bool ReadEnv();
    bool CreateMagazin();

    QTemporaryDir m_base;
    QString m_dir;
    int m_port = 0;
    QString m_password;
    QString m_caFile;
    QString m_error;
};
