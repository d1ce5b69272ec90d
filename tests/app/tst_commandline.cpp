// The program's command line as an administrator uses it: --help and --version, mistakes that
// end with status 2 and no window, and --setup pointing the program at a SQLite file. Each
// case runs the built program as a process of its own, with no display to open a window on.
#include "data/TConnectionSettings.h"
#include "support/ProgramProcess.h"

#include "support/ProgramFolders.h"
#include "support/Reliability.h"
#include "support/TestFiles.h"

#include "platform/db/drivers/TConnectionString.h"
#include "support/DemoMagazin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

namespace {

// Read and write without execute, so this is the exact mode expected of a written settings file,
// while kOthers holds the group and other bits tested to be absent. setupSqlite joins the two with
// ExeOwner to form a mask of all nine ordinary permission bits.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Names the stream that has to carry the message; VerifyQuickRun takes the other one as the stream
// that must stay empty.
enum class Stream { Out, Err };

// Runs the program in fresh folders: it must end with the status, print every one of the texts on
// the stream and nothing on the other one, and leave the path the folders give unwritten.
void VerifyQuickRun(const QStringList &arguments, int status, Stream speaking, const QStringList &texts,
                    const std::function<QString(const ProgramFolders &)> &unwritten)
{
    // Constructed before the run and kept until the end, because the last check asks it which path
    // had to stay unwritten.
    const ProgramFolders folders;
    const ProgramOutput run = RunMagazin(arguments);
    // Both references point into run, so the two streams are picked once here and the checks below
    // need no branches of their own.
    const QString &spoken = speaking == Stream::Out ? run.out : run.err;
    const QString &silent = speaking == Stream::Out ? run.err : run.out;
    // A failed QVERIFY2 returns only from the function it stands in, here this helper and not the
    // test slot that called it. Both callers therefore make the call their last statement;
    // anything added after it would still run following a failure.
    QVERIFY2(run.status == status, qPrintable(Describe(run)));
    for (const QString &text : texts)
        QVERIFY2(spoken.contains(text), qPrintable(Describe(run)));
    // QString() is null, but Qt compares null and empty strings as equal, so a stream that printed
    // nothing passes.
    QCOMPARE(silent, QString());
    QVERIFY2(!QFileInfo::exists(unwritten(folders)), qPrintable(unwritten(folders) + " was written"));
}

// The text is built through TConnectionString and not by joining pieces, since one row of
// setupSqlite_data has a file name with a semicolon, quotes and an equals sign, all of which mean
// something in a connection string.
QString SqliteConnection(const QString &databaseFile)
{
    TConnectionString text;
    text.SetValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    text.SetValue(QStringLiteral("Data Source"), databaseFile);
    return text.ToString();
}

} // namespace

// Qt Test calls the private slots itself: initTestCase once at the start, then each test, and for
// a test with a matching _data slot once per row of that table. The names and types given to
// addColumn must agree with the QFETCH lines. Cases share no files: each makes its own
// ProgramFolders, runs the program and then judges its status, its output and what it left on
// disk.
class TstCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No keyring for these runs: a request fails at once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/magazin-test-bus");
        // A password exported in the shell that starts the tests must not take part in the runs.
        // The one case that needs the variable puts it into an environment object of its own and
        // leaves this process without it.
        qunsetenv("MAGAZIN_PASSWORD");
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        QTest::newRow("--help") << QStringList{"--help"} << "--setup";
        QTest::newRow("-h") << QStringList{"-h"} << "--provider <провайдер>";
        // "--check" is looked for as a part of the help text. That the check itself did not run
        // shows in the folder test below: without settings a check opens a database under
        // data/magazin, and that folder must not exist here.
        QTest::newRow("help wins over the rest") << QStringList{"--check", "--help"} << "--check";
        // The version macro is joined with the neighbouring literals, so it has to be a string
        // literal itself. The closing line break makes the match fail if anything follows the
        // version on its line.
        QTest::newRow("--version") << QStringList{"--version"} << "magazin " MAGAZIN_VERSION "\n";
        QTest::newRow("-v") << QStringList{"-v"} << "magazin " MAGAZIN_VERSION "\n";
        // Qt's own options are Qt's, with one dash or two, before or after ours.
        QTest::newRow("-platform before") << QStringList{"-platform", "offscreen", "--version"}
                                          << "magazin " MAGAZIN_VERSION "\n";
        QTest::newRow("-style after, -display") << QStringList{"--help", "-style", "Fusion", "-display", ":9"}
                                                << "-platform, -style, -display";
        QTest::newRow("--platform, -style=, -reverse")
            << QStringList{"--platform", "offscreen", "-style=Fusion", "-reverse", "-v"} << "magazin " MAGAZIN_VERSION "\n";
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        // The status must be 0 and standard error empty, so a complaint printed beside the right
        // text also fails the row.
        VerifyQuickRun(arguments, 0, Stream::Out, {shown}, [](const ProgramFolders &folders) {
            return folders.Root() + "/data/magazin";   // no database made
        });
    }

    void mistakesEndWithStatus2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "неизвестный ключ --bogus";
        QTest::newRow("unknown option with a value") << QStringList{"--colour=red"} << "неизвестный ключ --colour";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "неизвестный ключ -x";
        QTest::newRow("unknown beside Qt's") << QStringList{"-platform", "offscreen", "-x"} << "неизвестный ключ -x";
        // -style takes the next argument as its value even though it looks like one of the
        // program's own options, which leaves goods.txt as the argument nobody asked for.
        QTest::newRow("a Qt option's value is not ours") << QStringList{"-style", "--check", "goods.txt"}
                                                         << "лишний аргумент goods.txt";
        QTest::newRow("a file name") << QStringList{"goods.txt"} << "лишний аргумент goods.txt";
        // --server stands last, so nothing is left to be its value.
        QTest::newRow("value missing") << QStringList{"--setup", "--server"} << "--server";
        QTest::newRow("setup option alone") << QStringList{"--user", "kassa"} << "--user задаётся только вместе с --setup";
        QTest::newRow("check and setup") << QStringList{"--check", "--setup"} << "--check и --setup вместе";
    }
    void mistakesEndWithStatus2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        // Each mistake has to print its own message and also point to magazin --help. The path
        // checked is the settings file, which matters most for the rows that contain --setup.
        VerifyQuickRun(arguments, 2, Stream::Err, {said, "magazin --help"},
                       [](const ProgramFolders &folders) { return folders.SettingsPath(); });
    }

    // Wrong or missing values: nothing is written, and a settings file that was there stays.
    void setupRefusesBadValues_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        // A set of arguments with provider, server and user all filled in. Rows that append to it
        // add one bad value, so the refusal can be traced to that value and not to something left
        // out.
        const QStringList server{"--setup", "--provider", "PostgreSQL", "--server", "db.shop.local,5432", "--user", "kassa"};
        QTest::newRow("no provider") << QStringList{"--setup", "--server", "x.sqlite"} << "не задан ключ --provider";
        QTest::newRow("unknown provider") << QStringList{"--setup", "--provider", "Oracle", "--server", "db"}
                                          << "неизвестный провайдер «Oracle»";
        QTest::newRow("no server") << QStringList{"--setup", "--provider", "SQLOLEDB.1", "--user", "kassa"}
                                   << "не задан ключ --server";
        QTest::newRow("no user") << QStringList{"--setup", "--provider", "SQLOLEDB.1", "--server", "db"}
                                 << "не задан ключ --user";
        QTest::newRow("port not a number") << QStringList{"--setup", "--provider", "SQLOLEDB.1", "--server", "db,http",
                                                          "--user", "kassa"}
                                           << "порт после запятой";
        // 70000 is a whole number, unlike http in the row above, but it is beyond 65535, the
        // highest TCP port; both must give the same message.
        QTest::newRow("port too large") << QStringList{"--setup", "--provider", "SQLOLEDB.1", "--server", "db,70000",
                                                       "--user", "kassa"}
                                        << "порт после запятой";
        QTest::newRow("timeout not a number") << server + QStringList{"--timeout", "soon"} << "--timeout soon: нужно целое";
        // Zero parses as an integer and is still refused, so this row covers the lower bound while
        // the one above covers parsing.
        QTest::newRow("timeout zero") << server + QStringList{"--timeout", "0"} << "--timeout 0: нужно целое";
        QTest::newRow("encrypt neither yes nor no") << server + QStringList{"--encrypt", "maybe"} << "--encrypt maybe: нужно yes или no";
        QTest::newRow("CA file missing") << server + QStringList{"--ca-file", "/nonexistent/ca.pem"}
                                         << "файл /nonexistent/ca.pem не найден";
        QTest::newRow("demo on a server") << server + QStringList{"--demo"} << "--demo задаётся только с --provider SQLite";
        QTest::newRow("live interval too short") << server + QStringList{"--live-interval", "10"}
                                                 << "--live-interval 10: нужно целое число миллисекунд от 50 до 600000";
        QTest::newRow("live interval not a number") << QStringList{"--setup", "--provider", "SQLite", "--server", "x.sqlite",
                                                                   "--live-interval", "often"}
                                                    << "--live-interval often: нужно целое";
        // /tmp exists already, which is why the test's last check asks isFile() and not exists():
        // the folder may be there, a database file may not.
        QTest::newRow("SQLite file is a folder") << QStringList{"--setup", "--provider", "SQLite", "--server", "/tmp"}
                                                 << "/tmp — папка";
        // The \n is a real line break inside the file name. The folder part is the ordinary
        // temporary folder, so the name alone is the reason for the refusal.
        QTest::newRow("SQLite path with a line break")
            << QStringList{"--setup", "--provider", "SQLite", "--server", QDir::tempPath() + "/magazin-line\nbreak.sqlite"}
            << "управляющих символов";
    }
    void setupRefusesBadValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const ProgramFolders folders;
        // These bytes stand for a shop's working settings; VerifyQuickRun does not fit here
        // because it demands that the settings file be absent afterwards.
        const QByteArray before = "[Connection]\nProvider=SQLite\nDataSource=keep.sqlite\n";
        QVERIFY(folders.WriteSettings(before));
        const ProgramOutput run = RunMagazin(arguments);
        QVERIFY2(run.status == 2, qPrintable(Describe(run)));
        QVERIFY2(run.err.contains(said), qPrintable(Describe(run)));
        QCOMPARE(ReadFile(folders.SettingsPath()), before);
        // No backup may appear either: the refusal has to come before the program starts replacing
        // the file, not after a replacement that was undone.
        QVERIFY(!QFileInfo::exists(folders.SettingsPath() + ".bak"));
        // The old settings name their database by a relative path, so this catches a run that
        // opened it from the home folder and thereby created it.
        QVERIFY(!QFileInfo::exists(folders.Root() + "/home/keep.sqlite"));
        // The value follows its option, hence server + 1 below. contains("SQLite") matches a whole
        // argument, so the row with x.sqlite but no provider skips the file check, as do the rows
        // for other providers.
        const qsizetype server = arguments.indexOf("--server");
        if (arguments.contains("SQLite") && server >= 0)
            QVERIFY2(!QFileInfo(arguments.at(server + 1)).isFile(), "the database file was made");
    }

    // A password typed with a NUL is asked for again: the keyring would keep only what comes
    // before the NUL, and --setup would report stored what was not typed.
    void setupAsksAgainForAPasswordWithNul()
    {
        const ProgramFolders folders;
        // Provider, server, user, database, timeout and encryption are given as options, so the
        // dialogue below waits only for the driver, the CA file and the password.
        TerminalSession terminal({"--setup", "--provider", "PostgreSQL", "--server", "127.0.0.1,1", "--user", "kassa",
                                  "--database", "Magazin", "--timeout", "2", "--encrypt", "no"});
        // Pairs of a text to wait for and the answer to type. The fourth is the program's
        // objection and not a question, so the loop waits for it and types nothing. The NUL is
        // added as QChar(0) because a QString made from a plain C string would end at it.
        const QList<QPair<QString, QString>> dialogue{
            {"ODBC-драйвер", ""},
            {"Файл сертификатов CA", ""},
            {"Пароль для", QString("до") + QChar(0) + QString("после")},
            {"не может быть символа NUL", ""},
            {"Пароль для", "целиком"},
        };
        for (const auto &[question, answer] : dialogue) {
            QVERIFY2(terminal.WaitFor(question), qPrintable(question + " was not asked:\n" + terminal.Transcript()));
            if (!question.startsWith("не может"))
                terminal.Type(answer);
        }
        terminal.Finish();
        // initTestCase points the session bus at a path that does not exist, so no keyring can
        // have taken the password and a report that it was stored would be untrue.
        QVERIFY2(!terminal.Transcript().contains("Пароль записан"), qPrintable(terminal.Transcript()));
    }

    // --setup with SQLite, then --check on what it wrote: a new file with or without the demo
    // rows, an existing file left as it is, and a path that needs quoting in the settings file.
    void setupSqlite_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("liveInterval");
        // The folder shop is not made by the test, since setupSqlite creates folders only when
        // exists is true; --setup has to create it along with the file.
        QTest::newRow("new, demo rows") << "shop/Magazin.sqlite" << false << true << "и демонстрационными строками" << "";
        QTest::newRow("new, empty") << "shop/Magazin.sqlite" << false << false << "пока пустыми" << "";
        QTest::newRow("existing, --demo not applied") << "Magazin.sqlite" << true << true << "(--demo не применён)" << "";
        // Without the C++ escapes the folder is called @папка; "с кавычками" and the file
        // @Магазин=1 ;#x\.sqlite. The slash between them is the only separator; the backslash
        // belongs to the file name.
        QTest::newRow("quotes, semicolon, @, Cyrillic")
            << "@папка; \"с кавычками\"/@Магазин=1 ;#x\\.sqlite" << false << true << "Создан файл базы данных" << "";
        QTest::newRow("a live interval of its own") << "Magazin.sqlite" << false << false << "пока пустыми" << "1000";
    }
    void setupSqlite()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, exists);
        QFETCH(bool, demo);
        QFETCH(QString, said);
        QFETCH(QString, liveInterval);
        const ProgramFolders folders;
        const QString file = folders.Root() + "/" + fileName;
        // The existing database is installed without going through --setup, and the empty string
        // from InstallMagazin means no error. The one Supplier row added then makes its table
        // counts differ from those of a new empty database, so a file that was recreated would be
        // noticed.
        if (exists) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            const QString connection = SqliteConnection(file);
            QCOMPARE(InstallMagazin(connection, false), QString());
            Reliability::ReadBack(connection, "INSERT INTO \"Supplier\"(\"Name\") VALUES ('уже был')");
        }
        QStringList arguments{"--setup", "--provider", "SQLite", "--server", file};
        if (demo)
            arguments << "--demo";
        if (!liveInterval.isEmpty())
            arguments << "--live-interval" << liveInterval;

        const ProgramOutput setup = RunMagazin(arguments);
        QVERIFY2(setup.status == 0, qPrintable(Describe(setup)));
        QVERIFY2(setup.out.contains(said), qPrintable(Describe(setup)));
        QVERIFY2(setup.out.contains("Записан файл настроек " + folders.SettingsPath()), qPrintable(Describe(setup)));
        // The expected counts are read from the finished file and not written down here, so the
        // program's report must agree with what the database really holds.
        QVERIFY2(setup.out.contains(Reliability::TableCounts(SqliteConnection(file))), qPrintable(Describe(setup)));
        // The 12 demo goods appear only when --demo meets a new file. In the row with demo and
        // exists both true the answer must be 0: the option is accepted but adds nothing to a
        // database that was there.
        QCOMPARE(Reliability::ReadBack(SqliteConnection(file), "SELECT COUNT(*) FROM \"Tovary\"").toInt(),
                 demo && !exists ? 12 : 0);
        const QFileInfo settings(folders.SettingsPath());
        // Reads the file back through the program's own loader: with no option given the default
        // must come out, and with "1000" the number 1000.
        QCOMPARE(TConnectionSettings::Load(folders.SettingsPath(), QString()).LiveInterval(),
                 liveInterval.isEmpty() ? TConnectionSettings::DefaultLiveInterval : liveInterval.toInt());
        // On Unix Qt also reports separate bits for the current user, so comparing permissions()
        // as a whole would fail. The mask drops them and leaves the nine owner, group and other
        // bits, of which exactly owner read and write must be set.
        QCOMPARE(settings.permissions() & (kOwnerOnly | QFileDevice::ExeOwner | kOthers), kOwnerOnly);
        // For the folder only the group and other bits are tested, as its owner needs the execute
        // bit to enter it.
        QVERIFY(!(QFileInfo(settings.absolutePath()).permissions() & kOthers));
        // An existing database got its permissions from the test's own installation, so they say
        // nothing about --setup.
        if (!exists)
            QVERIFY(!(QFileInfo(file).permissions() & kOthers));

        // --check is given no path, so it can know the file only from the settings just written.
        // Finding the same path and the same counts proves that quoting on writing and parsing on
        // reading fit together, even for the row full of special characters. The line break after
        // the path rules out extra text at its end.
        const ProgramOutput check = RunMagazin({"--check"});
        QVERIFY2(check.status == 0, qPrintable(Describe(check)));
        QVERIFY2(check.out.contains("Файл базы данных: " + file + "\n"), qPrintable(Describe(check)));
        QVERIFY2(check.out.contains(Reliability::TableCounts(SqliteConnection(file))), qPrintable(Describe(check)));
        QCOMPARE(check.err, QString());
    }

    // A settings file that was there is kept whole as magazin.ini.bak; the new one replaces it
    // and is its owner's alone, even where the old one could be read by everybody.
    void setupKeepsTheOldFileAsBackup()
    {
        const ProgramFolders folders;
        // The comment line at the top would be lost if the backup were written from parsed
        // settings; the byte comparison below therefore demands a true copy.
        const QByteArray before = "; the shop's old settings\n[Connection]\nProvider=SQLOLEDB.1\nDataSource=old,1433\nUserID=kassa\n";
        QVERIFY(folders.WriteSettings(before));
        // Group and others may read the old file, so the later checks show that neither the backup
        // nor the new file inherits its permissions.
        QVERIFY(QFile::setPermissions(folders.SettingsPath(), kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QString file = folders.Root() + "/new.sqlite";

        const ProgramOutput setup = RunMagazin({"--setup", "--provider", "SQLite", "--server", file});
        QVERIFY2(setup.status == 0, qPrintable(Describe(setup)));
        QVERIFY2(setup.out.contains("Прежний файл сохранён как " + folders.SettingsPath() + ".bak"), qPrintable(Describe(setup)));
        QCOMPARE(ReadFile(folders.SettingsPath() + ".bak"), before);
        QVERIFY(!(QFileInfo(folders.SettingsPath() + ".bak").permissions() & kOthers));
        QVERIFY(!(QFileInfo(folders.SettingsPath()).permissions() & kOthers));
        const QByteArray now = ReadFile(folders.SettingsPath());
        QVERIFY2(now.contains("Provider=\"SQLite\"") && !now.contains("old,1433"), now.constData());
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // be seen. entryList sorts by name by default, which fixes the order of the expected list.
        const QStringList left = QDir(QFileInfo(folders.SettingsPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList({"magazin.ini", "magazin.ini.bak"}));
    }

    // A setup whose check fails writes nothing, however often it is tried; --force writes and
    // keeps each file it replaces under a number of its own.
    void setupFailureKeepsTheWorkingSettings()
    {
        const ProgramFolders folders;
        const QByteArray working = "[Connection]\nProvider=SQLite\nDataSource=working.sqlite\n";
        QVERIFY(folders.WriteSettings(working));
        const QString broken = folders.Root() + "/broken.sqlite";
        // 8192 bytes of x have no SQLite header, so SQLite itself answers "file is not a
        // database". The file must be closed before the run, or the bytes could still sit in
        // QFile's buffer.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
        const QStringList setup{"--setup", "--provider", "SQLite", "--server", broken};
        // The second attempt starts from what the first one left, so it would expose a change that
        // shows only on repetition.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const ProgramOutput run = RunMagazin(setup);
            QVERIFY2(run.status == 1, qPrintable(Describe(run)));
            QVERIFY2(run.err.contains("file is not a database"), qPrintable(Describe(run)));
            QVERIFY2(run.out.contains("не изменён"), qPrintable(Describe(run)));
            QCOMPARE(ReadFile(folders.SettingsPath()), working);
        }
        // previous holds what the settings file contained before each forced run. The first run
        // moves working to .bak.1 and writes settings naming broken.sqlite; the second moves those
        // to .bak.2. The status stays 1 both times, because --force writes the file although the
        // check still fails.
        QByteArray previous = working;
        for (const QString &backup : {".bak.1", ".bak.2"}) {
            const ProgramOutput run = RunMagazin(QStringList(setup) << "--force");
            QVERIFY2(run.status == 1, qPrintable(Describe(run)));
            QVERIFY2(run.out.contains("Прежний файл сохранён как " + folders.SettingsPath() + backup), qPrintable(Describe(run)));
            QCOMPARE(ReadFile(folders.SettingsPath() + backup), previous);
            previous = ReadFile(folders.SettingsPath());
            QVERIFY(previous.contains("broken.sqlite"));
        }
        // Read again after the second forced run, to show that the later backup did not overwrite
        // the first, which holds the settings that worked.
        QCOMPARE(ReadFile(folders.SettingsPath() + ".bak.1"), working);
    }

    // MAGAZIN_PASSWORD is read at the start and blanked in the process's own environment block,
    // which every process of the user can read while the program runs (as ps eww does).
    void passwordLeavesNoCopyInTheEnvironmentBlock()
    {
        const ProgramFolders folders;
        // The time in milliseconds makes the secret differ between runs, so a match can only come
        // from the value passed here.
        const QByteArray secret = "Пароль-в-блоке-окружения-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        QProcessEnvironment environment = ProgramEnvironment();
        environment.insert("MAGAZIN_PASSWORD", QString::fromUtf8(secret));
        TerminalSession terminal({"--setup"}, environment);
        // Waiting for the first question ensures the program is past its start and still alive,
        // held up by the missing answer, while its /proc entries are read.
        QVERIFY2(terminal.WaitFor("Провайдер"), qPrintable(terminal.Transcript()));
        const QString proc = "/proc/" + QString::number(terminal.Pid());
        // On Linux this file shows the block the process was started with, and merely unsetting a
        // variable does not erase its bytes there. The name must still be found, which proves that
        // the right block was read and the variable was passed; only then does the absence of the
        // secret mean anything.
        const QByteArray block = ReadFile(proc + "/environ");
        QVERIFY2(block.contains("MAGAZIN_PASSWORD="), block.constData());
        QVERIFY2(!block.contains(secret), "the password is still in the environment block");
        QVERIFY(!ReadFile(proc + "/cmdline").contains(secret));
    }

    // --check on what the program opens without settings, and on settings that cannot be used.
    void checkWithoutAndWithBrokenSettings()
    {
        {
            // The inner block ends the life of these folders before the second case makes its own,
            // so the default database created here cannot affect the run with broken settings.
            const ProgramFolders folders;
            const ProgramOutput check = RunMagazin({"--check"});
            QVERIFY2(check.status == 0, qPrintable(Describe(check)));
            QVERIFY2(check.out.contains("открыта встроенная база по умолчанию"), qPrintable(Describe(check)));
            // The same data/magazin folder that helpAndVersion requires to be absent; here --check
            // has to create the database in it.
            const QString database = folders.Root() + "/data/magazin/Magazin.sqlite";
            QVERIFY2(check.out.contains(Reliability::TableCounts(SqliteConnection(database))), qPrintable(Describe(check)));
        }
        const ProgramFolders folders;
        QVERIFY(folders.WriteSettings("[Connection]\nProvider=Oracle\nDataSource=db\nUserID=kassa\n"));
        const ProgramOutput check = RunMagazin({"--check"});
        QVERIFY2(check.status == 1, qPrintable(Describe(check)));
        // startsWith, not contains: the path of the settings file must be the first thing on
        // standard error, with no other warning before it.
        QVERIFY2(check.err.startsWith(folders.SettingsPath() + ": неизвестный Provider=Oracle"), qPrintable(Describe(check)));
        // Even when the settings cannot be used, the report on standard output still goes through
        // the tables and marks them as not opened before its verdict.
        QVERIFY2(check.out.contains("  Tovary: не открыта\n") && check.out.contains("Проверка не пройдена"),
                 qPrintable(Describe(check)));
    }
};

// Starts the tests on a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
