/*
 * Builds a PostgreSQL cluster in a temporary folder and controls it through scripts/test-pg and
 * pg_ctl. The constructor runs the script's start, reads the port, password and CA file from the
 * env file in the cluster's folder, then creates the database; the destructor runs the script's
 * stop. Stop, Start and SendCertificateChain work on that same folder and port, so they need a
 * constructor that succeeded. Failures are kept in m_error, which ok() tests for being empty; a
 * later success does not clear it.
 */
#include "support/PrivatePgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

namespace {

QString TestPgScript()
{
    return QStringLiteral(MAGAZIN_SOURCE_DIR "/scripts/test-pg");
}

// The newest server's binaries, as scripts/test-pg chooses them.
QString PgBin()
{
    // Version 15 is taken wherever it is installed, even beside a higher one. Only without it are
    // the folders tried from the last name back: with 14 and 16 present, 16 comes first, and a
    // folder without pg_ctl is passed over.
    if (QFile::exists(QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl")))
        return QStringLiteral("/usr/lib/postgresql/15/bin");
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/") + *it + QStringLiteral("/bin");
        if (QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    // An empty path means no server was found; Possible() rests on this.
    return QString();
}

struct RunResult
{
    bool ok = false;
    QString output;
};

RunResult Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Both outputs come as one text, so an error message built from it holds what the program
    // wrote to either.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The command may run as postgres, which might not be allowed into the test's current folder;
    // any account can enter the root.
    process.setWorkingDirectory(QStringLiteral("/"));
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {false, program + QStringLiteral(": ") + process.errorString()};
    process.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(process.readAll());
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

} // namespace

bool PrivatePgServer::Possible()
{
    return !PgBin().isEmpty();
}

QString PrivatePgServer::Part()
{
    return QStringLiteral("the PostgreSQL server programs (/usr/lib/postgresql/*/bin; scripts/install-deps installs them)");
}

PrivatePgServer::PrivatePgServer()
    : m_base(QStringLiteral("/tmp/magazin-private-pg-XXXXXX"))
{
    // m_dir is still empty on this way out, so the destructor has nothing to stop.
    if (!Possible()) {
        m_error = QStringLiteral("no PostgreSQL server binaries");
        return;
    }
    // The server runs as postgres when we are root: it must reach its folder inside ours.
    QFile::setPermissions(m_base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    m_dir = m_base.filePath(QStringLiteral("pg"));
    const RunResult started = Run(TestPgScript(), {QStringLiteral("start"), m_dir});
    if (!started.ok) {
        m_error = QStringLiteral("scripts/test-pg start failed: ") + started.output;
        // Emptied so that the destructor does not run the script's stop for a cluster that never
        // started.
        m_dir.clear();
        return;
    }
    // When ReadEnv fails, m_dir stays set: the server is running by now, and the destructor must
    // still stop it.
    if (ReadEnv())
        CreateMagazin();
}

PrivatePgServer::~PrivatePgServer()
{
    // Members are destroyed after this body, so the server has been told to stop before m_base
    // removes the folder with its data.
    if (!m_dir.isEmpty())
        Run(TestPgScript(), {QStringLiteral("stop"), m_dir});
}

QString PrivatePgServer::connectionString(bool odbc) const
{
    QString text = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=Magazin;User ID=shop;Password=%2")
                       .arg(m_port)
                       .arg(m_password);
    if (!m_caFile.isEmpty())
        text += QStringLiteral(";CAFile=") + m_caFile;
    // With ODBCSYSINI set, unixODBC looks up drivers in that folder's configuration, where the
    // name differs from the system's usual one.
    if (odbc)
        text += QStringLiteral(";Driver=") + (qEnvironmentVariableIsSet("ODBCSYSINI") ? QStringLiteral("PG")
                                                                                     : QStringLiteral("PostgreSQL Unicode"));
    return text;
}

bool PrivatePgServer::Stop()
{
    // With -w, pg_ctl returns success only once the server is down, so a Start that follows finds
    // the port and data folder free. It gives up after 30 seconds.
    return PgCtl({QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("stop")});
}

bool PrivatePgServer::Start()
{
    // The same settings as scripts/test-pg gives the server at its first start.
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -c unix_socket_directories=%2/sock "
                                           "-c fsync=off -c synchronous_commit=off -c full_page_writes=off")
                                .arg(m_port)
                                .arg(m_dir);
    // Settings given on the command line are not stored in the data folder, so they are passed
    // again at each start. The unchanged port keeps earlier connection strings valid.
    return PgCtl({QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-l"),
                  m_dir + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"),
                  QStringLiteral("-o"), options, QStringLiteral("start")});
}

bool PrivatePgServer::SendCertificateChain()
{
    QFile ca(TlsFile(QStringLiteral("ca.crt")));
    QFile certificate(TlsFile(QStringLiteral("server.crt")));
    // Opened for appending, because the server's own certificate must stay first in the file, with
    // its signer after it. Each call adds another copy.
    if (!ca.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::Append)) {
        m_error = QStringLiteral("the server's certificate files cannot be changed");
        return false;
    }
    certificate.write(ca.readAll());
    // Closing writes the buffered bytes out before the restarted server reads the file.
    certificate.close();
    return Stop() && Start();
}

bool PrivatePgServer::PgCtl(const QStringList &arguments)
{
    const QString pgCtl = PgBin() + QStringLiteral("/pg_ctl");
    // pg_ctl refuses to run as root, so root goes through runuser. The "--" ends runuser's own
    // options, leaving -D and the rest to pg_ctl.
    const RunResult result = geteuid() == 0
        ? Run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + arguments)
        : Run(pgCtl, arguments);
    if (!result.ok)
        m_error = QStringLiteral("pg_ctl failed: ") + result.output;
    return result.ok;
}

bool PrivatePgServer::ReadEnv()
{
    QFile env(m_dir + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no env file in ") + m_dir;
        return false;
    }
    for (const QByteArray &line : env.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        // The section from field 1 on is all that follows the first '=', so a value that itself
        // contains '=' stays whole: NAME=a=b gives a=b.
        if (text.startsWith(QLatin1String("export MAGAZIN_TEST_PG_PORT=")))
            m_port = text.section(u'=', 1).toInt();
        else if (text.startsWith(QLatin1String("export MAGAZIN_TEST_PG_PASSWORD=")))
            m_password = text.section(u'=', 1);
        else if (text.startsWith(QLatin1String("export MAGAZIN_TEST_PG_CAFILE=")))
            m_caFile = text.section(u'=', 1);
    }
    // A port that is missing or no number is 0 and fails here. The CA file may be absent;
    // connectionString then leaves it out.
    if (m_port <= 0 || m_password.isEmpty())
        m_error = QStringLiteral("incomplete env file in ") + m_dir;
    return ok();
}

bool PrivatePgServer::CreateMagazin()
{
    // The port in the name keeps the connections of two clusters in one test program apart.
    const QString name = QStringLiteral("private-pg-admin-%1").arg(m_port);
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which otherwise warns that the connection is still in use.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(m_port);
        admin.setUserName(QStringLiteral("shop"));
        admin.setPassword(m_password);
        // "Magazin" does not exist yet, so the login goes to the database each new cluster has.
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            m_error = admin.lastError().text();
        } else {
            QSqlQuery query(admin);
            // The quotes keep the capital M, which PostgreSQL would otherwise fold to lower case.
            // Only template0 may be copied with an encoding other than its own.
            if (!query.exec(QStringLiteral("CREATE DATABASE \"Magazin\" ENCODING 'UTF8' TEMPLATE template0")))
                m_error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok();
}
