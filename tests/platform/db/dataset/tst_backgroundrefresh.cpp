// A refresh read off the event loop: the rows are shown once read, with what another user
// changed, while the current row, the state, a row being edited or typed in meanwhile and what
// this program wrote meanwhile stay as they are; a search meanwhile finds the rows shown, and
// the lookup order is kept; a failed read is reported as a refresh reports it.
#include "MasterDetailFixture.h"
#include "support/Backends.h"
#include "support/UserInput.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TADOQuery.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/dataset/TDataModule.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TLookupCursor.h"
#include "platform/db/connection/TTransaction.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

namespace {

// The backends that read off the event loop (on ODBC a refresh reads on the connection).
const QStringList Rereading{"sqlite", "pg"};

QString Name(const TDataSet &dataSet, int row)
{
    return dataSet.RowValue(row, dataSet.FindField("Имя")).toString();
}

QStringList Names(const TDataSet &dataSet)
{
    QStringList names;
    for (int row = 0; row < dataSet.RecordCount(); ++row)
        names << Name(dataSet, row);
    return names;
}

// Every row of the dataset, "key name price", without the row being typed in, sorted.
QStringList Rows(TDataSet &dataSet)
{
    QStringList rows;
    for (int row = 0; row < dataSet.RecordCount(); ++row) {
        if (dataSet.State() == TDataSetState::dsInsert && row == dataSet.RecNo() - 1)
            continue;
        QStringList values;
        for (const char *field : {"Код", "Имя", "Цена"})
            values << dataSet.RowValue(row, dataSet.FieldByName(field)).toString();
        rows << values.join(' ');
    }
    rows.sort();   // rows of a whole table come in the server's order
    return rows;
}

// Rows 4..last of "M" ("Товар k", price k), read into the master (and its details).
void AddGoods(MasterDetailFixture &f, int last)
{
    f.Exec(QStringLiteral(R"(WITH RECURSIVE n(k) AS (SELECT 4 UNION ALL SELECT k + 1 FROM n WHERE k < %1)
                             INSERT INTO "M"("Код", "Имя", "Цена") SELECT k, 'Товар ' || k, k FROM n)")
               .arg(last));
    if (!f.database.isSqlite())   // new rows take keys above them
        f.Exec(QStringLiteral(R"(SELECT setval(pg_get_serial_sequence('"M"', 'Код'), %1))").arg(last + 20000));
    f.master.Refresh();
}

// The rows of "M" as a dataset on a connection of its own reads them now.
QStringList RowsReadNow(const QString &connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    TADOTable table;
    table.SetConnection(&connection);
    table.SetTableName("M");
    table.Open();
    return Rows(table);
}

// The keys a dataset holds (a detail's beyond its master's row too), from `from` up.
std::set<qint64> KeysFrom(const TDataSet &dataSet, qint64 from)
{
    std::set<qint64> keys;
    const int column = dataSet.FindField("Код")->StoreColumn();
    for (TRowStore::Record record : dataSet.AllRecords()) {
        const qint64 key = dataSet.Store().IntegerValue(record, column);
        if (key >= from)
            keys.insert(key);
    }
    return keys;
}

// Another program that keeps storing goods with their type, each pair in one transaction.
class PairWriter
{
public:
    static constexpr qint64 FirstKey = 100000;
    explicit PairWriter(const QString &connectionString)
        : m_thread([this, connectionString] { Write(connectionString); })
    {
    }
    ~PairWriter()
    {
        m_stop = true;
        m_thread.join();
    }
    int Pairs() const { return m_pairs; }
    QString Failure() const { return m_failure; }

private:
    void Write(const QString &connectionString)
    {
        try {
            TADOConnection connection;
            connection.SetConnectionString(connectionString);
            connection.Open();
            for (qint64 key = FirstKey; !m_stop; ++key) {
                TTransaction unit(connection);
                connection.Execute(R"(INSERT INTO "M"("Код", "Имя", "Цена") VALUES (?, 'Пара', 1))", {key});
                connection.Execute(R"(INSERT INTO "D1"("Код", "Тип") VALUES (?, 'Пара'))", {key});
                unit.Commit();
                ++m_pairs;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));   // lets a reader's lock in
            }
        } catch (const std::exception &error) {
            m_failure = QString::fromUtf8(error.what());
        }
    }

    std::atomic<bool> m_stop = false;
    std::atomic<int> m_pairs = 0;
    QString m_failure;
    std::thread m_thread;
};

} // namespace

class TstBackgroundRefresh : public QObject
{
    Q_OBJECT
private slots:
    void keepsRowStateAndPendingRow_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("inserting");
        for (const QString &backend : Backends::ForRows(Rereading)) {
            QTest::addRow("%s, editing", qPrintable(backend)) << backend << false;
            QTest::addRow("%s, typing a new row", qPrintable(backend)) << backend << true;
        }
    }
    void keepsRowStateAndPendingRow()
    {
        QFETCH(QString, backend);
        QFETCH(bool, inserting);
        MasterDetailFixture f(backend);
        f.master.Next();
        TBackgroundTasks::Hold(true);
        auto release = qScopeGuard([] { TBackgroundTasks::Hold(false); });
        f.master.BeginRefresh();
        QVERIFY(f.master.Refreshing());
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Телевизор 2' WHERE "Код" = 1)");
        f.Exec(R"(INSERT INTO "M"("Код", "Имя", "Цена") VALUES (4, 'Чайник', 50))");
        if (inserting) {
            f.master.Insert();
            f.master.FieldByName("Имя")->SetAsString("Пылесос");
        } else {
            f.master.Edit();
            f.master.FieldByName("Цена")->SetAsInteger(250);
        }
        release.dismiss();
        TBackgroundTasks::Hold(false);
        QVERIFY(User::WaitForBackgroundWork());
        QVERIFY(!f.master.Refreshing());

        QCOMPARE(f.master.State(), inserting ? TDataSetState::dsInsert : TDataSetState::dsEdit);
        QVERIFY(f.master.Modified());
        QCOMPARE(f.master.RecNo(), 2);
        QCOMPARE(Name(f.master, 0), QString("Телевизор 2"));
        if (inserting) {
            QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Пылесос"));
            QCOMPARE(Names(f.master), QStringList({"Телевизор 2", "Пылесос", "Холодильник", "Утюг", "Чайник"}));
        } else {
            QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 250);
            QCOMPARE(Names(f.master), QStringList({"Телевизор 2", "Холодильник", "Утюг", "Чайник"}));
        }
        f.master.Post();
        QCOMPARE(f.master.State(), TDataSetState::dsBrowse);
        if (inserting)
            QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M" WHERE "Имя" = 'Пылесос')").toInt(), 1);
        else
            QCOMPARE(f.Scalar(R"(SELECT "Цена" FROM "M" WHERE "Код" = 2)").toInt(), 250);
    }

    // While many rows are read, another dataset on them posts, deletes and starts a new row:
    // once shown, every dataset on the rows holds what reading them here and now holds, the
    // current rows stay, and the new row waits where it is typed, to be posted then.
    void sameAsReadingNowWhileAnotherDatasetWrites_data() { Backends::AddRows(Rereading); }
    void sameAsReadingNowWhileAnotherDatasetWrites()
    {
        QFETCH(QString, backend);
        MasterDetailFixture f(backend);
        AddGoods(f, 10000);
        TADOQuery query;
        query.SetConnection(&f.connection);
        query.SetSQL(R"(select * from "M")");
        query.Open();
        QCOMPARE(&query.Store(), &f.master.Store());
        f.master.SetRecNo(6);
        f.master.Delete();   // the rows are no longer records 0, 1, 2...
        QVERIFY(f.master.Locate("Код", 5000));
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Холод' WHERE "Код" = 2)");
        f.Exec(R"(INSERT INTO "M"("Код", "Имя", "Цена") VALUES (20000, 'Чайник', 50))");
        f.Exec(R"(DELETE FROM "M" WHERE "Код" = 9000)");
        TBackgroundTasks::Hold(true);
        auto release = qScopeGuard([] { TBackgroundTasks::Hold(false); });
        f.master.BeginRefresh();
        QVERIFY(query.Locate("Код", 7000));
        query.Edit();
        query.FieldByName("Цена")->SetAsInteger(1);
        query.Post();
        QVERIFY(query.Locate("Код", 8000));
        query.Delete();
        query.Append();
        query.FieldByName("Имя")->SetAsString("Пылесос");
        release.dismiss();
        TBackgroundTasks::Hold(false);
        QVERIFY(User::WaitForBackgroundWork());

        const QStringList expected = RowsReadNow(f.connectionString);
        QCOMPARE(expected.size(), 10000 - 3 + 1);   // three deleted, one added
        QCOMPARE(Rows(f.master), expected);
        QCOMPARE(Rows(query), expected);
        QCOMPARE(f.master.FieldByName("Код")->AsInteger(), 5000);
        QCOMPARE(query.State(), TDataSetState::dsInsert);
        QCOMPARE(query.FieldByName("Имя")->AsString(), QString("Пылесос"));
        query.Post();
        QCOMPARE(f.master.RecordCount(), expected.size() + 1);
        QCOMPARE(Name(f.master, f.master.RecordCount() - 1), QString("Пылесос"));
    }

    // Every row changed by another user: the rows read are taken whole by the master, its
    // details and another dataset on the master's rows, each on the row it was on.
    void manyChangesAreTakenWhole_data() { Backends::AddRows(Rereading); }
    void manyChangesAreTakenWhole()
    {
        QFETCH(QString, backend);
        MasterDetailFixture f(backend);
        f.Exec(R"(WITH RECURSIVE n(k) AS (SELECT 4 UNION ALL SELECT k + 2 FROM n WHERE k < 5000)
                  INSERT INTO "D1"("Код", "Тип") SELECT k, 'Тип ' || k FROM n)");
        AddGoods(f, 5000);
        TADOQuery query;
        query.SetConnection(&f.connection);
        query.SetSQL(R"(select * from "M")");
        query.Open();
        QVERIFY(f.master.Locate("Код", 3000));
        QVERIFY(query.Locate("Код", 4001));
        f.Exec(R"(UPDATE "M" SET "Цена" = "Цена" + 1)");
        f.Exec(R"(UPDATE "D1" SET "Тип" = "Тип" || '!')");
        f.Exec(R"(DELETE FROM "M" WHERE "Код" = 10)");
        f.Exec(R"(INSERT INTO "M"("Код", "Имя", "Цена") VALUES (6000, 'Чайник', 50))");
        f.master.BeginRefresh();
        QVERIFY(User::WaitForBackgroundWork());

        const QStringList expected = RowsReadNow(f.connectionString);
        QCOMPARE(expected.size(), 5000);
        QCOMPARE(Rows(f.master), expected);
        QCOMPARE(Rows(query), expected);
        QCOMPARE(&query.Store(), &f.master.Store());
        QCOMPARE(f.master.FieldByName("Код")->AsInteger(), 3000);
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 3001);
        QCOMPARE(f.d1.RecordCount(), 1);
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), QString("Тип 3000!"));
        QCOMPARE(query.FieldByName("Код")->AsInteger(), 4001);
        f.master.Next();
        QCOMPARE(f.master.FieldByName("Код")->AsInteger(), 3001);
        QCOMPARE(f.d1.RecordCount(), 0);
        QVERIFY(f.master.Locate("Код", 6000));
        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsInteger(7);
        f.master.Post();
        QCOMPARE(query.Locate("Код", 6000), true);
        QCOMPARE(query.FieldByName("Цена")->AsInteger(), 7);
    }

    void othersChangesShowInEveryDatasetOnTheRows_data() { Backends::AddRows(); }
    void othersChangesShowInEveryDatasetOnTheRows()
    {
        QFETCH(QString, backend);
        MasterDetailFixture f(backend);
        TADOQuery query;
        query.SetConnection(&f.connection);
        query.SetSQL(R"(select * from "M")");
        query.Open();
        QCOMPARE(&query.Store(), &f.master.Store());
        f.master.Next();
        query.Last();
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Холод' WHERE "Код" = 2)");
        f.Exec(R"(INSERT INTO "M"("Код", "Имя", "Цена") VALUES (4, 'Чайник', 50))");
        f.Exec(R"(DELETE FROM "M" WHERE "Код" = 1)");
        f.master.BeginRefresh();
        QVERIFY(User::WaitForBackgroundWork());

        // On ODBC, read here and now in the server's order.
        for (TDataSet *dataSet : {static_cast<TDataSet *>(&f.master), static_cast<TDataSet *>(&query)}) {
            QStringList names = Names(*dataSet);
            names.sort();
            QCOMPARE(names, QStringList({"Утюг", "Холод", "Чайник"}));
        }
        QCOMPARE(f.master.FieldByName("Код")->AsInteger(), 2);   // the same rows current
        QCOMPARE(query.FieldByName("Код")->AsInteger(), 3);
        QCOMPARE(&query.Store(), &f.master.Store());
    }

    // The read is done before this program writes, and shown after: the write stays.
    void ownWriteMeanwhileIsKept_data() { Backends::AddRows(Rereading); }
    void ownWriteMeanwhileIsKept()
    {
        QFETCH(QString, backend);
        MasterDetailFixture f(backend);
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Холод' WHERE "Код" = 2)");
        f.master.BeginRefresh();
        TBackgroundTasks::WaitForAll();   // read, not yet shown
        f.master.Last();
        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsInteger(333);
        f.master.Post();
        f.master.Append();
        f.master.FieldByName("Имя")->SetAsString("Чайник");
        f.master.Post();
        QVERIFY(User::WaitForBackgroundWork());
        QCOMPARE(Names(f.master), QStringList({"Телевизор", "Холод", "Утюг", "Чайник"}));
        QCOMPARE(f.master.RowValue(2, f.master.FieldByName("Цена")).toInt(), 333);
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Чайник"));
    }

    // A search while the rows are read finds the rows shown; once they are shown it finds
    // the new ones, with the lookup order kept instead of made again.
    void searchDuringTheReadAndAfter_data() { Backends::AddRows(Rereading); }
    void searchDuringTheReadAndAfter()
    {
        QFETCH(QString, backend);
        MasterDetailFixture f(backend);
        TLookupCursor cursor(f.master);
        cursor.SetIndexFieldNames("Имя");
        TBackgroundTasks::WaitForAll();
        QVERIFY(cursor.Ready());
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Блендер' WHERE "Код" = 3)");
        f.master.BeginRefresh();
        TBackgroundTasks::WaitForAll();
        QVERIFY(cursor.Find(TCriterion("Имя LIKE 'ут*'")));
        QCOMPARE(f.master.Store().TextBytes(cursor.CurrentRecord(), f.master.FieldByName("Имя")->StoreColumn()),
                 std::string_view("Утюг"));

        TBackgroundTasks::Hold(true);   // an order made again would wait
        auto release = qScopeGuard([] { TBackgroundTasks::Hold(false); });
        QCoreApplication::processEvents();
        QVERIFY(!f.master.Refreshing());
        QVERIFY(cursor.Ready());
        cursor.ClearFilter();
        QVERIFY(!cursor.Find(TCriterion("Имя LIKE 'ут*'")));
        cursor.ClearFilter();
        QVERIFY(cursor.Find(TCriterion("Имя LIKE 'бл*'")));
        f.master.GotoRecord(cursor.CurrentRecord());
        QCOMPARE(f.master.FieldByName("Код")->AsInteger(), 3);
    }

    // While another program stores goods with their type, one pair at a time, a refresh of
    // the goods shows each pair whole or not at all, in the background and here and now.
    void masterAndDetailsShowOneState_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("wal");
        QTest::addColumn<bool>("background");
        for (const QString &backend : Backends::ForRows(Rereading)) {
            for (bool wal : {false, true}) {
                if (wal && backend != "sqlite")
                    continue;
                const char *journal = wal ? ", WAL" : "";
                QTest::addRow("%s%s, in the background", qPrintable(backend), journal) << backend << wal << true;
                QTest::addRow("%s%s, here and now", qPrintable(backend), journal) << backend << wal << false;
            }
        }
    }
    void masterAndDetailsShowOneState()
    {
        QFETCH(QString, backend);
        QFETCH(bool, wal);
        QFETCH(bool, background);
        MasterDetailFixture f(backend);
        if (wal)
            f.Exec("PRAGMA journal_mode=WAL");
        f.Exec(R"(WITH RECURSIVE n(k) AS (SELECT 4 UNION ALL SELECT k + 1 FROM n WHERE k < 30000)
                  INSERT INTO "D1"("Код", "Тип") SELECT k, 'Тип ' || k FROM n)");
        AddGoods(f, 30000);
        const PairWriter writer(f.connectionString);
        for (int refresh = 0; refresh < 12; ++refresh) {
            if (background) {
                f.master.BeginRefresh();
                QVERIFY(User::WaitForBackgroundWork());
            } else {
                f.master.Refresh();
            }
            QCOMPARE(KeysFrom(f.d1, PairWriter::FirstKey), KeysFrom(f.master, PairWriter::FirstKey));
        }
        QVERIFY2(writer.Failure().isEmpty(), qPrintable(writer.Failure()));
        QVERIFY(writer.Pairs() > 0);
    }

    void failedReadIsReportedAsRefreshReportsIt_data() { Backends::AddRows(Rereading); }
    void failedReadIsReportedAsRefreshReportsIt()
    {
        QFETCH(QString, backend);
        MasterDetailFixture f(backend);
        QStringList reported;
        TDataModule::SetErrorSink([&](const QString &text) { reported << text; });
        auto sink = qScopeGuard([] { TDataModule::SetErrorSink({}); });
        f.master.Next();
        f.Exec(R"(ALTER TABLE "M" RENAME TO "Gone")");
        QString refused;
        try {
            f.master.Refresh();
        } catch (const EDatabaseError &error) {
            refused = QString::fromUtf8(error.what());
        }
        QVERIFY(!refused.isEmpty());

        f.master.BeginRefresh();
        QVERIFY(User::WaitForBackgroundWork());
        QCOMPARE(reported, QStringList{refused});
        QCOMPARE(Names(f.master), QStringList({"Телевизор", "Холодильник", "Утюг"}));
        QCOMPARE(f.master.RecNo(), 2);
        QCOMPARE(f.master.State(), TDataSetState::dsBrowse);
    }
};

QTEST_MAIN(TstBackgroundRefresh)
#include "tst_backgroundrefresh.moc"
