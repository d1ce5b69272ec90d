// A new master row with the rows written with it and its details' new rows is one unit of work,
// and its key comes from a generator that only moves forward: two tills on one database, keys
// past 32 and 53 bits, a detail key already taken, a writer killed in the middle of its saves,
// and a save repeated after its reply was lost. On a real SQLite file and on the test PostgreSQL.
#include "MasterDetailFixture.h"
#include "support/Backends.h"
#include "support/ErrorOf.h"
#include "support/PgReplyCutter.h"
#include "support/TestPg.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

using Fixture = MasterDetailFixture;

const QString RowChanged = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");
const char WriterVariable[] = "MAGAZIN_TEST_UNIT_WRITER";

// Another till on the fixture's database: the same three tables on a connection of its own.
struct SecondTill
{
    TADOConnection connection;
    TADOTable master, d1, d2;
    TDataSource masterSource;

    explicit SecondTill(const QString &connectionString)
    {
        connection.SetConnectionString(connectionString);
        connection.Open();
        int n = 0;
        for (auto [table, name] : {std::pair{&master, "M"}, std::pair{&d1, "D1"}, std::pair{&d2, "D2"}}) {
            table->setObjectName(QStringLiteral("Till2_%1").arg(++n));
            table->SetConnection(&connection);
            table->SetTableName(name);
            table->AddField("Код", TFieldType::ftAutoInc, 0, false);
        }
        master.AddField("Имя", TFieldType::ftWideString, 50);
        master.AddField("Цена", TFieldType::ftInteger);
        d1.AddField("Тип", TFieldType::ftWideString, 50);
        d2.AddField("Марка", TFieldType::ftWideString, 50);
        masterSource.SetDataSet(&master);
        for (TADOTable *detail : {&d1, &d2}) {
            detail->SetIndexFieldNames("Код");
            detail->SetMasterFields("Код");
            detail->SetMasterSource(&masterSource);
        }
        master.SetSharedKeyTables({"M", "D1", "D2"});
        master.Open();
        d1.Open();
        d2.Open();
    }
};

// A new master row with both detail rows typed in, as the goods editor and the employee
// editor start them, posted through the master.
void PostNewGroup(TADOTable &master, TADOTable &d1, TADOTable &d2, const QString &name)
{
    master.Append();
    d1.Append();
    d2.Append();
    master.FieldByName("Имя")->SetAsString(name);
    d1.FieldByName("Тип")->SetAsString(name + " тип");
    d2.FieldByName("Марка")->SetAsString(name + " марка");
    master.Post();
}

// Master rows without both their detail rows, and detail rows without their master row.
QString HalfWrittenGroups(Fixture &f)
{
    return f.Scalar(R"(SELECT (SELECT COUNT(*) FROM "M" WHERE "Код" > 3 AND ("Код" NOT IN (SELECT "Код" FROM "D1")
                               OR "Код" NOT IN (SELECT "Код" FROM "D2"))) || ' ' ||
                       (SELECT COUNT(*) FROM "D1" WHERE "Код" > 3 AND "Код" NOT IN (SELECT "Код" FROM "M")) || ' ' ||
                       (SELECT COUNT(*) FROM "D2" WHERE "Код" > 3 AND "Код" NOT IN (SELECT "Код" FROM "M")))")
        .toString();
}

void MakeKeysWide(Fixture &f)
{
    if (f.database.isSqlite())
        return;
    for (const char *table : {"M", "D1", "D2"}) {
        f.Exec(QStringLiteral(R"(ALTER TABLE "%1" ALTER COLUMN "Код" TYPE bigint)").arg(table));
        f.Exec(QStringLiteral(R"(ALTER SEQUENCE "%1_Код_seq" AS bigint)").arg(table));
    }
    f.Exec(R"(ALTER TABLE "Log" ALTER COLUMN "K" TYPE bigint)");
}

} // namespace

class TestUnitsOfWork : public QObject
{
    Q_OBJECT
private slots:
    // One till deletes the goods with the greatest key and adds goods; the other till's stale
    // copy of the deleted row (or of its own detail row) is saved: a conflict, and the new row
    // keeps what was written to it.
    void deletedGreatestKeyIsNotGivenAgain_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("detail");
        for (const QString &backend : Backends::ForRows()) {
            QTest::addRow("%s, the row itself", qPrintable(backend)) << backend << false;
            QTest::addRow("%s, its own detail row", qPrintable(backend)) << backend << true;
        }
    }
    void deletedGreatestKeyIsNotGivenAgain()
    {
        QFETCH(QString, backend);
        QFETCH(bool, detail);
        Fixture f(backend);
        f.master.SetSharedKeyTables({"M", "D1", "D2"});
        f.master.Last();   // "Утюг", key 3, with its D2 row "Филипс"
        QCOMPARE(f.master.FieldByName("Код")->AsLargeInt(), 3);
        TADOTable &stale = detail ? f.d2 : f.master;
        stale.Edit();
        stale.FieldByName(detail ? "Марка" : "Имя")->SetAsString("Старая правка");

        SecondTill other(f.connectionString);
        other.master.Last();
        other.master.Delete();
        PostNewGroup(other.master, other.d1, other.d2, "Чайник");
        const qint64 key = other.master.FieldByName("Код")->AsLargeInt();
        QVERIFY2(key > 3, qPrintable(QString::number(key)));

        QCOMPARE(ErrorOf([&] { stale.Post(); }), RowChanged);
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M" WHERE "Код" = 3)").toInt(), 0);
        QCOMPARE(f.Scalar(QStringLiteral(R"(SELECT "Имя" FROM "M" WHERE "Код" = %1)").arg(key)).toString(), QString("Чайник"));
        QCOMPARE(f.Scalar(QStringLiteral(R"(SELECT "Марка" FROM "D2" WHERE "Код" = %1)").arg(key)).toString(),
                 QString("Чайник марка"));
        // The next key is past it, from either till.
        stale.Cancel();
        PostNewGroup(f.master, f.d1, f.d2, "Утюг");
        QVERIFY(f.master.FieldByName("Код")->AsLargeInt() > key);
    }

    // The greatest key held is past 32 or 53 bits: the new key and the rows that carry it keep
    // every bit.
    void keysPast32And53Bits_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<qint64>("greatest");
        for (const QString &backend : Backends::ForRows()) {
            QTest::addRow("%s, 3000000009", qPrintable(backend)) << backend << qint64(3000000009LL);
            QTest::addRow("%s, 2^53+1", qPrintable(backend)) << backend << (qint64(1) << 53) + 1;
        }
    }
    void keysPast32And53Bits()
    {
        QFETCH(QString, backend);
        QFETCH(qint64, greatest);
        Fixture f(backend);
        MakeKeysWide(f);
        f.Exec(QStringLiteral(R"(INSERT INTO "D1"("Код","Тип") VALUES (%1,'Большой'))").arg(greatest));
        f.Exec(R"(DELETE FROM "Log")");
        f.master.SetSharedKeyTables({"M", "D1", "D2"});
        f.master.SetOnNewRowCompanions([&](TDataSet &, const QVariant &key, bool mayBeStored) {
            f.d2.InsertRowWithKey(key, {{"Марка", "Рубин"}}, mayBeStored);
        });
        f.master.Append();
        f.master.FieldByName("Имя")->SetAsString("Пылесос");
        QCOMPARE(ErrorOf([&] { f.master.Post(); }), QString());
        QCOMPARE(f.master.FieldByName("Код")->AsLargeInt(), greatest + 1);
        QCOMPARE(f.Log(), QStringLiteral("M:%1 D2:%1").arg(greatest + 1));
        f.master.Append();
        f.master.FieldByName("Имя")->SetAsString("Утюг");
        f.master.Post();
        QCOMPARE(f.master.FieldByName("Код")->AsLargeInt(), greatest + 2);
    }

    // A new row and its details' new rows are stored whole or not at all: a detail row whose key
    // is taken is refused with a message, nothing is stored and every row stays pending as typed;
    // with the key from the shared generator, which no table holds, the group is stored, and on
    // PostgreSQL by one transaction.
    void newRowWithItsDetailsIsOneUnit_data() { Backends::AddRows(); }
    void newRowWithItsDetailsIsOneUnit()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        // The master's own generator gives 4 (SQLite) or 11 (PostgreSQL), which D2 holds.
        f.Exec(R"(INSERT INTO "D2"("Код","Марка") VALUES (4,'Чужая'),(11,'Чужая'))");
        f.Exec(R"(DELETE FROM "Log")");
        if (!f.database.isSqlite())   // the transaction of each insert, the outermost one
            f.Exec(R"(ALTER TABLE "Log" ADD COLUMN "X" bigint DEFAULT txid_current())");
        f.master.Append();
        f.d1.Append();
        f.d2.Append();
        f.master.FieldByName("Имя")->SetAsString("Чайник");
        f.d1.FieldByName("Тип")->SetAsString("Кухня");
        f.d2.FieldByName("Марка")->SetAsString("Витязь");
        const QString error = ErrorOf([&] { f.master.Post(); });
        QVERIFY2(error.contains(QLatin1String("The new rows were not stored: a row of D2 already holds the key")), qPrintable(error));
        QCOMPARE(f.Log(), QString());
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt(), 3);
        for (TADOTable *table : {&f.master, &f.d1, &f.d2})
            QCOMPARE(table->State(), TDataSetState::dsInsert);
        QCOMPARE(f.d2.FieldByName("Марка")->AsString(), QString("Витязь"));

        f.master.SetSharedKeyTables({"M", "D1", "D2"});
        QCOMPARE(ErrorOf([&] { f.master.Post(); }), QString());
        const qint64 key = f.master.FieldByName("Код")->AsLargeInt();
        QCOMPARE(key, 12);
        QCOMPARE(f.Log(), QString("M:12 D1:12 D2:12"));
        for (TADOTable *table : {&f.master, &f.d1, &f.d2}) {
            QCOMPARE(table->State(), TDataSetState::dsBrowse);
            QCOMPARE(table->FieldByName("Код")->AsLargeInt(), key);
        }
        if (!f.database.isSqlite()) {
            QCOMPARE(f.Scalar(R"(SELECT COUNT(DISTINCT "X") FROM "Log")").toInt(), 1);
        }
    }

    // A writer killed in the middle of its saves, again and again: every group it wrote is whole.
    void killedWriterLeavesNoHalfGroup_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("journal");
        if (QStringList rows = Backends::ForRows({"sqlite", "pg"}); !rows.isEmpty()) {
            for (const QString &backend : rows)
                QTest::addRow("%s", qPrintable(backend)) << backend << QString();
            if (rows.contains("sqlite"))
                QTest::addRow("sqlite, WAL") << QString("sqlite") << QString("WAL");
        }
    }
    void killedWriterLeavesNoHalfGroup()
    {
        QFETCH(QString, backend);
        QFETCH(QString, journal);
        Fixture f(backend);
        if (!journal.isEmpty())
            f.Exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journal));
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(WriterVariable, f.connectionString);
            writer.setProcessEnvironment(environment);
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(QCoreApplication::applicationFilePath(), {"writeGroupsUntilKilled"});
            QVERIFY(writer.waitForStarted());
            const int before = f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt();
            QElapsedTimer waited;
            waited.start();
            while (f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt() < before + 3 && waited.elapsed() < 20000)
                QThread::msleep(5);
            QThread::msleep(QRandomGenerator::global()->bounded(1, 40));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            QVERIFY2(waited.elapsed() < 20000, "the writer wrote nothing");
            QCOMPARE(HalfWrittenGroups(f), QString("0 0 0"));
        }
    }
    // Run by the test above as a process of its own.
    void writeGroupsUntilKilled()
    {
        const QString connectionString = qEnvironmentVariable(WriterVariable);
        if (connectionString.isEmpty())
            QSKIP("run by killedWriterLeavesNoHalfGroup");
        SecondTill till(connectionString);
        for (int n = 0;; ++n)
            PostNewGroup(till.master, till.d1, till.d2, QStringLiteral("Товар %1").arg(n));
    }

    // The reply to the unit's COMMIT or to its first INSERT is lost: saved again, the unit looks
    // its rows up, takes what is stored exactly as typed and writes what is missing, once.
    void repeatedAfterLostReply_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("lost");
        QTest::addColumn<bool>("changedSince");
        for (const QString &backend : Backends::ForRows({"pg", "odbc-pg"})) {
            QTest::addRow("%s, COMMIT", qPrintable(backend)) << backend << QByteArray("COMMIT") << false;
            QTest::addRow("%s, COMMIT, a detail changed since", qPrintable(backend)) << backend << QByteArray("COMMIT") << true;
            QTest::addRow("%s, INSERT", qPrintable(backend)) << backend << QByteArray("INSERT 0 1") << false;
        }
    }
    void repeatedAfterLostReply()
    {
        QFETCH(QString, backend);
        QFETCH(QByteArray, lost);
        QFETCH(bool, changedSince);
        Fixture f(backend);
        PgReplyCutter cutter(QFile::encodeName(TestPg::socketPath()));
        const QString throughCutter = cutter.connectionString(f.database.pg()->databaseName(), backend);
        f.connection.Close();
        f.connection.SetConnectionString(throughCutter);
        f.master.SetSharedKeyTables({"M", "D1", "D2"});
        f.master.SetOnNewRowCompanions([&](TDataSet &, const QVariant &key, bool mayBeStored) {
            f.d2.InsertRowWithKey(key, {{"Марка", "Рубин"}}, mayBeStored);
        });

        f.master.Append();
        f.d1.Append();
        f.master.FieldByName("Имя")->SetAsString("Пылесос");
        f.d1.FieldByName("Тип")->SetAsString("Уборка");
        cutter.cutReplyTo(lost);
        const QString error = ErrorOf([&] { f.master.Post(); });
        QVERIFY2(cutter.cut(), qPrintable(error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(f.master.State(), TDataSetState::dsInsert);
        QCOMPARE(f.d1.State(), TDataSetState::dsInsert);
        if (changedSince)
            f.d1.FieldByName("Тип")->SetAsString("Чистота");
        QCOMPARE(ErrorOf([&] { f.master.Post(); }), QString());
        const qint64 key = f.master.FieldByName("Код")->AsLargeInt();
        QCOMPARE(f.Log(), QStringLiteral("M:%1 D2:%1 D1:%1").arg(key));
        QCOMPARE(f.Scalar(QStringLiteral(R"(SELECT "Тип" FROM "D1" WHERE "Код" = %1)").arg(key)).toString(),
                 changedSince ? QString("Чистота") : QString("Уборка"));
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), changedSince ? QString("Чистота") : QString("Уборка"));
        QCOMPARE(f.d1.State(), TDataSetState::dsBrowse);
    }
};

QTEST_GUILESS_MAIN(TestUnitsOfWork)
#include "tst_unitsofwork.moc"
