/*
 * Drives TConnectionSettings::Load() with INI files, environment variables and a keyring, and
 * checks the settings object as well as the connection string it produces. Before each test and
 * each data row, init() points the home, config and data folders at new empty ones and clears the
 * password variable, so no state carries over through them. Most tests write a file with
 * writeIni(), load it, then parse the connection string back to compare values. The tests of the
 * standard places and of the embedded database call Load() without arguments and rely on the
 * folders set by init(). The keyring test starts the program a second time in its own D-Bus
 * session, where keyringInSession() does the real work.
 */
#include "data/TConnectionSettings.h"
#include "data/TPasswordStore.h"
#include "platform/db/drivers/TConnectionString.h"
#include "support/KeyringSession.h"
#include "support/TestFiles.h"
#include "support/TestParts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Connection settings: the INI file, its defaults and its rubbish, the embedded default, and
// where the password comes from (environment or keyring). Every path points into a temporary
// folder; the real ~/.config and ~/.local/share are never touched.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void standardPaths_data();
    void standardPaths();
    void readsTheKeys_data();
    void readsTheKeys();
    void readsLiveUpdates();
    void rubbishIsReportedNotFatal_data();
    void rubbishIsReportedNotFatal();
    void encryptionKeys_data();
    void encryptionKeys();
    void missingPasswordWithoutKeyring();
    void embeddedDefaultMadeOnceAndReused();
    void embeddedDefaultThatCannotBeMadeIsReported();
    void keyring();

private:
    // Not a slot, so QtTest does not run it by itself; keyring() calls it once it finds itself
    // inside the private session.
    void keyringInSession();
    QString newFolder(const QString &name);
    QString writeIni(const QByteArray &content);
    int countRows(const QString &databaseFile, const QString &table);

    // Holds everything the tests write, and is removed together with the test object.
    QTemporaryDir m_dir;
    // Counts up through the whole run and is never reset, which keeps folder names unique across
    // tests and data rows.
    int m_folders = 0;
};


// Runs once, before the first init(). Inside the keyring session the bus address must stay as it
// is, or the keyring could not be reached.
void TestSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!KeyringSession::Inside()) {
        // No desktop session for this process: a keyring request must fail, and fail fast.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + m_dir.filePath("no-bus")));
        // Without a display, a session bus cannot be looked up through the X server either.
        qunsetenv("DISPLAY");
    }
}

// QtTest calls this before every test function and again before every data row. The first call
// makes home-1, config-2 and data-3, the next one home-4 and so on, so a settings file or database
// left by one row is not found by the next.
void TestSettings::init()
{
    qputenv("HOME", QFile::encodeName(newFolder("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(newFolder("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(newFolder("data")));
    // Several tests set this variable and it belongs to the whole process; a leftover value would
    // hide the missing password that missingPasswordWithoutKeyring() expects.
    qunsetenv("MAGAZIN_PASSWORD");
}

// Makes an empty folder under m_dir and returns its path. The counter is appended to the name, so
// asking for "ini" twice in one test gives two different folders.
QString TestSettings::newFolder(const QString &name)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(name).arg(++m_folders));
    QDir().mkpath(path);
    return path;
}

// Puts each file into a folder of its own, since relative paths in the settings are resolved
// against the file's folder. A failed write ends the whole run through qFatal, because QVERIFY
// cannot be used in a function that returns a value.
QString TestSettings::writeIni(const QByteArray &content)
{
    const QString path = newFolder("ini") + QStringLiteral("/magazin.ini");
    if (!WriteFile(path, content))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Returns -1 when the database cannot be opened or the query fails, so a missing file or table is
// not mistaken for an empty table, which gives 0.
int TestSettings::countRows(const QString &databaseFile, const QString &table)
{
    int count = -1;
    {
        // A named connection of its own leaves the default connection alone. The inner block
        // destroys the query and the handle before removeDatabase(), which otherwise warns that
        // the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(databaseFile);
        // Read-only mode keeps SQLite from creating the file when it is missing; open() then fails
        // and the count stays -1.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // A table name cannot be bound as a parameter, so it goes into the text as a quoted
            // identifier. This constructor also executes the query at once.
            QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table), db);
            if (query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

void TestSettings::standardPaths_data()
{
    QTest::addColumn<QString>("configHome");   // "-" leaves the variable unset
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("expectedIni");  // "~" stands for HOME, "@" for the folder given
    QTest::addColumn<QString>("expectedDatabase");

    QTest::newRow("XDG folders set") << "@" << "@" << "@/magazin/magazin.ini" << "@/magazin/Magazin.sqlite";
    QTest::newRow("XDG folders unset") << "-" << "-" << "~/.config/magazin/magazin.ini"
                                       << "~/.local/share/magazin/Magazin.sqlite";
    // The XDG rules accept only absolute paths, so relative values must give the same result as
    // unset variables.
    QTest::newRow("relative XDG folders are ignored")
        << "relative/cfg" << "relative/data" << "~/.config/magazin/magazin.ini" << "~/.local/share/magazin/Magazin.sqlite";
}

// Overrides the two folders set by init(), checks the computed paths, then puts a settings file at
// the computed place to show that Load() without arguments really reads it.
void TestSettings::standardPaths()
{
    QFETCH(QString, configHome);
    QFETCH(QString, dataHome);
    QFETCH(QString, expectedIni);
    QFETCH(QString, expectedDatabase);

    const QString home = qEnvironmentVariable("HOME");
    const QString configFolder = newFolder("xdg-config");
    const QString dataFolder = newFolder("xdg-data");
    // Turns a table cell into an environment change: "-" unsets the variable, "@" sets it to the
    // new folder, and other text such as "relative/cfg" is set as it stands.
    auto apply = [](const char *variable, const QString &value, const QString &folder) {
        if (value == u'-')
            qunsetenv(variable);
        else
            qputenv(variable, QFile::encodeName(value == u'@' ? folder : value));
    };
    apply("XDG_CONFIG_HOME", configHome, configFolder);
    apply("XDG_DATA_HOME", dataHome, dataFolder);
    // Takes the path by value because replace() changes it in place. For example,
    // "~/.config/magazin/magazin.ini" becomes that path under the HOME made by init().
    auto expand = [&home](QString path, const QString &folder) {
        return path.replace(u'~', home).replace(u'@', folder);
    };
    QCOMPARE(TConnectionSettings::SettingsFilePath(), expand(expectedIni, configFolder));
    QCOMPARE(TConnectionSettings::EmbeddedDefaultPath(), expand(expectedDatabase, dataFolder));

    // A settings file at that place is the one read.
    QDir().mkpath(QFileInfo(TConnectionSettings::SettingsFilePath()).path());
    QFile ini(TConnectionSettings::SettingsFilePath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Connection]\nProvider=SQLite\nDataSource=shop.sqlite\n");
    // Closing writes out the buffered text; Load() opens the file by itself and would otherwise
    // find it empty.
    ini.close();
    const TConnectionSettings settings = TConnectionSettings::Load();
    // No password is set here, yet no error is expected, because SQLite needs none.
    QCOMPARE(settings.Error(), QString());
    QVERIFY(!settings.IsEmbeddedDefault());
    // The relative name shop.sqlite is resolved against the folder of the settings file, not the
    // working directory.
    QCOMPARE(settings.DataSource(), QFileInfo(TConnectionSettings::SettingsFilePath()).path() + "/shop.sqlite");
    // The embedded database is made only when it is needed, so a usable settings file must not
    // leave one behind.
    QVERIFY(!QFile::exists(TConnectionSettings::EmbeddedDefaultPath()));
}

void TestSettings::readsTheKeys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("password");   // put into MAGAZIN_PASSWORD
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("dataSource"); // "@" stands for the settings file's folder
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("passwordInString");

    // The password holds a semicolon, both kinds of quotes and an equals sign, which all have a
    // meaning in a connection string and must survive quoting and parsing.
    QTest::newRow("SQL Server, every key")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv.shop.local,1433\nInitialCatalog=Magazin2\n"
                      "UserID=kassa\nDriver=ODBC Driver 18 for SQL Server\nConnectTimeout=5\n")
        << "p;w'd\"x=1" << "SQLOLEDB.1" << "srv.shop.local,1433" << "Magazin2" << "kassa"
        << "ODBC Driver 18 for SQL Server" << 5 << true;
    QTest::newRow("defaults") << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv\nUserID=sa\n")
                              << "pw" << "SQLOLEDB.1" << "srv" << "Magazin" << "sa" << "" << 15 << true;
    QTest::newRow("empty catalog is the default")
        << QByteArray("[Connection]\nProvider=MSOLEDBSQL\nDataSource=srv\nInitialCatalog=\nUserID=sa\nDriver=FreeTDS\n")
        << "pw" << "MSOLEDBSQL" << "srv" << "Magazin" << "sa" << "FreeTDS" << 15 << true;
    QTest::newRow("host, port with blanks")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource = 10.0.0.5 , 1433\nUserID=sa\n")
        << "pw" << "SQLOLEDB.1" << "10.0.0.5,1433" << "Magazin" << "sa" << "" << 15 << true;
    QTest::newRow("quoted host,port")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=\"srv,1433\"\nUserID=sa\n")
        << "pw" << "SQLOLEDB.1" << "srv,1433" << "Magazin" << "sa" << "" << 15 << true;
    QTest::newRow("key names in any case, Cyrillic values")
        << QByteArray("[Connection]\nprovider=PostgreSQL\ndatasource=127.0.0.1,5432\ninitialcatalog=Магазин\n"
                      "userid=Кассир\n")
        << "пароль" << "PostgreSQL" << "127.0.0.1,5432" << "Магазин" << "Кассир" << "" << 15 << true;
    // A variable that is set but empty is a password too: the Password key must be in the string,
    // with an empty value, and no error is reported.
    QTest::newRow("empty MAGAZIN_PASSWORD still counts")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv\nUserID=sa\n")
        << "" << "SQLOLEDB.1" << "srv" << "Magazin" << "sa" << "" << 15 << true;
    // For SQLite the user, the driver and the password are left out even though all three are
    // given, and giving them is not an error.
    QTest::newRow("SQLite file next to the settings, no user or password")
        << QByteArray("[Connection]\nProvider=SQLite\nDataSource=shop.sqlite\nUserID=ignored\nDriver=ignored\n")
        << "pw" << "SQLite" << "@/shop.sqlite" << "Magazin" << "" << "" << 15 << false;
    // The provider is recognised in lower case but kept as it was written.
    QTest::newRow("SQLite file with an absolute path")
        << QByteArray("[Connection]\nProvider=sqlite\nDataSource=/srv/shop/Magazin.sqlite\n")
        << "pw" << "sqlite" << "/srv/shop/Magazin.sqlite" << "Magazin" << "" << "" << 15 << false;
}

void TestSettings::readsTheKeys()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, password);
    QFETCH(QString, provider);
    QFETCH(QString, dataSource);
    QFETCH(QString, catalog);
    QFETCH(QString, user);
    QFETCH(QString, driver);
    QFETCH(int, timeout);
    QFETCH(bool, passwordInString);

    // Set for the SQLite rows as well, so their missing Password key shows that it was left out
    // and not merely unavailable.
    qputenv("MAGAZIN_PASSWORD", password.toUtf8());
    const QString iniPath = writeIni(ini);
    // The folder is known only after writeIni() has made it, so the marker in the table is
    // replaced here.
    dataSource.replace(u'@', QFileInfo(iniPath).path());

    // The second argument is where the embedded default would go. The last check of this test
    // makes sure that nothing was created there.
    const TConnectionSettings settings = TConnectionSettings::Load(iniPath, m_dir.filePath("unused.sqlite"));
    QCOMPARE(settings.Error(), QString());
    QVERIFY(!settings.IsEmbeddedDefault());
    QCOMPARE(settings.Provider(), provider);
    QCOMPARE(settings.DataSource(), dataSource);
    QCOMPARE(settings.InitialCatalog(), catalog);
    QCOMPARE(settings.UserID(), user);
    QCOMPARE(settings.Driver(), driver);
    QCOMPARE(settings.ConnectTimeout(), timeout);

    // The connection string carries the same values, and the password, however it is spelt.
    const TConnectionString text(settings.ConnectionString());
    QCOMPARE(text.Provider(), provider);
    QCOMPARE(text.DataSource(), dataSource);
    QCOMPARE(text.InitialCatalog(), catalog);
    QCOMPARE(text.UserID(), user);
    // Value() alone cannot tell a missing key from an empty one, so Contains() checks that unused
    // keys are absent altogether.
    QCOMPARE(text.Contains("User ID"), !user.isEmpty());
    QCOMPARE(text.Value("Driver"), driver);
    QCOMPARE(text.Contains("Driver"), !driver.isEmpty());
    QCOMPARE(text.Contains("Password"), passwordInString);
    if (passwordInString)
        QCOMPARE(text.Password(), password);
    QVERIFY(!QFile::exists(m_dir.filePath("unused.sqlite")));
}

// No password is set, so Error() is not empty here. That is why the second half looks only for
// "Live" in the message instead of comparing it with an empty string.
void TestSettings::readsLiveUpdates()
{
    const QByteArray server = "[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv\nUserID=sa\n";
    const TConnectionSettings defaults = TConnectionSettings::Load(writeIni(server), m_dir.filePath("unused.sqlite"));
    QVERIFY(defaults.LiveUpdates());
    QCOMPARE(defaults.LiveInterval(), 250);
    // Appends both keys to the same server lines, one of them in lower case, to show that "no"
    // switches updates off and 1000 replaces the default of 250.
    const TConnectionSettings set =
        TConnectionSettings::Load(writeIni(server + "liveupdates=no\nLiveInterval=1000\n"), m_dir.filePath("unused.sqlite"));
    QVERIFY2(!set.Error().contains("Live"), qPrintable(set.Error()));
    QVERIFY(!set.LiveUpdates());
    QCOMPARE(set.LiveInterval(), 1000);
}

// Each row lists fragments that must all appear in the error text, not the whole message. The
// timeout is 15 throughout: a bad value falls back to the default.
void TestSettings::rubbishIsReportedNotFatal_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("timeout");

    const QByteArray server = "Provider=SQLOLEDB.1\nDataSource=srv\nUserID=sa\n";
    QTest::newRow("unknown provider") << QByteArray("[Connection]\nProvider=MSDAORA\nDataSource=srv\nUserID=sa\n")
                                      << QStringList{"неизвестный Provider=MSDAORA"} << 15;
    QTest::newRow("garbage lines")
        << QByteArray("garbage line\n[Connection\n%%%\x01\x02\xff\n[Connection]\n" + server + "more garbage\n")
        << QStringList{"разобрать"} << 15;
    QTest::newRow("timeout not a number") << QByteArray("[Connection]\n" + server + "ConnectTimeout=abc\n")
                                          << QStringList{"ConnectTimeout=abc"} << 15;
    QTest::newRow("timeout zero") << QByteArray("[Connection]\n" + server + "ConnectTimeout=0\n")
                                  << QStringList{"ConnectTimeout=0"} << 15;
    // An interval of 10 is a valid number but below the accepted minimum; it is reported and the
    // default stays in force.
    QTest::newRow("live interval too short") << QByteArray("[Connection]\n" + server + "LiveInterval=10\n")
                                             << QStringList{"LiveInterval=10"} << 15;
    QTest::newRow("live updates not a switch") << QByteArray("[Connection]\n" + server + "LiveUpdates=maybe\n")
                                               << QStringList{"LiveUpdates=maybe"} << 15;
    QTest::newRow("port not a number")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv,abc\nUserID=sa\n")
        << QStringList{"DataSource=srv,abc"} << 15;
    // 70000 is a number but lies above 65535, the highest TCP port.
    QTest::newRow("port out of range")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv,70000\nUserID=sa\n")
        << QStringList{"DataSource=srv,70000"} << 15;
    QTest::newRow("no provider") << QByteArray("[Connection]\nDataSource=srv\nUserID=sa\n")
                                 << QStringList{"Provider"} << 15;
    QTest::newRow("no data source") << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nUserID=sa\n")
                                    << QStringList{"DataSource"} << 15;
    QTest::newRow("no user for a server") << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv\n")
                                          << QStringList{"UserID"} << 15;
    QTest::newRow("unknown key") << QByteArray("[Connection]\n" + server + "Servr=srv2\n")
                                 << QStringList{"неизвестный ключ Servr"} << 15;
    // Keys written before any section header do not count, so both are reported as missing
    // although they are in the file.
    QTest::newRow("keys outside [Connection]") << QByteArray("Provider=SQLOLEDB.1\nDataSource=srv\n")
                                               << QStringList{"Provider", "DataSource"} << 15;
    // A password in the file is refused, and the message must name the variable to use instead.
    QTest::newRow("password in the file") << QByteArray("[Connection]\n" + server + "Password=hunter2\n")
                                          << QStringList{"Password", "MAGAZIN_PASSWORD"} << 15;
    QTest::newRow("empty file") << QByteArray() << QStringList{"Provider", "DataSource"} << 15;
    // The length is given because the data contains zero bytes; without it QByteArray would stop
    // after the first two bytes.
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01\x02[\x00=\n\x7f", 10) << QStringList{"Provider"} << 15;
    // Loading does not stop at the first problem: the bad provider, the missing user and the
    // negative timeout must all be in one message.
    QTest::newRow("several problems at once")
        << QByteArray("[Connection]\nProvider=Nope\nDataSource=srv\nConnectTimeout=-3\n")
        << QStringList{"Provider=Nope", "UserID", "ConnectTimeout=-3"} << 15;
}

// Bad input must still give a settings object with usable defaults, plus an error that starts with
// the path of the file.
void TestSettings::rubbishIsReportedNotFatal()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, problems);
    QFETCH(int, timeout);

    // With a password at hand, a missing one is not among the reported problems, and the value can
    // be searched for in the message below.
    qputenv("MAGAZIN_PASSWORD", "env-secret");
    const QString iniPath = writeIni(ini);
    const TConnectionSettings settings = TConnectionSettings::Load(iniPath, m_dir.filePath("unused.sqlite"));

    // A broken settings file must not make the program fall back silently to the embedded
    // database.
    QVERIFY(!settings.IsEmbeddedDefault());
    QVERIFY(settings.Error().startsWith(iniPath + ": "));
    for (const QString &problem : problems)
        QVERIFY2(settings.Error().contains(problem), qPrintable(settings.Error()));
    QCOMPARE(settings.ConnectTimeout(), timeout);
    // Holds for every row, including those with a bad LiveUpdates or LiveInterval: the rejected
    // value is replaced by the default.
    QVERIFY(settings.LiveUpdates());
    QCOMPARE(settings.LiveInterval(), TConnectionSettings::DefaultLiveInterval);
    // Neither password, the file's nor the environment's, shows in the message; the file's
    // never reaches the connection string either.
    QVERIFY(!settings.Error().contains("hunter2"));
    QVERIFY(!settings.Error().contains("env-secret"));
    QVERIFY(!settings.ConnectionString().contains("hunter2"));
    QVERIFY(!QFile::exists(m_dir.filePath("unused.sqlite")));
}

void TestSettings::encryptionKeys_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("encrypt");   // in the connection string; empty: not there
    QTest::addColumn<QString>("caFile");    // "@" stands for the settings file's folder
    QTest::addColumn<QString>("problem");

    const QByteArray server = "[Connection]\nProvider=PostgreSQL\nDataSource=db\nUserID=u\n";
    QTest::newRow("on when not given") << server << "yes" << "" << "";
    QTest::newRow("no") << server + "Encrypt=no\n" << "no" << "" << "";
    QTest::newRow("OFF in any case") << server + "encrypt=OFF\n" << "no" << "" << "";
    QTest::newRow("true") << server + "Encrypt=true\n" << "yes" << "" << "";
    // An unreadable value must not weaken the connection: encryption stays on and the value is
    // reported.
    QTest::newRow("rubbish keeps it on") << server + "Encrypt=maybe\n" << "yes" << "" << "Encrypt=maybe";
    QTest::newRow("CA file beside the settings") << server + "CAFile=ca.pem\n" << "yes" << "@/ca.pem" << "";
    // The missing file is reported, but its path still reaches the connection string, so the
    // certificate setting is not silently dropped.
    QTest::newRow("CA file that is not there")
        << server + "CAFile=/no/such/ca.pem\n" << "yes" << "/no/such/ca.pem" << "CAFile=/no/such/ca.pem";
    QTest::newRow("SQL Server too")
        << QByteArray("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv\nUserID=sa\nEncrypt=no\n") << "no" << "" << "";
    // A local file has no connection to encrypt, so both keys are left out of the string without
    // being reported.
    QTest::newRow("not for SQLite")
        << QByteArray("[Connection]\nProvider=SQLite\nDataSource=x.sqlite\nEncrypt=no\nCAFile=ca.pem\n") << "" << "" << "";
}

void TestSettings::encryptionKeys()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, encrypt);
    QFETCH(QString, caFile);
    QFETCH(QString, problem);
    qputenv("MAGAZIN_PASSWORD", "pw");
    const QString iniPath = writeIni(lines);
    const QString folder = QFileInfo(iniPath).path();
    // An empty ca.pem is made for every row, so the relative CAFile has something to find. Loading
    // needs the file to exist, not to hold a certificate.
    QFile ca(folder + "/ca.pem");
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.close();
    caFile.replace(u'@', folder);

    const TConnectionSettings settings = TConnectionSettings::Load(iniPath, m_dir.filePath("unused.sqlite"));
    if (problem.isEmpty())
        QCOMPARE(settings.Error(), QString());
    else
        QVERIFY2(settings.Error().contains(problem), qPrintable(settings.Error()));
    const TConnectionString text(settings.ConnectionString());
    QCOMPARE(text.Value("Encrypt"), encrypt);
    // For the SQLite row the key is absent and Encrypt() must still be true: a missing key counts
    // as on, and only "no" turns it off.
    QCOMPARE(text.Encrypt(), encrypt != "no");
    QCOMPARE(text.CAFile(), caFile);
}

// init() has cleared the variable and initTestCase() has pointed the bus address at a socket that
// does not exist, so neither source can give a password. The error must name the account,
// user@data source, and the variable that would help.
void TestSettings::missingPasswordWithoutKeyring()
{
    const QString iniPath = writeIni("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv,1433\nUserID=kassa\n");
    const TConnectionSettings settings = TConnectionSettings::Load(iniPath, m_dir.filePath("unused.sqlite"));

    QVERIFY2(settings.Error().contains("kassa@srv,1433"), qPrintable(settings.Error()));
    QVERIFY(settings.Error().contains("MAGAZIN_PASSWORD"));
    const TConnectionString text(settings.ConnectionString());
    QCOMPARE(text.UserID(), QString("kassa"));
    // A password that was not found is left out altogether, unlike an empty one from the
    // environment.
    QVERIFY(!text.Contains("Password"));

    QString problem;
    // The store itself must fail with an explanation, and reading must give no value rather than
    // an empty password.
    QVERIFY(!TPasswordStore::Store("kassa@srv,1433", "x", &problem));
    QVERIFY(!problem.isEmpty());
    QVERIFY(!TPasswordStore::Read("kassa@srv,1433").has_value());
}

// init() leaves the config folder empty, so Load() finds no settings file and makes the database
// in the data folder, already filled with sample rows.
void TestSettings::embeddedDefaultMadeOnceAndReused()
{
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + "/magazin/Magazin.sqlite";
    const TConnectionSettings first = TConnectionSettings::Load();
    QCOMPARE(first.Error(), QString());
    QVERIFY(first.IsEmbeddedDefault());
    QCOMPARE(first.Provider(), QString("SQLite"));
    QCOMPARE(first.DataSource(), expected);
    const TConnectionString text(first.ConnectionString());
    QCOMPARE(text.Provider(), QString("SQLite"));
    QCOMPARE(text.DataSource(), expected);
    QCOMPARE(text.InitialCatalog(), QString("Magazin"));
    QVERIFY(!text.Contains("User ID"));
    QVERIFY(!text.Contains("Password"));
    QCOMPARE(countRows(expected, "Tovary"), 12);
    QCOMPARE(countRows(expected, "Supplier"), 6);

    // A second start finds the file and keeps what was changed in it.
    {
        // Deleting the suppliers leaves a mark: had the second Load() made the file anew, the
        // count would be 6 again instead of 0. The block ends the connection before it is removed
        // by name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "change");
        db.setDatabaseName(expected);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("DELETE FROM \"Supplier\""));
    }
    QSqlDatabase::removeDatabase("change");
    const TConnectionSettings second = TConnectionSettings::Load();
    QCOMPARE(second.Error(), QString());
    QCOMPARE(second.DataSource(), expected);
    QCOMPARE(countRows(expected, "Supplier"), 0);
    QCOMPARE(countRows(expected, "Tovary"), 12);
    // The database must be the only file in the folder, so nothing temporary is left over from
    // making it.
    QCOMPARE(QDir(QFileInfo(expected).path()).entryList(QDir::Files), QStringList{"Magazin.sqlite"});
    QVERIFY(!QFile::exists(TConnectionSettings::SettingsFilePath()));   // no settings file written
}

void TestSettings::embeddedDefaultThatCannotBeMadeIsReported()
{
    // A plain file where the data folder should be: the folder cannot be made.
    const QString blocker = m_dir.filePath("blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));

    const TConnectionSettings settings = TConnectionSettings::Load();
    // The settings still describe the embedded SQLite database after the failure; only Error()
    // tells that it could not be made.
    QVERIFY(settings.IsEmbeddedDefault());
    QCOMPARE(settings.Provider(), QString("SQLite"));
    QVERIFY2(settings.Error().startsWith(blocker + "/magazin/Magazin.sqlite: "), qPrintable(settings.Error()));
    QVERIFY(settings.Error().contains(blocker + "/magazin"));
}

// The keyring itself: runs this test again inside a D-Bus session of its own with an unlocked
// gnome-keyring whose files live in a temporary HOME.
void TestSettings::keyring()
{
    // True in the second process, which runs this same function; without this branch it would
    // start yet another session.
    if (KeyringSession::Inside()) {
        keyringInSession();
        return;
    }
#ifdef MAGAZIN_HAVE_KEYCHAIN
    const bool builtWithKeychain = true;
#else
    const bool builtWithKeychain = false;
#endif
    REQUIRE_PART(builtWithKeychain, "QtKeychain (package qtkeychain-qt6-dev, found when the build is configured)");
    REQUIRE_PART(KeyringSession::Missing().isEmpty(), KeyringSession::Missing());
    // The session reads an entry made by secret-tool where there is one.
    TestParts::Need(!QStandardPaths::findExecutable("secret-tool").isEmpty(), "secret-tool (package libsecret-tools)",
                    "the secret-tool entry");
    QByteArray output;
    // The text passed here is the line QtTest prints when this test passes. If the inner run
    // fails, its whole output becomes the failure message.
    QVERIFY2(KeyringSession::Passed("keyring", newFolder("keyring-home"), "PASS   : TestSettings::keyring()", &output),
             output.constData());
}

// Needs the unlocked keyring of the private session. It stores a password, reads it back directly
// and through Load(), then checks that the environment takes precedence.
void TestSettings::keyringInSession()
{
    const QString account = TPasswordStore::AccountName("kassa", "srv.shop.local,1433");
    QCOMPARE(account, QString("kassa@srv.shop.local,1433"));
    // Non-ASCII letters, quotes, a semicolon and an equals sign must survive both the keyring and
    // the connection string.
    const QString password = "пароль;'1\"=";
    QString problem;
    QVERIFY2(TPasswordStore::Store(account, password, &problem), qPrintable(problem));
    QCOMPARE(TPasswordStore::Read(account, &problem).value_or("<none>"), password);

    QVERIFY(!TPasswordStore::Read("kassa@other", &problem).has_value());
    QVERIFY2(problem.contains("kassa@other"), qPrintable(problem));

    const QString iniPath = writeIni("[Connection]\nProvider=SQLOLEDB.1\nDataSource=srv.shop.local,1433\nUserID=kassa\n");
    const TConnectionSettings settings = TConnectionSettings::Load(iniPath, m_dir.filePath("unused.sqlite"));
    // init() has cleared the variable, so the password in this string can only come from the
    // keyring.
    QCOMPARE(settings.Error(), QString());
    QCOMPARE(TConnectionString(settings.ConnectionString()).Password(), password);

    // An entry made with secret-tool, as the README shows, is found too.
    const QString secretTool = QStandardPaths::findExecutable("secret-tool");
    if (!secretTool.isEmpty()) {
        QProcess store;
        // These attributes are what the lookup has to match: the account as "user" and "magazin"
        // as "server". This account has no port, so its name ends with the host.
        store.start(secretTool, {"store", "--label=magazin sa@db.shop.local", "user", "sa@db.shop.local", "server",
                                 "magazin", "type", "plaintext"});
        QVERIFY(store.waitForStarted());
        store.write("из secret-tool");
        // secret-tool reads the password from standard input up to its end. Without closing the
        // channel it would keep waiting until the one-minute limit below.
        store.closeWriteChannel();
        QVERIFY(store.waitForFinished(60000));
        QCOMPARE(store.exitCode(), 0);
        QCOMPARE(TPasswordStore::Read("sa@db.shop.local").value_or("<none>"), QString("из secret-tool"));
    }

    // The environment wins over the keyring, and is read only once: the variable is gone
    // afterwards, and the next read asks the keyring again.
    qputenv("MAGAZIN_PASSWORD", "from-env");
    QCOMPARE(TPasswordStore::Read(account).value_or("<none>"), QString("from-env"));
    QVERIFY(!qEnvironmentVariableIsSet("MAGAZIN_PASSWORD"));
    QCOMPARE(TPasswordStore::Read(account).value_or("<none>"), password);
    // Has to be set again, because the first read above removed it from the environment.
    qputenv("MAGAZIN_PASSWORD", "from-env");
    const TConnectionSettings overridden = TConnectionSettings::Load(iniPath, m_dir.filePath("unused.sqlite"));
    QCOMPARE(TConnectionString(overridden.ConnectionString()).Password(), QString("from-env"));
}

// Runs with a QCoreApplication only, so no display is needed; initTestCase() even removes DISPLAY.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
