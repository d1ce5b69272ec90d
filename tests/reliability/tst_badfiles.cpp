// The files the program depends on are broken: a SQLite database that is read-only, a file that
// is not a database, a missing folder, a settings file full of rubbish. Each shows error boxes at
// start or on a write, nothing crashes, rows being written stay pending, and the main window
// opens all the same.
#include "support/ProgramFolders.h"
#include "support/Reliability.h"
#include "support/RunProgram.h"
#include "support/UnprivilegedFiles.h"

#include "data/DM.h"
#include "goods/Tovary.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/drivers/TConnectionString.h"
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/TestFiles.h"
#include "support/TestParts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Reliability;

namespace {

constexpr QFileDevice::Permissions ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions OpenFolder = ReadOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup
    | QFileDevice::ExeOther | QFileDevice::WriteOwner;

QByteArray SqliteSettings(const QString &path)
{
    return "[Connection]\nProvider=SQLite\nDataSource=\"" + QFile::encodeName(path) + "\"\n";
}

QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

QList<TDataSet *> AllDataSets()
{
    return {FDM->ADOTovary,     FDM->ADOType_tovarov, FDM->ADOTProizvoditel, FDM->ADOTSotrudniki,
            FDM->ADOTDoljnosti, FDM->ADOTAddress,     FDM->ADOTOtdel,        FDM->ADOTPostavshiki,
            FDM->QueryTovary,   FDM->QueryTypeTovarov, FDM->QueryProizvoditel};
}

// In the running program: every dataset is closed, and typing into the goods search box says so.
void CheckEverythingClosed(const QStringList &errors)
{
    for (TDataSet *dataSet : AllDataSets())
        QVERIFY2(!dataSet->Active(), qPrintable(dataSet->objectName()));
    const qsizetype before = errors.size();
    FTovary->Show();
    QTest::keyClick(FTovary->Edit1, Qt::Key_A);
    QCOMPARE(errors.size(), before + 1);
    QCOMPARE(errors.last(), QString("ADOTovary: Cannot perform this operation on a closed dataset."));
}

} // namespace

class TstBadFiles : public QObject
{
    Q_OBJECT
    QStringList m_errors;
    ErrorRecorder m_recorder{m_errors};

private slots:
    void cleanupTestCase() { PrintFigures(); }
    void init() { m_errors.clear(); }

    void readOnlyDatabaseFile()
    {
        DemoMagazin db("sqlite");
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QString path = db.sqlite()->path();
        QVERIFY(QFile::setPermissions(path, ReadOnly));
        QVERIFY(QFile::setPermissions(db.sqlite()->folder(), OpenFolder));
        UnprivilegedFiles unprivileged;
        QVERIFY(unprivileged.ok());
        QVERIFY2(!QFile(path).open(QIODevice::ReadWrite), "the file must really be read-only for the test");
        Count("bad files tried");

        auto dm = OpenDataModule(db.connectionString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        const QString readOnly = "attempt to write a readonly database";
        TDataSet &goods = *dm->ADOTovary;
        goods.Edit();
        goods.FieldByName("Наименование")->SetAsString("Телевизор 4K");
        QCOMPARE(ErrorOf([&] { goods.Post(); }), readOnly);
        QCOMPARE(goods.State(), TDataSetState::dsEdit);
        QCOMPARE(goods.FieldByName("Наименование")->AsString(), QString("Телевизор 4K"));

        TDataSet &suppliers = *dm->ADOTPostavshiki;
        const int count = suppliers.RecordCount();
        suppliers.Append();
        suppliers.FieldByName("Name")->SetAsString("Только для чтения");
        QCOMPARE(ErrorOf([&] { suppliers.Post(); }), readOnly);
        QCOMPARE(suppliers.State(), TDataSetState::dsInsert);
        QCOMPARE(suppliers.FieldByName("Name")->AsString(), QString("Только для чтения"));
        suppliers.Cancel();
        QCOMPARE(ErrorOf([&] { suppliers.Delete(); }), readOnly);
        QCOMPARE(suppliers.RecordCount(), count);

        // Reading goes on: a refresh and a search.
        dm->ADOTSotrudniki->Refresh();
        dm->SearchSotrudniki("И");
        QVERIFY(dm->ADOTSotrudniki->FieldByName("ФИО")->AsString().startsWith("И"));
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(),
                 QString("Телевизор"));
        Count("writes refused with the provider's text", 3);
    }

    // The SQLite file changes while the program runs, with a row pending: made writable again,
    // deleted and then put back, replaced by another file moved over it, or restored by a copy
    // written over it. The next save opens the file that is there now and stores the row; while
    // the file is gone the save says so and the row stays as typed.
    void fileChangedBehindTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("made writable again") << "writable";
        QTest::newRow("deleted, then put back") << "deleted";
        QTest::newRow("replaced by mv") << "moved over";
        QTest::newRow("restored by a copy over it") << "copied over";
    }
    void fileChangedBehindTheProgram()
    {
        QFETCH(QString, kind);
        DemoMagazin db("sqlite");
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QString path = db.sqlite()->path();
        const QString copy = db.sqlite()->folder() + "/copy.sqlite";
        QVERIFY(QFile::copy(path, copy));
        // Open to everyone, so that the rights of the file alone decide (also for "nobody").
        constexpr QFileDevice::Permissions everyone = QFileDevice::Permissions(0x7777);
        QVERIFY(QFile::setPermissions(db.sqlite()->folder(), everyone));
        QVERIFY(QFile::setPermissions(path, kind == "writable" ? ReadOnly : everyone));
        QVERIFY(QFile::setPermissions(copy, everyone));
        auto unprivileged = std::make_unique<UnprivilegedFiles>();
        QVERIFY(unprivileged->ok());
        Count("bad files tried");

        auto dm = OpenDataModule(db.connectionString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        TDataSet &goods = *dm->ADOTovary;
        goods.Edit();
        goods.FieldByName("Наименование")->SetAsString("Телевизор 8K");
        if (kind == "writable") {
            QCOMPARE(ErrorOf([&] { goods.Post(); }), QString("attempt to write a readonly database"));
            unprivileged.reset();
            QVERIFY(QFile::setPermissions(path, everyone));
            unprivileged = std::make_unique<UnprivilegedFiles>();
        } else if (kind == "deleted") {
            QVERIFY(QFile::remove(path));
            const QString failure = ErrorOf([&] { goods.Post(); });
            QVERIFY2(failure.startsWith("The database file " + path + " is no longer there"), qPrintable(failure));
            QCOMPARE(goods.State(), TDataSetState::dsEdit);
            QCOMPARE(goods.FieldByName("Наименование")->AsString(), QString("Телевизор 8K"));
            QVERIFY(QFile::copy(copy, path));
        } else if (kind == "moved over") {
            QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            QFile original(copy);
            QVERIFY(original.open(QIODevice::ReadOnly));
            QVERIFY(WriteFile(path, original.readAll()));
        }
        Count("faults injected: the file changed behind the program");
        goods.Post();
        QCOMPARE(goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(),
                 QString("Телевизор 8K"));
        Count("pending rows kept and posted after the fault");
    }

    // The file's mount read-only when the program opened it (SQLite then opens it read-only),
    // then made writable: the next save opens the file again and stores the rows, a new goods
    // row with its key taken in the same transaction as an edited one. (A mount with a file open
    // for writing cannot be made read-only.)
    void mountMadeWritableAgain()
    {
        REQUIRE_PART(::geteuid() == 0, "root, to mount (CI runs the tests as root)");
        DemoMagazin db("sqlite");
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QTemporaryDir mountPoint;
        const QString folder = mountPoint.path();
        const auto mount = [&](const QStringList &arguments) {
            // A remount right after the bind may find the mount busy for a moment.
            for (int attempt = 0; attempt < 20; ++attempt) {
                QProcess process;
                process.setProcessChannelMode(QProcess::MergedChannels);
                process.start("mount", arguments);
                if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
                    return true;
                QTest::qWait(100);
            }
            return false;
        };
        REQUIRE_PART(mount({"--bind", db.sqlite()->folder(), folder}), "bind mounts (mount --bind)");
        struct Unmount
        {
            QString folder;
            ~Unmount() { QProcess::execute("umount", {"-l", folder}); }
        } unmount{folder};
        QVERIFY(mount({"-o", "remount,bind,ro", folder}));
        TConnectionString cs(db.connectionString());
        cs.SetValue("Data Source", folder + "/" + QFileInfo(db.sqlite()->path()).fileName());
        auto dm = OpenDataModule(cs.ToString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        Count("faults injected: the file's mount read-only");
        TDataSet &goods = *dm->ADOTovary;
        goods.Append();
        goods.FieldByName("Наименование")->SetAsString("Пылесос на крыше");
        QVERIFY(!ErrorOf([&] { goods.Post(); }).isEmpty());
        QCOMPARE(goods.State(), TDataSetState::dsInsert);
        QVERIFY(mount({"-o", "remount,bind,rw", folder}));
        const QString afterwards = ErrorOf([&] { goods.Post(); });
        QVERIFY2(afterwards.isEmpty(), qPrintable(afterwards));
        QVERIFY(goods.Locate("Код", 1));
        goods.Edit();
        goods.FieldByName("Наименование")->SetAsString("Телевизор 8K");
        goods.Post();
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT COUNT(*) FROM "Tovary" WHERE "Наименование" = 'Пылесос на крыше')").toInt(), 1);
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(),
                 QString("Телевизор 8K"));
        Count("pending rows kept and posted after the fault");
    }

    // Broken database files named by the settings: the connection's box and one for each
    // dataset (or one per dataset when the file opens but holds no tables), then the main window.
    void brokenDatabaseFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("text");
        QTest::newRow("not a database") << "text" << 12 << "file is not a database";
        QTest::newRow("random bytes") << "random" << 12 << "file is not a database";
        QTest::newRow("cut short") << "truncated" << 12 << "database disk image is malformed";
        QTest::newRow("missing folder") << "missing" << 12 << "unable to open database file";
        QTest::newRow("a folder in its place") << "folder" << 12 << "unable to open database file";
        QTest::newRow("an empty file") << "empty" << 11 << "no such table";
        QTest::newRow("another database") << "other" << 11 << "no such table";
    }
    void brokenDatabaseFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, boxes);
        QFETCH(QString, text);
        ProgramFolders folders;
        QString path = folders.Root() + "/Magazin.sqlite";
        if (kind == "text") {
            QVERIFY(WriteFile(path, QByteArray(4096, 'x')));
        } else if (kind == "random") {
            QVERIFY(WriteFile(path, RandomBytes(8192, 7)));
        } else if (kind == "truncated") {
            DemoMagazin whole("sqlite");
            QVERIFY2(whole.ok(), qPrintable(whole.error()));
            QFile file(whole.sqlite()->path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(WriteFile(path, file.read(3 * 4096)));
        } else if (kind == "missing") {
            path = folders.Root() + "/no/such/folder/Magazin.sqlite";
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "empty") {
            QVERIFY(WriteFile(path, QByteArray()));
        } else if (kind == "other") {
            TADOConnection other;
            other.SetConnectionString("Provider=SQLite;Data Source=" + path);
            other.Execute("CREATE TABLE \"Notes\"(\"Id\" INTEGER PRIMARY KEY, \"Text\" text)");
        }
        QVERIFY(folders.WriteSettings(SqliteSettings(path)));
        Count("bad files tried");

        const ProgramRunResult run = RunProgram();
        QVERIFY(run.mainWindowShown);
        QCOMPARE(run.errors.size(), boxes);
        for (const QString &error : run.errors)
            QVERIFY2(error.contains(text), qPrintable(error));
        Count("error boxes shown at start", int(run.errors.size()));
    }

    // Rubbish in the settings file: the problems are shown, the program still starts, nothing
    // opens, and the closed datasets say so when used.
    void rubbishSettings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("firstBox");   // what the first box speaks of
        const QString file = "settings";
        QTest::newRow("random bytes") << RandomBytes(64 * 1024, 11) << file;
        QTest::newRow("NULs and broken UTF-8")
            << QByteArray("[Connection]\nProvider=SQ\0Lite\nDataSource=\xc3\x28\xff\xfe\n", 44) << file;
        QTest::newRow("one huge line") << QByteArray(1024 * 1024, 'A') << file;
        QTest::newRow("thousands of keys") << [] {
            QByteArray ini = "[Connection]\n";
            for (int i = 0; i < 5000; ++i)
                ini += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
            return ini;
        }() << file;
        QTest::newRow("unclosed group and quotes") << QByteArray("[Connection\nProvider=\"SQLite\nDataSource='\n[[[]]]\n=\n") << file;
        QTest::newRow("unknown provider")
            << QByteArray("[Connection]\nProvider=Robert'); DROP TABLE Tovary;--\nDataSource=x\n") << file;
        // Well-formed, but naming a file no system can open.
        QTest::newRow("a huge file name") << "[Connection]\nProvider=SQLite\nDataSource=" + QByteArray(100000, 'x') + "\n"
                                          << "unable to open database file";
    }
    void rubbishSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, firstBox);
        ProgramFolders folders;
        QVERIFY(folders.WriteSettings(content));
        Count("bad files tried");
        const ProgramRunResult run = RunProgram([](const QStringList &) {
            for (TDataSet *dataSet : AllDataSets())
                QVERIFY2(!dataSet->Active(), qPrintable(dataSet->objectName()));
        });
        QVERIFY(run.mainWindowShown);
        QVERIFY(run.errors.size() >= 2);
        if (firstBox == "settings")
            QVERIFY2(run.errors.first().startsWith(folders.SettingsPath() + ": "), qPrintable(run.errors.first()));
        else
            QVERIFY2(run.errors.first().contains(firstBox), qPrintable(run.errors.first()));
        QVERIFY(!QFile::exists(folders.Root() + "/data/magazin/Magazin.sqlite"));   // no embedded default instead
        Count("error boxes shown at start", int(run.errors.size()));
    }

    // A settings path that holds something, but nothing that can be read as a settings file:
    // the first box says what is there, and the program does not fall back on the embedded
    // default (the clerk would work in the demo database). A FIFO must not hang the start.
    void unreadableSettings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no permission") << "mode 000" << "файл не удалось прочитать";
        QTest::newRow("a folder in its place") << "folder" << "не обычный файл, а папка";
        QTest::newRow("a dangling symbolic link") << "dangling" << "ссылка на несуществующий файл";
        QTest::newRow("a symbolic link loop") << "loop" << "петлю";
        QTest::newRow("a FIFO") << "fifo" << "именованный канал";
        QTest::newRow("a folder that cannot be searched") << "unsearchable" << "нет права просматривать папку";
        QTest::newRow("2 GiB, not read") << "huge" << "слишком велик для файла настроек";
    }
    void unreadableSettings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        ProgramFolders folders;
        const QString path = folders.SettingsPath();
        const QString folder = QFileInfo(path).path();
        QVERIFY(QDir().mkpath(folder));
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(folder + "/moved-away.ini", path));
        } else if (kind == "loop") {
            QVERIFY(QFile::link(folder + "/other.ini", path));
            QVERIFY(QFile::link(path, folder + "/other.ini"));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(folders.WriteSettings("[Connection]\nProvider=SQLite\nDataSource=x.sqlite\n"));
            if (kind == "mode 000")
                QVERIFY(QFile::setPermissions(path, {}));
            if (kind == "huge")
                QVERIFY(QFile::resize(path, qint64(2) << 30));   // sparse: read whole it would take 2 GiB
        }
        for (const QString &open : {folders.Root(), folders.Root() + "/config", folder, folders.Root() + "/data"})
            QFile::setPermissions(open, OpenFolder);
        if (kind == "unsearchable")
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        Count("bad files tried");
        UnprivilegedFiles unprivileged;
        QVERIFY(unprivileged.ok());
        const ProgramRunResult run = RunProgram();
        QFile::setPermissions(folder, OpenFolder);
        QVERIFY(run.mainWindowShown);
        QVERIFY(run.errors.size() >= 2);
        QVERIFY2(run.errors.first().startsWith(path + ": "), qPrintable(run.errors.first()));
        QVERIFY2(run.errors.first().contains(problem), qPrintable(run.errors.first()));
        QVERIFY(!QFile::exists(folders.Root() + "/data/magazin/Magazin.sqlite"));
        Count("error boxes shown at start", int(run.errors.size()));
    }

    // The closed datasets of a broken start stay closed and say so, on every use.
    void closedDatasetsSaySo()
    {
        ProgramFolders folders;
        QVERIFY(WriteFile(folders.Root() + "/Magazin.sqlite", QByteArray(4096, 'x')));
        QVERIFY(folders.WriteSettings(SqliteSettings(folders.Root() + "/Magazin.sqlite")));
        const ProgramRunResult run = RunProgram([](const QStringList &errors) {
            QCOMPARE(errors.size(), 12);
            CheckEverythingClosed(errors);
        });
        QVERIFY(run.mainWindowShown);
        QCOMPARE(run.errors.size(), 13);
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstBadFiles)
#include "tst_badfiles.moc"
