// The dataset state machine, settling, master-detail following and writes, on a real SQLite
// file and (where the test server runs) on PostgreSQL through QPSQL.
#include "MasterDetailFixture.h"
#include "support/ErrorOf.h"
#include "platform/db/EDatabaseError.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADOQuery.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "support/TestPg.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Counts the events a data source fans out.
class EventCounter : public TDataLink
{
public:
    int scrolls = 0;
    int changes = 0;
    // Attached to a data source by SetDataSource, after which each event arrives here. Events of
    // other kinds are ignored.
    void DataEvent(TDataEvent event, TField *) override
    {
        if (event == TDataEvent::deDataSetScroll)
            ++scrolls;
        if (event == TDataEvent::deDataSetChange)
            ++changes;
    }
};

using Fixture = MasterDetailFixture;

// Supplies the backend column for the _data slots. SQLite is present in each run; the two
// PostgreSQL rows, one of them over ODBC, are added only when the test server answers, so a
// machine without it still passes.
void AddBackends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    if (TestPg::available()) {
        QTest::newRow("pg") << QStringLiteral("pg");
        QTest::newRow("odbc-pg") << QStringLiteral("odbc-pg");
    }
}
} // namespace

// Each test builds its own Fixture and relies on its starting rows: three in the master, with keys
// 1 to 3, and two in each detail table. Slots without a _data partner run on SQLite alone.
class TstDataSet : public QObject
{
    Q_OBJECT
private slots:
    void navigation_data() { AddBackends(); }
    void navigation()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        QCOMPARE(f.master.RecordCount(), 3);
        QVERIFY(f.master.Bof());
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Телевизор"));
        // A move before the first row leaves the cursor where it is and keeps Bof set; it is not
        // an error.
        f.master.Prior();
        QVERIFY(f.master.Bof());
        f.master.Last();
        // Last sets Eof while still standing on row 3, and Next then has nowhere to go. A loop
        // that runs until Eof must therefore start from First, not from Last.
        QVERIFY(f.master.Eof());
        QCOMPARE(f.master.RecNo(), 3);
        f.master.Next();
        QVERIFY(f.master.Eof());
        QCOMPARE(f.master.RecNo(), 3);
        // From row 3 to row 2 of 3: a move that succeeds clears both flags.
        f.master.MoveBy(-1);
        QVERIFY(!f.master.Bof() && !f.master.Eof());
        QCOMPARE(ErrorOf([&] { f.master.FieldByName("Нет"); }), QString("Master: Field 'Нет' not found"));
    }

    void stateMachine_data() { AddBackends(); }
    void stateMachine()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        // Messages begin with the object name of the dataset. In browse state both Post and an
        // assignment to a field are refused, so Edit, Insert or Append has to come first.
        QCOMPARE(ErrorOf([&] { f.master.Post(); }), QString("Master: Dataset not in edit or insert mode"));
        QCOMPARE(ErrorOf([&] { f.master.FieldByName("Цена")->SetAsString("5"); }),
                 QString("Master: Dataset not in edit or insert mode"));
        f.master.Edit();
        QCOMPARE(f.master.State(), TDataSetState::dsEdit);
        // Edit alone changes the state but not Modified; the first assignment to a field sets it.
        // Later tests depend on this difference, since untouched rows are dropped and touched ones
        // are posted.
        QVERIFY(!f.master.Modified());
        f.master.FieldByName("Цена")->SetAsString("150");
        QVERIFY(f.master.Modified());
        f.master.Cancel();
        QCOMPARE(f.master.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 100);

        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsString("150");
        f.master.Post();
        QVERIFY(!f.master.Modified());
        // Read by a query of its own, so the check sees what is in the table and not the dataset's
        // copy of the row.
        QCOMPARE(f.Scalar(R"(SELECT "Цена" FROM "M" WHERE "Код"=1)").toInt(), 150);

        // The key is read-only; integer text is checked.
        f.master.Edit();
        QVERIFY(!ErrorOf([&] { f.master.FieldByName("Код")->SetAsString("7"); }).isEmpty());
        QCOMPARE(ErrorOf([&] { f.master.FieldByName("Цена")->SetAsString("1-2"); }),
                 QString("'1-2' is not a valid integer value for field 'Цена'"));
        // One more than the largest 32-bit integer, 2147483647. The smallest, -2147483648, is
        // accepted two lines below.
        QCOMPARE(ErrorOf([&] { f.master.FieldByName("Цена")->SetAsString("2147483648"); }),
                 QString("'2147483648' is not a valid integer value for field 'Цена'"));
        f.master.FieldByName("Цена")->SetAsString("-2147483648");
        // Empty text in an integer field means NULL, not zero. It replaces the value set just
        // before, so NULL is what Post writes.
        f.master.FieldByName("Цена")->SetAsString("");
        f.master.Post();
        QVERIFY(f.Scalar(R"(SELECT "Цена" FROM "M" WHERE "Код"=1)").isNull());
    }

    void appendAndInsert_data() { AddBackends(); }
    void appendAndInsert()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        f.master.Next(); // on "Холодильник"
        f.master.Insert();
        // Insert puts the new row in front of the current one: it takes number 2 and "Холодильник"
        // moves to 3. The row counts in RecordCount before it is posted.
        QCOMPARE(f.master.RecNo(), 2);
        QCOMPARE(f.master.RecordCount(), 4);
        f.master.FieldByName("Имя")->SetAsString("Пылесос");
        f.master.Post();
        // The automatic key is known only after Post, which brings it back into the row. The row
        // keeps its place, even though its key is larger than those of the rows after it.
        const int key = f.master.FieldByName("Код")->AsInteger();
        QVERIFY(key > 3);
        QCOMPARE(f.Scalar(QString(R"(SELECT "Имя" FROM "M" WHERE "Код"=%1)").arg(key)).toString(), QString("Пылесос"));
        QCOMPARE(f.master.RecNo(), 2);
        f.master.Next();
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Холодильник"));

        // An untouched new row is dropped by the next move; a touched one is posted.
        f.master.Append();
        // Four posted rows plus the new one at the end. First then drops it because nothing was
        // typed, and the count returns to 4.
        QCOMPARE(f.master.RecNo(), 5);
        f.master.First();
        QCOMPARE(f.master.RecordCount(), 4);
        f.master.Append();
        f.master.FieldByName("Имя")->SetAsString("Чайник");
        f.master.First();
        QCOMPARE(f.master.RecordCount(), 5);
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt(), 5);
    }

    void detailsFollow_data() { AddBackends(); }
    void detailsFollow()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        EventCounter counter;
        // The counter listens to the detail's source, not the master's, so it sees when the detail
        // is read again.
        counter.SetDataSource(&f.d1Source);
        QCOMPARE(f.d1.RecordCount(), 1);
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), QString("Техника"));
        f.master.Next();
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), QString("Кухня"));
        // The two details follow the same master independently: key 2 has a row in D1 but none in
        // D2, and key 3 the reverse.
        QCOMPARE(f.d2.RecordCount(), 0);
        f.master.Next();
        QCOMPARE(f.d1.RecordCount(), 0);
        QCOMPARE(f.d2.FieldByName("Марка")->AsString(), QString("Филипс"));

        // A changed detail row is posted before the master moves.
        f.master.First();
        f.d1.Edit();
        f.d1.FieldByName("Тип")->SetAsString("Видео");
        // Moving the master settles its details first. The edited row must be written while the
        // master is still on key 1, since the detail is then filled with the rows of key 2.
        f.master.Next();
        QCOMPARE(f.Scalar(R"(SELECT "Тип" FROM "D1" WHERE "Код"=1)").toString(), QString("Видео"));
        // An untouched new detail row is dropped.
        f.d2.Append();
        f.master.Next();
        // Still the two rows of the fixture: the row appended to D2 had no input and was not
        // written.
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "D2")").toInt(), 2);

        // A new master row has no key: its details hold no rows.
        f.master.Append();
        QCOMPARE(f.d1.RecordCount(), 0);
        QCOMPARE(f.d2.RecordCount(), 0);
        f.master.Cancel();

        // Posting the master with the same key leaves the details where they were, unread.
        f.master.First();
        // Taken after First, because that move itself makes the detail read again and raises the
        // count. Only the events caused by the edit and the Post are measured.
        const int changesBefore = counter.changes;
        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsString("1");
        f.master.Post();
        QCOMPARE(counter.changes, changesBefore);
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), QString("Видео"));
    }

    void newMasterWithDetails_data() { AddBackends(); }
    void newMasterWithDetails()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        // Master and details may be appended together before any key exists. The detail rows wait
        // in memory, and posting the master writes all three.
        f.master.Append();
        f.d1.Append();
        f.d2.Append();
        f.master.FieldByName("Имя")->SetAsString("Пылесос");
        f.d1.FieldByName("Тип")->SetAsString("Уборка");
        f.d2.FieldByName("Марка")->SetAsString("Вихрь");
        f.master.Post();
        const int key = f.master.FieldByName("Код")->AsInteger();
        // The log shows the order of writing: the master first, since the details need its new
        // key, then each detail with that key. A single arg call replaces each %1 in the pattern.
        QCOMPARE(f.Log(), QString("M:%1 D1:%1 D2:%1").arg(key));
        QCOMPARE(f.d1.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), QString("Уборка"));
        QCOMPARE(f.d2.FieldByName("Марка")->AsString(), QString("Вихрь"));

        // An automatic key handed out later never collides with the explicit one.
        f.d1.Refresh();
        // This query has no master, so its new row takes a key from the database's own counter.
        // The detail row above was stored with a key given explicitly, and the counter must have
        // moved past it.
        TADOQuery other;
        other.SetConnection(&f.connection);
        other.SetSQL(R"(SELECT * FROM "D1")");
        other.Open();
        other.Append();
        other.FieldByName("Тип")->SetAsString("Сам по себе");
        other.Post();
        QVERIFY(other.FieldByName("Код")->AsInteger() > key);
    }

    void detailPostsItsMasterFirst_data() { AddBackends(); }
    void detailPostsItsMasterFirst()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        f.master.Append();
        f.d1.Append();
        f.d1.FieldByName("Тип")->SetAsString("Уборка");
        // Posting the detail first posts its master, which is still a new row here, because the
        // detail has no key until then. The master is written although nothing was typed into it.
        f.d1.Post();
        const int key = f.master.FieldByName("Код")->AsInteger();
        QCOMPARE(f.master.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.Log(), QString("M:%1 D1:%1").arg(key));
        QCOMPARE(f.d1.RecordCount(), 1);

        // Typing into an empty detail of an existing master ties the row to that master.
        f.master.First();
        f.master.Next(); // key 2 has no D2 row
        // There is no row to edit, so Edit starts a new one and the state becomes dsInsert instead
        // of dsEdit.
        f.d2.Edit();
        QCOMPARE(f.d2.State(), TDataSetState::dsInsert);
        f.d2.FieldByName("Марка")->SetAsString("Бирюса");
        // The master's move posts the new detail row, which must carry key 2, the row being left,
        // and not the key of the row moved to.
        f.master.Next();
        QCOMPARE(f.Scalar(R"(SELECT "Марка" FROM "D2" WHERE "Код"=2)").toString(), QString("Бирюса"));
    }

    void cancelNewMasterDropsWaitingDetails()
    {
        Fixture f("sqlite");
        f.master.Append();
        f.d1.Append();
        f.d1.FieldByName("Тип")->SetAsString("Уборка");
        // A waiting detail row can't outlive its master: without the master's row there will be no
        // key for it. Cancel therefore discards it even though it was changed, and D1 keeps its
        // two rows.
        f.master.Cancel();
        QCOMPARE(f.d1.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "D1")").toInt(), 2);
        QCOMPARE(f.master.RecordCount(), 3);
    }

    void refusedWriteKeepsRow_data() { AddBackends(); }
    void refusedWriteKeepsRow()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        f.d1.Edit();
        // An empty QVariant stands for NULL, which the column doesn't allow. The refusal comes
        // from the database during Post, so each backend words it differently and only its form is
        // checked.
        f.d1.FieldByName("Тип")->SetValue(QVariant());
        const QString error = ErrorOf([&] { f.d1.Post(); });
        QVERIFY2(!error.isEmpty(), "NOT NULL must refuse the row");
        QVERIFY(!error.endsWith(QLatin1Char('.')));
        // A refused write leaves the dataset in edit state with the input still in place, so the
        // user can correct the value and post again.
        QCOMPARE(f.d1.State(), TDataSetState::dsEdit);
        QVERIFY(f.d1.Modified());
        f.d1.FieldByName("Тип")->SetAsString("Снова");
        f.d1.Post();
        QCOMPARE(f.Scalar(R"(SELECT "Тип" FROM "D1" WHERE "Код"=1)").toString(), QString("Снова"));
    }

    void lostUpdateIsDetected_data() { AddBackends(); }
    void lostUpdateIsDetected()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        // A connection of its own plays the other user. It is declared before the table that uses
        // it and is thus destroyed after it.
        TADOConnection second;
        second.SetConnectionString(f.connectionString);
        TADOTable theirs;
        theirs.setObjectName("Theirs");
        theirs.SetConnection(&second);
        theirs.SetTableName("M");
        theirs.Open();
        theirs.Edit();
        theirs.FieldByName("Цена")->SetAsString("111");
        theirs.Post();

        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsString("222");
        // The master still holds the price 100 it read when it was opened, but the table now has
        // 111. Post must notice the difference and refuse, rather than overwrite 111 with 222.
        const QString error = ErrorOf([&] { f.master.Post(); });
        QVERIFY(error.contains("changed since it was last read"));
        QCOMPARE(f.master.State(), TDataSetState::dsEdit);
        // The typed 222 stays in the row, and the stored 111 is untouched; giving up the input is
        // left to Cancel.
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 222);
        QCOMPARE(f.Scalar(R"(SELECT "Цена" FROM "M" WHERE "Код"=1)").toInt(), 111);

        // After a refresh the user sees the other change; a deleted row can't be edited either.
        f.master.Cancel();
        f.master.Refresh();
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 111);
        theirs.Delete();
        // Edit succeeds on the copy in memory although the row is already gone from the table. It
        // is Post that finds nothing to update and must report it.
        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsString("333");
        QVERIFY(!ErrorOf([&] { f.master.Post(); }).isEmpty());
    }

    void deleteMovesToNext_data() { AddBackends(); }
    void deleteMovesToNext()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        f.master.Next();
        f.master.Delete();
        QCOMPARE(f.master.RecordCount(), 2);
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Утюг"));
        // The cursor was on the last row, so there is no next one and the row before it becomes
        // current.
        f.master.Delete();
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Телевизор"));
        QVERIFY(!f.master.Bof() && !f.master.Eof()); // no move past either end was tried
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt(), 1);
        f.master.Append();
        f.master.Delete(); // only drops the new row
        QCOMPARE(f.master.RecordCount(), 1);
    }

    void refreshShowsOthersRows()
    {
        Fixture f("sqlite");
        f.master.Next();
        // These statements go past the dataset, which learns of them only through Refresh. One row
        // is added and one deleted, so the count stays at 3.
        f.connection.Execute(R"(INSERT INTO "M"("Имя") VALUES ('Новый'))");
        f.connection.Execute(R"(UPDATE "M" SET "Имя"='Холод' WHERE "Код"=2)");
        f.connection.Execute(R"(DELETE FROM "M" WHERE "Код"=1)");
        f.master.Refresh();
        QCOMPARE(f.master.RecordCount(), 3);
        // The cursor stays with the record of key 2, although a row ahead of it has gone, and
        // shows its new name.
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Холод"));
    }

    void fetchRowLeavesPendingWorkAlone()
    {
        Fixture f("sqlite");
        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsString("999");
        f.connection.Execute(R"(INSERT INTO "M"("Код","Имя") VALUES (20,'Из другого окна'))");
        f.connection.Execute(R"(UPDATE "M" SET "Имя"='Холод' WHERE "Код"=2)");
        // FetchRow brings in a single row by its key while another row is being edited: key 20 is
        // new and is added, key 2 is already loaded and is replaced. A full Refresh is not needed
        // for either.
        f.master.FetchRow(20);
        f.master.FetchRow(2);
        QCOMPARE(f.master.State(), TDataSetState::dsEdit);
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 999);
        QCOMPARE(f.master.RecordCount(), 4);
        // RowValue counts rows from 0, unlike RecNo, which counts from 1. Index 1 is therefore the
        // second row, and index 3 the fetched row at the end. The cursor doesn't move for this
        // reading.
        QCOMPARE(f.master.RowValue(1, f.master.FieldByName("Имя")).toString(), QString("Холод"));
        QCOMPARE(f.master.RowValue(3, f.master.FieldByName("Имя")).toString(), QString("Из другого окна"));
        // The pending edit can still be posted after the fetches. The move to the fetched row then
        // makes the details follow it, and key 20 has none.
        f.master.Post();
        f.master.Last();
        QCOMPARE(f.master.FieldByName("Код")->AsInteger(), 20);
        QCOMPARE(f.d1.RecordCount(), 0);
    }

    void openFailures()
    {
        Fixture f("sqlite");
        TADOTable missing;
        missing.setObjectName("ADOTMissing");
        missing.SetConnection(&f.connection);
        missing.SetTableName("M");
        // Fields added before Open are checked against the real columns when the table is opened,
        // so a wrong name or type is reported there and not at the first access.
        missing.AddField("Нет", TFieldType::ftWideString, 50);
        QCOMPARE(ErrorOf([&] { missing.Open(); }), QString("ADOTMissing: Field 'Нет' not found"));
        // A failed Open leaves the dataset closed, and using it afterwards gives a plain error
        // instead of touching rows that were not loaded.
        QVERIFY(!missing.Active());
        QCOMPARE(ErrorOf([&] { missing.First(); }), QString("ADOTMissing: Cannot perform this operation on a closed dataset"));

        TADOTable mismatch;
        mismatch.setObjectName("ADOTMismatch");
        mismatch.SetConnection(&f.connection);
        mismatch.SetTableName("M");
        // The column holds text, so a field declared as integer is refused rather than converted
        // row by row.
        mismatch.AddField("Имя", TFieldType::ftInteger);
        QCOMPARE(ErrorOf([&] { mismatch.Open(); }),
                 QString("ADOTMismatch: Type mismatch for field 'Имя', expecting: Integer actual: WideString"));
    }

    void queryKeysAreReadOnly()
    {
        Fixture f("sqlite");
        TADOQuery query;
        query.SetConnection(&f.connection);
        query.SetSQL("SELECT * FROM M");
        query.Open();
        QCOMPARE(query.FieldCount(), 3);
        // The query has no table name set, only SQL text, yet its key column is recognised and
        // protected. Other columns stay writable, and a row inserted through the query gets its
        // automatic key back after Post.
        QVERIFY(query.FieldByName("Код")->ReadOnly());
        QVERIFY(!query.FieldByName("Имя")->ReadOnly());
        query.Insert();
        query.FieldByName("Имя")->SetAsString("Из запроса");
        query.Post();
        QVERIFY(query.FieldByName("Код")->AsInteger() > 3);
    }
};

QTEST_GUILESS_MAIN(TstDataSet)
#include "tst_dataset.moc"
