// The password stays secret: connections made to fail on purpose with a known password show
// it in no error box, no message of Qt or a driver, nothing on standard output or error, and no
// file the program wrote. The password comes from MAGAZIN_PASSWORD (or the keyring), never from
// the settings file, and the files the program makes are its owner's alone.
#include "support/ProgramFolders.h"
#include "support/Reliability.h"
#include "support/RunProgram.h"

#include "data/DM.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/dataset/TField.h"
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/PlainPgListener.h"
#include "support/TestFiles.h"
#include "support/TestParts.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace Reliability;

namespace {

// Everything written to standard output and standard error while it lives (the drivers write
// there directly), and every message that goes through Qt's message handler.
class OutputCapture
{
public:
    // Points descriptors 1 and 2 at a temporary file, so output that bypasses Qt is caught as
    // well, and routes Qt's own messages to Handler. The two saved duplicates are what Stop uses
    // to put the real output back.
    OutputCapture()
    {
        // The file must be open before handle() is used below, as an unopened file has no
        // descriptor to redirect to.
        m_file.open();
        // Text still buffered from before the capture goes out to the real output here; otherwise
        // a later flush would write it into the file.
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = dup(STDOUT_FILENO);
        m_savedErr = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
        // The list is static and outlives each object, so messages of an earlier data row are
        // dropped before the new handler is installed.
        s_messages.clear();
        m_previousHandler = qInstallMessageHandler(&OutputCapture::Handler);
    }
    // A failed check leaves the test function early; the destructor then still restores the output
    // and the message handler.
    ~OutputCapture() { Stop(); }

    // Ends the capture and returns what it caught. The first call does the work and sets
    // m_savedOut to -1; later calls, the destructor's included, skip the block and return the
    // stored bytes.
    QByteArray Stop()
    {
        if (m_savedOut >= 0) {
            qInstallMessageHandler(m_previousHandler);
            // What stdio still buffers belongs to the capture, so it is flushed into the file
            // before the descriptors are turned back.
            std::fflush(stdout);
            std::fflush(stderr);
            dup2(m_savedOut, STDOUT_FILENO);
            dup2(m_savedErr, STDERR_FILENO);
            close(m_savedOut);
            close(m_savedErr);
            m_savedOut = m_savedErr = -1;
            // The duplicated descriptors share one file position, which the writes have moved to
            // the end; without the seek, reading would start there and find nothing.
            m_file.seek(0);
            m_captured = m_file.readAll() + s_messages.join('\n').toUtf8();
        }
        return m_captured;
    }

private:
    // Static because Qt takes a plain function pointer. It only stores the text and passes nothing
    // on to the previous handler, so messages do not appear on the console during a capture.
    static void Handler(QtMsgType, const QMessageLogContext &, const QString &message) { s_messages << message; }

    // Shared by all captures, since the static handler has no object to write to; two captures
    // alive at once would mix their messages.
    static inline QStringList s_messages;
    QTemporaryFile m_file;
    // Minus one means that nothing is redirected; Stop tests m_savedOut for this.
    int m_savedOut = -1;
    int m_savedErr = -1;
    QtMessageHandler m_previousHandler = nullptr;
    QByteArray m_captured;
};

QByteArray ServerSettings(const QString &provider, const QString &dataSource, const QString &driver,
                          const QString &database = "Magazin")
{
    QByteArray ini = "[Connection]\nProvider=" + provider.toUtf8() + "\nDataSource=\"" + dataSource.toUtf8()
        + "\"\nInitialCatalog=" + database.toUtf8() + "\nUserID=shop\nConnectTimeout=3\n";
    // An empty driver leaves the line out altogether; the rows named QPSQL rely on this.
    if (!driver.isEmpty())
        ini += "Driver=" + driver.toUtf8() + "\n";
    if (!TestPg::caFile().isEmpty())
        ini += "CAFile=\"" + TestPg::caFile().toUtf8() + "\"\n";
    return ini;
}

} // namespace

// The tests that run the whole program share one pattern: write settings into fresh
// ProgramFolders, set MAGAZIN_PASSWORD for the scope, call RunProgram, then examine its error
// boxes and what it left behind. The certificate test opens a connection directly instead.
class TstSecrets : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { PrintFigures(); }

    // Each row starts the whole program against a server that refuses it, or cuts it off
    // mid-run, with a password made for the row.
    void failedConnectionsShowNoPassword_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("realPassword");   // the server's own password, then the session is cut
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused, QPSQL") << "PostgreSQL" << "127.0.0.1,1" << "" << "Magazin" << false << "Connection refused";
        QTest::newRow("refused, SQL Server through FreeTDS")
            << "SQLOLEDB.1" << "127.0.0.1,1" << "FreeTDS" << "Magazin" << false << "Unable to connect";
        // The two rows above need no server and run anyway; the rows below are added only when the
        // test PostgreSQL is there.
        if (!TestParts::Need(TestParts::HaveTestPg(), TestParts::TestPgMissing(), "the psqlODBC and server rows"))
            return;
        const QString odbc = TestPg::odbcDriver();
        QTest::newRow("refused, psqlODBC") << "PostgreSQL" << "127.0.0.1,1" << odbc << "Magazin" << false << "Connection refused";
        QTest::newRow("wrong password, QPSQL") << "PostgreSQL" << TestPg::server() << "" << "Magazin" << false
                                               << "password authentication failed";
        QTest::newRow("wrong password, psqlODBC") << "PostgreSQL" << TestPg::server() << odbc << "Magazin" << false
                                                  << "password authentication failed";
        // The real password is needed here: with a wrong one the server would refuse the login
        // before it came to the missing database.
        QTest::newRow("no such database, QPSQL") << "PostgreSQL" << TestPg::server() << "" << "Нет_такой" << true
                                                 << "does not exist";
        // An empty database name marks the rows whose session is cut: the test then creates a demo
        // database and uses its name.
        QTest::newRow("session cut, QPSQL") << "PostgreSQL" << TestPg::server() << "" << "" << true << "terminating connection";
        QTest::newRow("session cut, psqlODBC") << "PostgreSQL" << TestPg::server() << odbc << "" << true << "terminating connection";
    }
    void failedConnectionsShowNoPassword()
    {
        QFETCH(QString, provider);
        QFETCH(QString, dataSource);
        QFETCH(QString, driver);
        QFETCH(QString, database);
        QFETCH(bool, realPassword);
        QFETCH(QString, expected);
        std::unique_ptr<DemoMagazin> magazin;
        if (database.isEmpty()) {
            magazin = std::make_unique<DemoMagazin>("pg");
            QVERIFY2(magazin->ok(), qPrintable(magazin->error()));
            database = magazin->pg()->databaseName();
        }
        // The made-up password carries the current milliseconds, so a match in a file or message
        // can hardly be a chance one, and its Cyrillic letters also test text that is not ASCII.
        const QString secret = realPassword ? TestPg::password() : "Пароль-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "-x9";
        ProgramFolders folders;
        QVERIFY(folders.WriteSettings(ServerSettings(provider, dataSource, driver, database)));
        // Set one second back, so that a file written right at the start still counts as new if
        // its timestamp is coarser than the clock.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        ScopedVariable password("MAGAZIN_PASSWORD", secret.toUtf8());

        OutputCapture capture;
        // In the refused rows magazin is null and the callback does nothing. In the cut rows the
        // program is already connected when its sessions are terminated, and the edit that follows
        // makes it use the dead connection.
        const ProgramRunResult run = RunProgram([&](const QStringList &) {
            if (!magazin)
                return;
            magazin->pg()->terminateSessions();
            Guard([] {
                FDM->ADOTPostavshiki->Edit();
                FDM->ADOTPostavshiki->FieldByName("Name")->SetAsString("После обрыва");
                FDM->ADOTPostavshiki->Post();
            });
        });
        // The capture ends before the first check, so that the report of a failed check reaches
        // the real output.
        const QByteArray output = capture.Stop();
        Count("faults injected: connections failed with a known password");

        QVERIFY(run.mainWindowShown);
        QVERIFY(!run.errors.isEmpty());
        // Only the last box has to name the cause, while every box is searched for the password.
        QVERIFY2(run.errors.last().contains(expected), qPrintable(run.errors.last()));
        for (const QString &error : run.errors)
            QVERIFY2(!error.contains(secret), "an error box shows the password");
        QVERIFY2(!Holds(output, secret), "a message or the drivers' output holds the password");
        QVERIFY2(FilesHolding(folders.Root(), secret).isEmpty(), qPrintable(FilesHolding(folders.Root(), secret).join(", ")));
        // These folders are shared with other programs, so the search is given the start time. The
        // capture's own temporary file lies there too, but the check of the output has already
        // shown that it does not hold the password.
        const QStringList inTemp = FilesHolding(QDir::tempPath(), secret, started, false)
            + FilesHolding(QDir::currentPath(), secret, started, false);
        QVERIFY2(inTemp.isEmpty(), qPrintable(inTemp.join(", ")));
        Count("error boxes checked for the password", int(run.errors.size()));
    }

    // A server that cannot encrypt (a listener that answers like one, and asks for the password
    // in clear): by default the program sends it neither the login nor the password, and the
    // error says why. With Encrypt=no both go to it, which shows that the listener would see them.
    void noLoginToAServerWithoutEncryption_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QByteArray>("encrypt");   // the settings line, or nothing
        QTest::newRow("QPSQL") << "" << QByteArray();
        QTest::newRow("QPSQL, Encrypt=yes") << "" << QByteArray("Encrypt=yes\n");
        QTest::newRow("QPSQL, Encrypt=no") << "" << QByteArray("Encrypt=no\n");
        QTest::newRow("psqlODBC") << TestPg::odbcDriver() << QByteArray();
        QTest::newRow("psqlODBC, Encrypt=no") << TestPg::odbcDriver() << QByteArray("Encrypt=no\n");
    }
    void noLoginToAServerWithoutEncryption()
    {
        QFETCH(QString, driver);
        QFETCH(QByteArray, encrypt);
        PlainPgListener server;
        QVERIFY(server.Port() > 0);
        // The expected outcome for the row: only the exact line Encrypt=no lets the login through,
        // and both the missing line and Encrypt=yes must hold it back.
        const bool sent = encrypt == "Encrypt=no\n";
        const QString secret = "Пароль-без-шифрования-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        ProgramFolders folders;
        // The listener picks its port at run time, so the data source is put together here; the
        // row's Encrypt line joins the same section at the end.
        QVERIFY(folders.WriteSettings(ServerSettings("PostgreSQL", "127.0.0.1," + QString::number(server.Port()), driver)
                                      + encrypt));
        ScopedVariable password("MAGAZIN_PASSWORD", secret.toUtf8());
        const ProgramRunResult run = RunProgram();
        QVERIFY(run.mainWindowShown);
        QVERIFY(!run.errors.isEmpty());
        Count("faults injected: a server that does not encrypt");
        // Each comparison works in both directions. With Encrypt=no the startup, the password and
        // the login name must arrive, which proves that their absence in the other rows is not
        // just a deaf listener. The name shop is the UserID from ServerSettings.
        QCOMPARE(server.StartupReceived(), sent);
        QCOMPARE(Holds(server.Received(), secret), sent);
        QCOMPARE(server.Received().contains("shop"), sent);
        if (!sent) {
            QVERIFY2(run.errors.first().contains("does not support SSL, but SSL was required"), qPrintable(run.errors.first()));
            QVERIFY2(run.errors.first().contains("the login and the password were not sent"), qPrintable(run.errors.first()));
        }
    }

    // With a CA file the server's certificate must be signed by it: the test server's CA, even
    // at a path with blanks and an apostrophe, lets the connection in; another CA does not.
    void serverCertificateIsChecked_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("QPSQL") << "";
        QTest::newRow("psqlODBC") << TestPg::odbcDriver();
    }
    void serverCertificateIsChecked()
    {
        REQUIRE_TEST_PG();
        REQUIRE_PART(!TestPg::caFile().isEmpty(), "the test PostgreSQL's certificate authority (MAGAZIN_TEST_PG_CAFILE; scripts/run-tests)");
        QFETCH(QString, driver);
        DemoMagazin magazin("pg");
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        QTemporaryDir folder;
        const QString rightCa = folder.filePath("магазин's CA.pem");
        QVERIFY(QFile::copy(TestPg::caFile(), rightCa));
        const QString otherCa = folder.filePath("other-ca.pem");
        // Makes a self-signed certificate, valid for one day, that has not signed the server's
        // certificate. It is well formed, so the refusal comes from the verification and not from
        // an unreadable file.
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", folder.filePath("other.key"), "-out", otherCa});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);

        // Starts from the demo database's working connection string and replaces only the driver
        // and the CA file, so nothing else can explain a different result.
        TConnectionString cs(magazin.connectionString());
        if (!driver.isEmpty())
            cs.SetValue("Driver", driver);
        // The right CA goes first: once that connection has succeeded, the failure with the other
        // one can only be due to the certificate.
        for (const QString &ca : {rightCa, otherCa}) {
            cs.SetValue("CAFile", ca);
            TADOConnection connection;
            connection.SetConnectionString(cs.ToString());
            const QString failure = ErrorOf([&] { connection.Open(); });
            if (ca == rightCa) {
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
                // Asks the server about this very session, so the encryption is confirmed from the
                // other end and not assumed from the settings.
                QSqlQuery ssl = connection.Execute("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
                QVERIFY(ssl.next() && ssl.value(0).toBool());
            } else {
                QVERIFY2(failure.contains("certificate verify failed"), qPrintable(failure));
            }
        }
    }

    // MAGAZIN_PASSWORD is read once and leaves the environment: the connection has the
    // password, a process the program starts afterwards does not.
    void passwordLeavesTheEnvironment()
    {
        std::unique_ptr<DemoMagazin> magazin;
        // Without the test server the environment is still checked, against a port that refuses;
        // only the proof that the password reached the connection is left out.
        if (TestParts::Need(TestParts::HaveTestPg(), TestParts::TestPgMissing(), "the server half")) {
            magazin = std::make_unique<DemoMagazin>("pg");
            QVERIFY2(magazin->ok(), qPrintable(magazin->error()));
        }
        ProgramFolders folders;
        QVERIFY(folders.WriteSettings(magazin ? ServerSettings("PostgreSQL", TestPg::server(), "", magazin->pg()->databaseName())
                                              : ServerSettings("PostgreSQL", "127.0.0.1,1", "")));
        ScopedVariable password("MAGAZIN_PASSWORD", (magazin ? TestPg::password() : QString("Пароль-в-окружении")).toUtf8());
        // A failed check inside the callback leaves only the callback, but Qt Test still records
        // the test as failed.
        const ProgramRunResult run = RunProgram([&](const QStringList &) {
            QVERIFY(!qEnvironmentVariableIsSet("MAGAZIN_PASSWORD"));
            QProcess child;
            // The shell form ${NAME-unset} prints the word unset only if the variable does not
            // exist; one that is set but empty would print nothing and fail the comparison.
            child.start("/bin/sh", {"-c", "printf %s \"${MAGAZIN_PASSWORD-unset}\""});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.readAllStandardOutput(), QByteArray("unset"));
            if (magazin)
                QVERIFY(FDM->ADOTovary->Active());
        });
        QVERIFY(run.mainWindowShown);
        if (magazin)
            QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    }

    // A password written into the settings file is not taken: the server is asked without it.
    void passwordInSettingsIsNotUsed()
    {
        REQUIRE_TEST_PG();
        DemoMagazin magazin("pg");
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        ProgramFolders folders;
        QByteArray ini = ServerSettings("PostgreSQL", TestPg::server(), "", magazin.pg()->databaseName());
        // This is the server's real password, so if the program did take it from the file, the
        // connection would succeed and the table would be open in the callback below.
        ini += "Password=" + TestPg::password().toUtf8() + "\n";
        QVERIFY(folders.WriteSettings(ini));
        ScopedVariable password("MAGAZIN_PASSWORD", QByteArray());
        ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());   // and no keyring to ask
        // A D-Bus client may also look for a session bus through the X display, so that way to a
        // keyring is closed as well.
        ScopedVariable display("DISPLAY", QByteArray());
        const ProgramRunResult run = RunProgram([](const QStringList &) {
            QVERIFY(!FDM->ADOTovary->Active());
        });
        QVERIFY(run.errors.size() >= 12);
        // The first box must name both the setting that was ignored and the variable to use in its
        // place.
        QVERIFY2(run.errors.first().contains("Password") && run.errors.first().contains("MAGAZIN_PASSWORD"),
                 qPrintable(run.errors.first()));
        for (const QString &error : run.errors)
            QVERIFY2(!error.contains(TestPg::password()), "an error box shows the password");
        QVERIFY2(run.errors.last().contains("password"), qPrintable(run.errors.last()));
    }

    // What the program makes on its own, the embedded default database, is its owner's alone;
    // and it writes no settings file of its own.
    void filesMadeAreTheOwnersOnly()
    {
        // No settings are written here, so the program falls back on its embedded database and
        // creates it under these folders.
        ProgramFolders folders;
        const ProgramRunResult run = RunProgram([](const QStringList &) {
            FDM->ADOTPostavshiki->Edit();
            FDM->ADOTPostavshiki->FieldByName("Name")->SetAsString("Изменено");
            FDM->ADOTPostavshiki->Post();
        });
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
        QVERIFY(!QFile::exists(folders.SettingsPath()));
        QStringList made;
        // Hidden files are included because QDir::Files alone would pass over names that begin
        // with a dot.
        QDirIterator it(folders.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.filePath().contains("/magazin/"))
                continue;   // the platform's own caches (fonts and the like)
            made << info.filePath();
            // Any one of these four bits fails the file: mode 0600 passes, 0640 fails on
            // ReadGroup. Execute bits are not looked at.
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ReadOther | QFileDevice::WriteOther;
            QVERIFY2(!(info.permissions() & others), qPrintable(info.filePath() + " may be read by others"));
        }
        // Proves that the loop saw the database file; with no files found, the permission check
        // would pass without having tested anything.
        QVERIFY2(made.contains(folders.Root() + "/data/magazin/Magazin.sqlite"), qPrintable(made.join(", ")));
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstSecrets)
#include "tst_secrets.moc"
