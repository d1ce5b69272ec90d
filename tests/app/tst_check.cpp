// --setup and --check against real databases: SQLite files and the test PostgreSQL, where
// everything opens and where something is wrong (the server cannot be reached, the password
// is wrong, a table is missing, the file is not a database). Both commands run as processes
// of their own; what they print as errors must be what the program's error boxes show at its
// start on the same settings; against the SQL Server stand-in, both end within their limit when
// the server stops answering. Then the keyring: --setup storing the password in a real
// Secret Service, asked for on a terminal without echo, and --check finding it there.
#include "support/ProgramProcess.h"

#include "support/PrivatePgServer.h"
#include "support/ProgramFolders.h"
#include "support/Reliability.h"
#include "support/RunProgram.h"

#include "data/TConnectionSettings.h"
#include "data/TPasswordStore.h"
#include "platform/db/drivers/TServerTrust.h"
#include "platform/db/drivers/TConnectionString.h"
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/KeyringSession.h"
#include "support/TdsStandIn.h"
#include "support/TestFiles.h"
#include "support/TestParts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QStringList kTables{"Tovary", "Type_tovarov", "Proizvoditel", "Salespeople",
                          "Doljnosti", "Address", "Otdel", "Supplier"};

// True only when openssl ended by itself within 30 seconds with exit code 0; a program that could
// not be started counts as false as well. Its error output goes to the test's own, where the cause
// of a failure can be read.
bool RunOpenssl(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start("openssl", arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// A null string removes the variable, while an empty but non-null one would set it to an empty
// value. The SQLite rows pass a null string and so run without the variable.
void SetPassword(const QString &password)
{
    if (password.isNull())
        qunsetenv("MAGAZIN_PASSWORD");
    else
        qputenv("MAGAZIN_PASSWORD", password.toUtf8());
}

} // namespace

// The tests share one piece of state, the process environment: MAGAZIN_PASSWORD and the D-Bus
// address decide where a password can come from. Each test sets the variable just before the run
// that needs it, and cleanup removes it again. Qt Test calls the private slots by itself and takes
// the rows of a test from the slot with the same name plus "_data".
class TstCheck : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The address leads to no socket, so the tests outside the
    // keyring session cannot reach the keyring of the user who runs them. Inside the session the
    // address must stay, since it leads to the test's own keyring.
    void initTestCase()
    {
        if (!KeyringSession::Inside())
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/magazin-test-bus");   // no keyring
    }
    // Qt Test calls this after each test and each data row, also when a failed check ended the
    // test early, so a password does not carry over to the next one.
    void cleanup() { SetPassword(QString()); }

    // The fault names what setupThenCheck breaks before it runs the commands. An empty fault and
    // "no trigger" are expected to pass, the others to end with status 1.
    void setupThenCheck_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("sign");   // in the last error box
        QTest::newRow("SQLite") << "sqlite" << "" << "";
        QTest::newRow("SQLite, a table missing") << "sqlite" << "missing table" << "Otdel";
        QTest::newRow("SQLite, not a database") << "sqlite" << "not a database" << "file is not a database";
        // The rows added so far stay when this returns, so the SQLite cases run without the
        // PostgreSQL server too.
        if (!TestParts::Need(TestParts::HaveTestPg(), TestParts::TestPgMissing(), "the PostgreSQL rows"))
            return;
        QTest::newRow("PostgreSQL") << "pg" << "" << "";
        QTest::newRow("PostgreSQL through psqlODBC") << "odbc-pg" << "" << "";
        QTest::newRow("PostgreSQL, unreachable") << "pg" << "unreachable" << "Connection refused";
        QTest::newRow("PostgreSQL, wrong password") << "pg" << "wrong password" << "password authentication failed";
        QTest::newRow("PostgreSQL, a table missing") << "pg" << "missing table" << "Supplier";
        // The server does not tell of other tills' changes: said once, and nothing fails.
        QTest::newRow("PostgreSQL, a trigger missing") << "pg" << "no trigger" << "";
    }
    // Runs --setup, --check and the program itself on the same settings and compares what the
    // three say. The database is broken before the first run, so all of them meet the same
    // condition.
    void setupThenCheck()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, sign);
        const DemoMagazin magazin(backend);
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        const ProgramFolders folders;
        const TConnectionString database(magazin.connectionString());
        QStringList setupArguments{"--setup", "--provider", database.Provider()};
        QString password;
        if (magazin.isSqlite()) {
            setupArguments << "--server" << database.DataSource();
        } else {
            // The number after the comma is the port: the unreachable row asks for port 1 of the
            // local host, where the connection is expected to be refused. The timeout of 5 seconds
            // is passed for each server row.
            setupArguments << "--server" << (fault == "unreachable" ? "127.0.0.1,1" : TestPg::server()) << "--database"
                           << database.InitialCatalog() << "--user" << database.UserID() << "--timeout" << "5"
                           << "--ca-file" << TestPg::caFile();
            if (backend == "odbc-pg")
                setupArguments << "--driver" << TestPg::odbcDriver();
            // The process id makes the wrong password distinctive, so finding it later in the
            // output or in a file means that this run put it there.
            password = fault == "wrong password" ? "Не-тот-пароль-" + QString::number(qApp->applicationPid()) : TestPg::password();
        }
        // The two kinds of database lose different tables: SQLite loses Otdel and PostgreSQL loses
        // Supplier, and the sign column of the rows expects just those names.
        if (fault == "missing table")
            Reliability::ReadBack(magazin.connectionString(), magazin.isSqlite() ? "DROP TABLE \"Otdel\"" : "DROP TABLE \"Supplier\"");
        if (fault == "no trigger")
            Reliability::ReadBack(magazin.connectionString(), "DROP TRIGGER notify_row_change ON \"Otdel\"");
        // A missing trigger only adds a notice to the output, so it counts as a pass.
        const bool fails = !fault.isEmpty() && fault != "no trigger";
        if (fault == "not a database") {
            QFile file(database.DataSource());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Overwrites the database with 8192 bytes that lack SQLite's file header; the error
            // then comes when the file is read, as "file is not a database".
            file.write(QByteArray(8192, 'x'));
        }

        // What a till worked with before: a failed setup leaves it as it is, --force keeps it
        // under a number of its own.
        const QByteArray working = "[Connection]\nProvider=SQLite\nDataSource=working.sqlite\n";
        // Settings must exist before the first setup, or there would be nothing to keep and no
        // backup to compare.
        QVERIFY(folders.WriteSettings(working));
        SetPassword(password);
        ProgramOutput setup = RunMagazin(setupArguments);
        // Without --force a failed check must change nothing: the settings stay byte for byte and
        // no backup appears. The second run adds --force to the same arguments and writes the
        // settings in spite of the failure, so that --check and the program have the broken
        // settings to run on.
        if (fails) {
            QVERIFY2(setup.status == 1, qPrintable(Describe(setup)));
            QVERIFY2(setup.out.contains("Файл настроек " + folders.SettingsPath() + " не изменён"), qPrintable(Describe(setup)));
            QCOMPARE(ReadFile(folders.SettingsPath()), working);
            QVERIFY(!QFileInfo::exists(folders.SettingsPath() + ".bak"));
            SetPassword(password);
            // From here on setup holds the output of the forced run, which is still expected to
            // end with status 1. Its backup is numbered, unlike the plain .bak of a setup that
            // passed.
            setup = RunMagazin(setupArguments << "--force");
            QCOMPARE(ReadFile(folders.SettingsPath() + ".bak.1"), working);
        } else {
            QCOMPARE(ReadFile(folders.SettingsPath() + ".bak"), working);
        }
        // Both this run and the program's start read the settings that setup has just written.
        // Setup's own report must contain this one from its second line on; the first line is left
        // out because setup prints a different one about where the settings are.
        const ProgramOutput check = RunMagazin({"--check"});
        SetPassword(password);
        const ProgramRunResult boxes = RunProgram();
        const int expected = fails ? 1 : 0;

        QVERIFY2(setup.status == expected, qPrintable(Describe(setup)));
        QVERIFY2(check.status == expected, qPrintable(Describe(check)));
        // The same check, on the settings before they were written.
        QVERIFY2(setup.out.contains("\nПроверка соединения с новыми настройками:\nНастройки: новые, ещё не записанные в "
                                    + folders.SettingsPath() + "\n" + check.out.section('\n', 1)),
                 qPrintable(Describe(setup) + "\n--- check:\n" + check.out));
        QVERIFY2(check.out.contains("Провайдер: " + database.Provider() + "\n"), qPrintable(Describe(check)));
        // The SQLite rows pass no user and no CA file, so these lines are expected from the
        // servers only.
        if (!magazin.isSqlite()) {
            QVERIFY2(check.out.contains("\nПользователь: " + database.UserID() + "\n"), qPrintable(Describe(check)));
            QVERIFY2(check.out.contains("\nШифрование: да, сертификат сервера и его имя проверяются по " + TestPg::caFile() + "\n"),
                     qPrintable(Describe(check)));
        }
        // The text names Otdel because that is the table whose trigger was dropped above.
        const QString notTold = "Изменения других касс: у таблиц Otdel на сервере PostgreSQL нет триггера notify_row_change "
                                "(его ставит postgresql-live.sql); видны после обновления и раз в минуту\n";
        // Counting, not just searching, catches a notice that is repeated for each run over the
        // tables, and one that appears where all triggers are in place.
        QCOMPARE(check.out.count("Изменения других касс"), fault == "no trigger" ? 1 : 0);
        if (fault == "no trigger")
            QVERIFY2(check.out.contains(notTold), qPrintable(Describe(check)));
        if (!fails) {
            QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join('\n')));
            // The counts are read from the database separately, so the check must have opened the
            // right tables and not merely reported success.
            QVERIFY2(check.out.contains(Reliability::TableCounts(magazin.connectionString())), qPrintable(Describe(check)));
            QVERIFY2(check.out.endsWith("Проверка пройдена: соединение и все таблицы открыты.\n"), qPrintable(Describe(check)));
            QCOMPARE(check.err, QString());
        } else {
            QVERIFY(!boxes.errors.isEmpty());
            QVERIFY2(boxes.errors.last().contains(sign), qPrintable(boxes.errors.join('\n')));
            // Two boxes A and B become "A", an empty line, "B" and a line end, the form in which
            // the commands print their errors.
            const QString asBoxes = boxes.errors.join("\n\n") + "\n";
            // The errors must be the last thing --check prints to its error output; for setup it
            // is enough that they occur in it, since it may print more after them.
            QVERIFY2(check.err.endsWith(asBoxes), qPrintable(Describe(check) + "\n--- boxes:\n" + asBoxes));
            QVERIFY2(setup.err.contains(asBoxes), qPrintable(Describe(setup) + "\n--- boxes:\n" + asBoxes));
            QVERIFY2(check.out.contains(": не открыта\n"), qPrintable(Describe(check)));
        }
        // The SQLite rows have no password, and an empty string would be found in any output.
        if (!password.isEmpty()) {
            for (const ProgramOutput &run : {setup, check})
                QVERIFY2(!(run.out + run.err).contains(password), "the password was printed");
            // Searches the whole folder tree of the run, so the settings and their backups are
            // covered along with whatever else was written there.
            QVERIFY2(FilesHolding(folders.Root(), password).isEmpty(), qPrintable(FilesHolding(folders.Root(), password).join(", ")));
        }
    }

    // Interactive, without a keyring: the check runs with the password typed, the settings are
    // written, and the administrator is told how the till gets the password at every start.
    void setupWithoutKeyringChecksWithTheTypedPassword()
    {
        REQUIRE_TEST_PG();
        const DemoMagazin magazin("pg");
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        const ProgramFolders folders;
        // The variable must be absent, or setup would not have to ask for the password.
        SetPassword(QString());
        TerminalSession terminal({"--setup", "--provider", "PostgreSQL", "--server", TestPg::server(), "--database",
                                  magazin.pg()->databaseName(), "--user", TestPg::user(), "--timeout", "5", "--ca-file",
                                  TestPg::caFile()});
        // Each pair holds a part of the question and the answer typed to it; an empty answer just
        // accepts the default. Only what the arguments above leave open is asked.
        const QList<QPair<QString, QString>> dialogue{
            {"ODBC-драйвер", ""}, {"Шифровать соединение", ""}, {"Пароль для", TestPg::password()}};
        for (const auto &[question, answer] : dialogue) {
            // Waiting for the question before typing keeps each answer with its own question; if
            // one does not come, the transcript shows how far the dialogue got.
            QVERIFY2(terminal.WaitFor(question), qPrintable(question + " was not asked:\n" + terminal.Transcript()));
            terminal.Type(answer);
        }
        const int status = terminal.Finish();
        const QString said = terminal.Transcript();
        QVERIFY2(status == 0, qPrintable(said));
        QVERIFY2(said.contains("Проверка пройдена"), qPrintable(said));
        QVERIFY2(said.contains("Пароль не записан в связку ключей"), qPrintable(said));
        QVERIFY2(said.contains("При каждом запуске программа возьмёт пароль только из переменной окружения MAGAZIN_PASSWORD"),
                 qPrintable(said));
        QVERIFY2(!said.contains(TestPg::password()), "the typed password was shown");
        QVERIFY(ReadFile(folders.SettingsPath()).contains("UserID=\"" + TestPg::user().toUtf8() + "\""));
        // The keyring holds nothing here, so --check gets the password through the variable, the
        // way the message above tells the administrator to.
        SetPassword(TestPg::password());
        const ProgramOutput check = RunMagazin({"--check"});
        QVERIFY2(check.status == 0, qPrintable(Describe(check)));
    }

    // A SQL Server that takes the login and then answers no SELECT of the start, with the
    // cancel answered and with it ignored (a network gone silent): the start and --check each
    // end after the connection timeout (and one statement's limit at most), with one box per
    // dataset, all with the text of the wait that ran out.
    void sqlServerSilentAtTheStart_data()
    {
        QTest::addColumn<bool>("cancelAnswered");
        QTest::addColumn<QString>("beginning");
        QTest::addColumn<QString>("ending");
        QTest::newRow("cancel answered") << true << "Timeout expired\nOperation was cancelled" << ".";
        // The number of seconds in the message can differ, so the text is cut around " 0 s". The
        // beginning is then "The database did not answer within", and the ending starts at "; the
        // connection was closed" with a full stop added.
        const QString cut = "The database did not answer within 0 s; the connection was closed, and the next action connects again";
        QTest::newRow("cancel ignored") << false << cut.section(" 0 s", 0, 0) << cut.section(" 0 s", 1) + ".";
    }
    void sqlServerSilentAtTheStart()
    {
        QFETCH(bool, cancelAnswered);
        QFETCH(QString, beginning);
        QFETCH(QString, ending);
        const ProgramFolders folders;
        // 3 s: the shortest timeout where the watchdog's cut comes before FreeTDS's second wait
        TdsStandIn server;
        server.SilentOn("SELECT");
        server.SetAnswerAttention(cancelAnswered);
        QVERIFY(folders.WriteSettings("[Connection]\nProvider=SQLOLEDB.1\nDataSource=127.0.0.1," + QByteArray::number(server.Port())
                                      + "\nUserID=kassa\nDriver=FreeTDS\nEncrypt=no\nConnectTimeout=3\n"));
        SetPassword("shop-secret");
        const ProgramOutput check = RunMagazin({"--check"});
        const ProgramRunResult boxes = RunProgram();
        // The main window must come up even though the datasets failed to open.
        QVERIFY(boxes.mainWindowShown);
        QCOMPARE(boxes.errors.size(), 11);
        for (const QString &error : boxes.errors) {
            // Equal to the first box in full, so the waiting time named in the text must be the
            // same in each box as well.
            QCOMPARE(error, boxes.errors.first());
            QVERIFY2(error.startsWith(beginning) && error.endsWith(ending), qPrintable(error));
        }
        QVERIFY2(check.status == 1, qPrintable(Describe(check)));
        QVERIFY2(check.out.contains(": не открыта\n"), qPrintable(Describe(check)));
        // The boxes and --check come from separate runs, yet the same text must occur in the error
        // output as often as there were boxes.
        QCOMPARE(check.err.count(boxes.errors.first()), 11);
    }

    // A server whose certificate no CA of the system's signed: refused by default, --setup shows
    // the certificate's fingerprint and pins it when given that fingerprint (not when given
    // another), and a pinned certificate other than the server's is refused, by the CA check
    // (another CA) or by the check of the certificate itself (the same CA).
    void unknownCertificatePinnedAtSetup()
    {
        REQUIRE_PART(PrivatePgServer::Possible(), PrivatePgServer::Part());
        PrivatePgServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        QVERIFY2(server.SendCertificateChain(), qPrintable(server.error()));
        // An empty string means that the tables were installed; otherwise the comparison shows the
        // error text.
        QCOMPARE(InstallMagazin(server.connectionString(false), false), QString());
        QFile serverCertificate(server.TlsFile("server.crt"));
        QVERIFY(serverCertificate.open(QIODevice::ReadOnly));
        const QList<QByteArray> chain = TServerTrust::CertificatesOf(serverCertificate.readAll());
        // The file holds the server's own certificate first and the CA's last. The fingerprint is
        // taken from the first, and the last is used further down to build a pin of the same CA.
        QCOMPARE(chain.size(), 2);
        const QString fingerprint = TServerTrust::Fingerprint(chain.first());
        const ProgramFolders folders;
        SetPassword(server.password());
        const QStringList setup{"--setup",    "--provider", "PostgreSQL", "--server",  "127.0.0.1," + QString::number(server.port()),
                                "--database", "Magazin",    "--user",     "shop",      "--timeout", "5"};

        // No CA file and no pin are given, so this run must fail; its output is where an
        // administrator would read the fingerprint to compare.
        const ProgramOutput refused = RunMagazin(setup);
        QVERIFY2(refused.status == 1, qPrintable(Describe(refused)));
        QVERIFY2(refused.out.contains("Его отпечаток SHA-256: " + fingerprint + "\n"), qPrintable(Describe(refused)));
        QVERIFY2(refused.out.contains("Сертификат не закреплён"), qPrintable(Describe(refused)));
        QVERIFY2(refused.err.contains("certificate verify failed") && refused.err.contains("the password was not sent"),
                 qPrintable(Describe(refused)));
        // Read after the refused run, so the comparison below shows only what the run with the
        // wrong fingerprint changed.
        const QByteArray settingsBefore = ReadFile(folders.SettingsPath());

        QString otherFingerprint = fingerprint;
        // Changes one digit to another valid one: a leading 0 becomes 1 and anything else becomes
        // 0, so the result differs from the real fingerprint but has the same form.
        otherFingerprint[0] = otherFingerprint[0] == u'0' ? u'1' : u'0';
        const ProgramOutput mismatch = RunMagazin(setup + QStringList{"--pin-certificate", otherFingerprint});
        QVERIFY2(mismatch.status == 1 && mismatch.err.contains("не тот, что задан"), qPrintable(Describe(mismatch)));
        QCOMPARE(ReadFile(folders.SettingsPath()), settingsBefore);
        const QString pinPath = TConnectionSettings::PinnedCertificatePath();
        // A wrong fingerprint must leave no pin file behind, not even one that the settings do not
        // mention.
        QVERIFY(!QFile::exists(pinPath));

        // The fingerprint is accepted in lower case and without colons too: "AB:CD" is passed as
        // "abcd".
        const ProgramOutput pinned = RunMagazin(setup + QStringList{"--pin-certificate", fingerprint.toLower().remove(':')});
        QVERIFY2(pinned.status == 0, qPrintable(Describe(pinned)));
        QVERIFY2(pinned.out.contains("Сертификат сервера закреплён: " + pinPath), qPrintable(Describe(pinned)));
        QVERIFY2(ReadFile(folders.SettingsPath()).contains("ServerCertificate=\"" + pinPath.toUtf8() + "\""),
                 ReadFile(folders.SettingsPath()).constData());
        const ProgramOutput check = RunMagazin({"--check"});
        QVERIFY2(check.status == 0, qPrintable(Describe(check)));
        QVERIFY2(check.out.contains("закреплённый при настройке (" + pinPath + ", SHA-256 " + fingerprint + ")"),
                 qPrintable(Describe(check)));

        // A setup whose check fails (a wrong password) keeps the pin of the setup that works.
        const QByteArray pinBefore = ReadFile(pinPath);
        const QByteArray settingsPinned = ReadFile(folders.SettingsPath());
        // The fingerprint is right and only the password is wrong, so the run gets past the
        // certificate and fails later, at the login.
        SetPassword(server.password() + "-wrong");
        const ProgramOutput failed = RunMagazin(setup + QStringList{"--pin-certificate", fingerprint});
        SetPassword(server.password());
        QVERIFY2(failed.status == 1, qPrintable(Describe(failed)));
        QVERIFY2(!failed.out.contains("Сертификат сервера закреплён"), qPrintable(Describe(failed)));
        QCOMPARE(ReadFile(folders.SettingsPath()), settingsPinned);
        // Pinning the same certificate again would write the same bytes, so comparing contents
        // could not tell a kept file from a rewritten one. The added line makes the difference
        // visible: a rewritten file would lose it.
        QFile marked(pinPath);
        QVERIFY(marked.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marked.write(pinBefore + "# kept\n");
        marked.close();
        SetPassword(server.password() + "-wrong");
        const ProgramOutput failedAgain = RunMagazin(setup + QStringList{"--pin-certificate", fingerprint});
        // The right password is put back, so the refusals below can only come from the
        // certificate.
        SetPassword(server.password());
        QVERIFY2(failedAgain.status == 1, qPrintable(Describe(failedAgain)));
        QCOMPARE(ReadFile(pinPath), pinBefore + "# kept\n");

        // Another server's certificate pinned: one of another CA, then one of the same CA.
        QTemporaryDir made;
        const QString otherKey = made.filePath("other.key");
        const QString otherCa = made.filePath("other-ca.pem");
        const QString sameCa = made.filePath("same-ca.pem");
        // Signs itself, so it belongs to a CA the server's certificate has nothing to do with.
        QVERIFY(RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                            "-subj", "/CN=127.0.0.1", "-keyout", otherKey, "-out", otherCa}));
        // Uses the same key and name as the one above but is signed by the server's CA, so the two
        // differ in their issuer.
        QVERIFY(RunOpenssl({"req", "-x509", "-new", "-key", otherKey, "-days", "1", "-subj", "/CN=127.0.0.1", "-CA",
                            server.TlsFile("ca.crt"), "-CAkey", server.TlsFile("ca.key"), "-out", sameCa}));
        const QList<std::pair<QString, QString>> others{
            {otherCa, "certificate verify failed"},
            {sameCa, "is not the one pinned at setup"},
        };
        // The settings still point to the pin file; only its contents change from one round to the
        // next, and each must be refused with its own message.
        for (const auto &[other, refusal] : others) {
            QList<QByteArray> pin = TServerTrust::CertificatesOf(ReadFile(other));
            // With the CA's certificate in the pin the server's chain verifies, so only the
            // comparison with the pinned certificate itself can refuse it.
            if (other == sameCa)
                pin << chain.last();
            QFile file(pinPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(TServerTrust::Pem(pin));
            file.close();
            const ProgramOutput otherCheck = RunMagazin({"--check"});
            QVERIFY2(otherCheck.status == 1 && otherCheck.err.contains(refusal), qPrintable(Describe(otherCheck)));
        }
    }

    // The keyring itself: this test again inside a D-Bus session of its own with an unlocked
    // gnome-keyring whose files live in a temporary home.
    void keyring()
    {
        // The process started below runs this same test and comes in here; without the return it
        // would go on to start a session of its own.
        if (KeyringSession::Inside()) {
            keyringInSession();
            return;
        }
        REQUIRE_TEST_PG();
        REQUIRE_PART(KeyringSession::Missing().isEmpty(), KeyringSession::Missing());
        const ProgramFolders folders;
        QByteArray output;
        // The text is the line Qt Test prints for a passed test, so an inner run that skipped the
        // test or never reached it does not count.
        QVERIFY2(KeyringSession::Passed("keyring", folders.Root() + "/home", "PASS   : TstCheck::keyring()", &output),
                 output.constData());
    }

private:
    // Not a slot, so Qt Test does not run it by itself; only keyring() calls it, inside the
    // session.
    void keyringInSession()
    {
        const DemoMagazin magazin("pg");
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        const QString database = magazin.pg()->databaseName();
        // The name under which the password is kept, made from user and server; the prompt, the
        // message about the keyring and the lookups below all use it.
        const QString account = TPasswordStore::AccountName(TestPg::user(), TestPg::server());
        // Without the variable, the password has to come from the terminal and later from the
        // keyring.
        SetPassword(QString());

        // Every value asked on the terminal, two of them answered wrong first; the password
        // typed without echo.
        {
            const ProgramFolders folders;
            TerminalSession terminal({"--setup"});
            // Two entries are complaints, not questions: one follows the provider "Oracle", the
            // other the timeout "soon". The values in square brackets are the defaults the prompt
            // offers.
            const QList<QPair<QString, QString>> dialogue{
                {"Провайдер", "Oracle"},     {"неизвестный провайдер", ""}, {"Провайдер", "PostgreSQL"},
                {"Сервер", TestPg::server()},    {"База данных [Magazin]", database}, {"Имя входа", TestPg::user()},
                {"ODBC-драйвер", ""},        {"ждать сервер", "soon"},       {"нужно целое число", ""},
                {"при соединении [15]", "3"},  {"Шифровать соединение", ""},  {"Файл сертификатов CA", TestPg::caFile()},
                {"Пароль для " + account, TestPg::password()},
            };
            for (const auto &[question, answer] : dialogue) {
                QVERIFY2(terminal.WaitFor(question), qPrintable(question + " was not asked:\n" + terminal.Transcript()));
                // Nothing is typed after a complaint, because setup asks the question again and
                // the next entry answers it.
                if (question != "неизвестный провайдер" && question != "нужно целое число")
                    terminal.Type(answer);
            }
            const int status = terminal.Finish();
            QVERIFY2(status == 0, qPrintable(terminal.Transcript()));
            QVERIFY2(!terminal.Transcript().contains(TestPg::password()), "the typed password was echoed");
            QVERIFY2(terminal.Transcript().contains("Пароль записан в связку ключей: служба «magazin», запись «" + account + "»"),
                     qPrintable(terminal.Transcript()));
            QVERIFY2(terminal.Transcript().contains("Проверка пройдена"), qPrintable(terminal.Transcript()));
            QFile settings(folders.SettingsPath());
            QVERIFY(settings.open(QIODevice::ReadOnly));
            const QByteArray written = settings.readAll();
            // Each entry is looked for together with its line end, so nothing may follow the
            // closing quote. The timeout is the 3 typed on the second try, and "yes" comes from
            // the empty answer about encryption.
            for (const QString &line : QStringList{"Provider=\"PostgreSQL\"", "DataSource=\"" + TestPg::server() + "\"",
                                        "InitialCatalog=\"" + database + "\"", "UserID=\"shop\"", "ConnectTimeout=\"3\"",
                                                    "Encrypt=\"yes\"", "CAFile=\"" + TestPg::caFile() + "\""})
                QVERIFY2(written.contains(line.toUtf8() + '\n'), written.constData());
            // The driver question was answered with nothing, and then no driver may be written.
            QVERIFY(!written.contains("Driver"));
            // MAGAZIN_PASSWORD is not set, so this passes only if the password is found in the
            // keyring.
            const ProgramOutput check = RunMagazin({"--check"});
            QVERIFY2(check.status == 0, qPrintable(Describe(check)));
        }

        // Without a terminal: the password from MAGAZIN_PASSWORD replaces the keyring's entry,
        // where the program finds it later without the variable, and secret-tool with the
        // attributes the README gives.
        const ProgramFolders folders;
        // Stores a password that does not work first; if setup left it in place, the --check below
        // would fail at the login.
        QVERIFY(TPasswordStore::Store(account, "старый пароль"));
        SetPassword(TestPg::password());
        const ProgramOutput setup = RunMagazin({"--setup", "--provider", "PostgreSQL", "--server", TestPg::server(), "--database",
                                                database, "--user", TestPg::user(), "--ca-file", TestPg::caFile()});
        QVERIFY2(setup.status == 0, qPrintable(Describe(setup)));
        // Removed again, so that --check cannot pass on the variable and has to use the keyring's
        // entry.
        SetPassword(QString());
        const ProgramOutput check = RunMagazin({"--check"});
        QVERIFY2(check.status == 0, qPrintable(Describe(check)));
        const QString secretTool = QStandardPaths::findExecutable("secret-tool");
        if (TestParts::Need(!secretTool.isEmpty(), "secret-tool (package libsecret-tools: scripts/install-deps)",
                            "the secret-tool lookup")) {
            QProcess lookup;
            lookup.start(secretTool, {"lookup", "user", account, "server", "magazin"});
            QVERIFY(lookup.waitForFinished(60000));
            // Compares the whole output, so the entry must hold exactly the new password and
            // nothing of the old one.
            QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()), TestPg::password());
        }
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc file has to be included here, after
// the class.
MAGAZIN_APPLICATION_TEST_MAIN(TstCheck)
#include "tst_check.moc"
