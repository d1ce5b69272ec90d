// Datasets of one connection over the same whole table (a table dataset and a query "SELECT *
// FROM" it) hold its rows once, and each keeps its own current row, state and edits; what one
// writes shows in the other at once, and a later write there compares against it.
#include "MasterDetailFixture.h"
#include "support/Backends.h"
#include "platform/db/dataset/TADOQuery.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

namespace {

struct Fixture : MasterDetailFixture
{
    TADOQuery query;

    explicit Fixture(const QString &backend) : MasterDetailFixture(backend)
    {
        query.setObjectName("Query");
        query.SetConnection(&connection);
        query.SetSQL(R"(select * from "M")");
        query.Open();
    }

    QString Name(TDataSet &dataSet) { return dataSet.FieldByName("Имя")->AsString(); }
    QString NameInDatabase(int key)
    {
        return Scalar(QStringLiteral(R"(SELECT "Имя" FROM "M" WHERE "Код" = %1)").arg(key)).toString();
    }
};

} // namespace

class TstSharedRows : public QObject
{
    Q_OBJECT
private slots:
    void ownRowStateAndEdits_data() { Backends::AddRows(); }
    void ownRowStateAndEdits()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        QCOMPARE(&f.query.Store(), &f.master.Store());   // one copy of the rows

        f.master.Last();
        QCOMPARE(f.Name(f.query), QString("Телевизор"));
        f.master.Edit();
        f.master.FieldByName("Имя")->SetAsString("Утюг паровой");
        f.query.Edit();
        f.query.FieldByName("Цена")->SetAsInteger(150);
        QCOMPARE(f.master.State(), TDataSetState::dsEdit);
        QCOMPARE(f.query.State(), TDataSetState::dsEdit);
        QCOMPARE(f.Name(f.master), QString("Утюг паровой"));
        QCOMPARE(f.Name(f.query), QString("Телевизор"));
        f.query.Cancel();
        QCOMPARE(f.query.FieldByName("Цена")->AsInteger(), 100);
        QCOMPARE(f.master.State(), TDataSetState::dsEdit);
        QVERIFY(f.master.Modified());
        QCOMPARE(f.Name(f.master), QString("Утюг паровой"));

        // The post shows in the query at once, which stays on its own row.
        f.master.Post();
        QCOMPARE(f.NameInDatabase(3), QString("Утюг паровой"));
        QCOMPARE(f.query.RowValue(2, f.query.FieldByName("Имя")).toString(), QString("Утюг паровой"));
        QCOMPARE(f.query.RecNo(), 1);

        // A new row typed in the query is its own until posted; then the table has it too.
        f.query.Append();
        f.query.FieldByName("Имя")->SetAsString("Чайник");
        QCOMPARE(f.master.RecordCount(), 3);
        QCOMPARE(f.Name(f.master), QString("Утюг паровой"));
        f.query.Post();
        QCOMPARE(f.master.RecordCount(), 4);
        QCOMPARE(f.master.RecNo(), 3);
        f.master.Last();
        QCOMPARE(f.Name(f.master), QString("Чайник"));

        // A delete in the table leaves the query on its own row.
        f.query.First();
        f.master.Delete();
        QCOMPARE(f.query.RecordCount(), 3);
        QCOMPARE(f.Name(f.query), QString("Телевизор"));
        QCOMPARE(f.master.RecordCount(), 3);
    }

    void writesCompareAgainstEachOther_data() { Backends::AddRows(); }
    void writesCompareAgainstEachOther()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        // Both edit row 1: each changes its own field; neither post is a conflict, both stay.
        f.query.Edit();
        f.query.FieldByName("Цена")->SetAsInteger(120);
        f.master.Edit();
        f.master.FieldByName("Имя")->SetAsString("Телевизор OLED");
        f.master.Post();
        f.query.Post();
        QCOMPARE(f.NameInDatabase(1), QString("Телевизор OLED"));
        QCOMPARE(f.Scalar(R"(SELECT "Цена" FROM "M" WHERE "Код" = 1)").toInt(), 120);
        QCOMPARE(f.Name(f.query), QString("Телевизор OLED"));
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 120);
        // The same field changed through both: the later post wins, no conflict with ourselves.
        f.master.Edit();
        f.master.FieldByName("Имя")->SetAsString("Первое");
        f.query.Edit();
        f.query.FieldByName("Имя")->SetAsString("Второе");
        f.master.Post();
        f.query.Post();
        QCOMPARE(f.NameInDatabase(1), QString("Второе"));
        QCOMPARE(f.Name(f.master), QString("Второе"));
    }

    void refreshOfOneShowsInTheOther_data() { Backends::AddRows(); }
    void refreshOfOneShowsInTheOther()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        f.master.Last();
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Пылесос' WHERE "Код" = 3)");
        f.query.Refresh();
        QCOMPARE(f.Name(f.master), QString("Пылесос"));
        QCOMPARE(f.master.RecNo(), 3);
        QCOMPARE(&f.query.Store(), &f.master.Store());

        // A dataset being edited keeps its rows and its edit through the other's refresh.
        f.master.Edit();
        f.master.FieldByName("Цена")->SetAsInteger(35);
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Телевизор 2' WHERE "Код" = 1)");
        f.query.Refresh();
        QCOMPARE(f.Name(f.query), QString("Телевизор 2"));
        QCOMPARE(f.master.State(), TDataSetState::dsEdit);
        QCOMPARE(f.master.FieldByName("Цена")->AsInteger(), 35);
        f.master.Post();
        QCOMPARE(f.Scalar(R"(SELECT "Цена" FROM "M" WHERE "Код" = 3)").toInt(), 35);
    }
};

QTEST_MAIN(TstSharedRows)
#include "tst_sharedrows.moc"
