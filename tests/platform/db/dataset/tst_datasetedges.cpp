// Unusual sequences on a dataset: failures half-way through an operation, re-reads, and the
// order in which a new master row and the detail rows waiting for it are written.
#include "MasterDetailFixture.h"
#include "support/Backends.h"
#include "support/ErrorOf.h"
#include "platform/db/core/DbMessages.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOQuery.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TDataLink.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Fixture = MasterDetailFixture;

// Shows one field of the current row, finding the field again whenever the dataset says its
// fields may have changed, as a bound edit box does.
class FieldShower : public TDataLink
{
public:
    explicit FieldShower(const QString &fieldName) : m_fieldName(fieldName) {}
    QString text;

protected:
    void ActiveChanged() override { FindField(); }
    void LayoutChanged() override { FindField(); }
    void DataSetChanged() override { Show(); }
    void DataSetScrolled(bool) override { Show(); }
    void RecordChanged(TField *) override { Show(); }
    void EditingChanged() override { Show(); }

private:
    void FindField()
    {
        m_field = Active() ? DataSet()->FindField(m_fieldName) : nullptr;
        Show();
    }
    void Show() { text = m_field ? m_field->AsString() : QString(); }

    QString m_fieldName;
    TField *m_field = nullptr;
};

} // namespace

class TstDataSetEdges : public QObject
{
    Q_OBJECT
private slots:
    // However the rows come to be written (the master settles before a move or an append, or a
    // detail is posted on its own, with or without anything typed into the master), the new
    // master row goes first and the detail rows that wait for it follow in the order of their links.
    void newMasterRowThenItsDetailsInLinkOrder_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("typeIntoMaster");
        QTest::addColumn<QString>("route");
        for (const QString &backend : Backends::ForRows({"sqlite", "pg"})) {
            for (const char *route : {"master moves", "master appends", "master posts", "first detail posts"})
                QTest::addRow("%s, %s", qPrintable(backend), route) << backend << true << QString(route);
            QTest::addRow("%s, untouched master, master moves", qPrintable(backend)) << backend << false << QString("master moves");
            QTest::addRow("%s, untouched master, first detail posts", qPrintable(backend))
                << backend << false << QString("first detail posts");
        }
    }
    void newMasterRowThenItsDetailsInLinkOrder()
    {
        QFETCH(QString, backend);
        QFETCH(bool, typeIntoMaster);
        QFETCH(QString, route);
        Fixture f(backend);
        f.master.Append();
        f.d1.Append();
        f.d2.Append();
        if (typeIntoMaster)
            f.master.FieldByName("Имя")->SetAsString("Пылесос");
        f.d1.FieldByName("Тип")->SetAsString("Уборка");
        f.d2.FieldByName("Марка")->SetAsString("Вихрь");
        if (route == "master moves") {
            f.master.First();
        } else if (route == "master appends") {
            f.master.Append();
            f.master.Cancel();
        } else if (route == "master posts") {
            f.master.Post();
        } else {
            f.d1.Post();
        }
        for (TDataSet *dataSet : {static_cast<TDataSet *>(&f.master), static_cast<TDataSet *>(&f.d1), static_cast<TDataSet *>(&f.d2)})
            QCOMPARE(dataSet->State(), TDataSetState::dsBrowse);
        f.master.Last();
        const int key = f.master.FieldByName("Код")->AsInteger();
        QCOMPARE(f.Log(), QString("M:%1 D1:%1 D2:%1").arg(key));
        QCOMPARE(f.d1.FieldByName("Тип")->AsString(), QString("Уборка"));
        QCOMPARE(f.d2.FieldByName("Марка")->AsString(), QString("Вихрь"));
    }

    // A new master row whose detail row the database refuses (its key held already, a check
    // that fails, the row dropped) stores nothing of the unit: the rows stay pending as typed,
    // the connection goes on, and once the cause is gone the same post stores all three.
    void refusedDetailStoresNothingOfTheUnit_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("cause");
        QTest::addColumn<QStringList>("remedy");
        QTest::addColumn<QString>("error");   // a pattern; empty: the server's own text
        const QString keyTaken = QRegularExpression::escape(DbMessages::KeyTaken().arg("D1", "KEY")).replace("KEY", "[0-9]+");
        QTest::addRow("sqlite, detail key held")
            << QString("sqlite")
            << QStringList{R"(CREATE TRIGGER "Held" AFTER INSERT ON "M" BEGIN INSERT INTO "D1"("Код","Тип") VALUES (NEW."Код",'чужой'); END)"}
            << QStringList{R"(DROP TRIGGER "Held")"} << keyTaken;
        QTest::addRow("sqlite, detail fails a check")
            << QString("sqlite")
            << QStringList{R"(CREATE TRIGGER "No" BEFORE INSERT ON "D2" BEGIN SELECT RAISE(ABORT, 'Марка не годится'); END)"}
            << QStringList{R"(DROP TRIGGER "No")"} << QString();
        if (!Backends::ForRows({"pg"}).isEmpty()) {
            QTest::addRow("pg, detail key held")
                << QString("pg")
                << QStringList{R"(CREATE FUNCTION held() RETURNS trigger AS $$ BEGIN
                                    INSERT INTO "D1"("Код","Тип") VALUES (NEW."Код",'чужой'); RETURN NEW; END $$ LANGUAGE plpgsql)",
                               R"(CREATE TRIGGER "Held" AFTER INSERT ON "M" FOR EACH ROW EXECUTE FUNCTION held())"}
                << QStringList{R"(DROP TRIGGER "Held" ON "M")"} << keyTaken;
            QTest::addRow("pg, detail fails a check")
                << QString("pg") << QStringList{R"(ALTER TABLE "D2" ADD CONSTRAINT "No" CHECK ("Марка" <> 'Вихрь'))"}
                << QStringList{R"(ALTER TABLE "D2" DROP CONSTRAINT "No")"} << QString();
            QTest::addRow("pg, detail dropped")
                << QString("pg")
                << QStringList{R"(CREATE FUNCTION dropped() RETURNS trigger AS $$ BEGIN RETURN NULL; END $$ LANGUAGE plpgsql)",
                               R"(CREATE TRIGGER "Dropped" BEFORE INSERT ON "D2" FOR EACH ROW EXECUTE FUNCTION dropped())"}
                << QStringList{R"(DROP TRIGGER "Dropped" ON "D2")"}
                << QRegularExpression::escape("Detail2: " + DbMessages::RowNotAdded());
        }
    }
    void refusedDetailStoresNothingOfTheUnit()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, cause);
        QFETCH(QStringList, remedy);
        QFETCH(QString, error);
        Fixture f(backend);
        for (const QString &sql : cause)
            f.Exec(sql);
        f.master.Append();
        f.d1.Append();
        f.d2.Append();
        f.master.FieldByName("Имя")->SetAsString("Пылесос");
        f.d1.FieldByName("Тип")->SetAsString("Уборка");
        f.d2.FieldByName("Марка")->SetAsString("Вихрь");
        const QString refused = ErrorOf([&] { f.master.Post(); });
        if (error.isEmpty())
            QVERIFY2(!refused.isEmpty(), "the post was taken");
        else
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(error)).match(refused).hasMatch(), qPrintable(refused));
        QCOMPARE(f.Log(), QString());
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt(), 3);
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "D1")").toInt(), 2);
        for (TDataSet *dataSet : {static_cast<TDataSet *>(&f.master), static_cast<TDataSet *>(&f.d1), static_cast<TDataSet *>(&f.d2)})
            QCOMPARE(dataSet->State(), TDataSetState::dsInsert);
        QCOMPARE(f.d2.FieldByName("Марка")->AsString(), QString("Вихрь"));

        for (const QString &sql : remedy)
            f.Exec(sql);
        QCOMPARE(ErrorOf([&] { f.master.Post(); }), QString());
        const int key = f.master.FieldByName("Код")->AsInteger();
        QCOMPARE(f.Log(), QString("M:%1 D1:%1 D2:%1").arg(key));
        QCOMPARE(f.d2.FieldByName("Марка")->AsString(), QString("Вихрь"));
        QCOMPARE(f.Scalar(QStringLiteral(R"(SELECT "Тип" FROM "D1" WHERE "Код" = %1)").arg(key)).toString(), QString("Уборка"));
    }

    // An insert the database answers with no row (a trigger dropped it) is not taken for a
    // posted row without a key: the post fails and the new row keeps what was typed.
    void insertThatAddsNoRowFails_data() { Backends::AddRows({"sqlite", "pg"}); }
    void insertThatAddsNoRowFails()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        if (backend == "sqlite") {
            f.Exec(R"(CREATE TRIGGER "Drop" BEFORE INSERT ON "M" WHEN NEW."Имя" = 'в никуда' BEGIN SELECT RAISE(IGNORE); END)");
        } else {
            f.Exec(R"(CREATE FUNCTION drop_row() RETURNS trigger AS $$ BEGIN
                        IF NEW."Имя" = 'в никуда' THEN RETURN NULL; END IF; RETURN NEW; END $$ LANGUAGE plpgsql)");
            f.Exec(R"(CREATE TRIGGER "Drop" BEFORE INSERT ON "M" FOR EACH ROW EXECUTE FUNCTION drop_row())");
        }
        f.master.Append();
        f.master.FieldByName("Имя")->SetAsString("в никуда");
        QCOMPARE(ErrorOf([&] { f.master.Post(); }), QString("Master: The database did not add the row"));
        QCOMPARE(f.master.State(), TDataSetState::dsInsert);
        QCOMPARE(f.master.RecordCount(), 4);
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("в никуда"));
        f.master.FieldByName("Имя")->SetAsString("Пылесос");
        f.master.Post();
        QVERIFY(f.master.FieldByName("Код")->AsInteger() > 3);
    }

    // A value that is not text, written into a text field, is held as text and checked as typed
    // text is.
    void textFieldsCheckEveryValue()
    {
        Fixture f;
        f.master.Edit();
        TField *name = f.master.FieldByName("Имя");
        QCOMPARE(ErrorOf([&] { name->SetValue(QByteArray(51, 'x')); }), QString("Value for field 'Имя' is longer than 50 characters"));
        name->SetValue(12345);
        QCOMPARE(name->Value(), QVariant(QString("12345")));
        f.master.Post();
        QCOMPARE(name->Value(), QVariant(QString("12345")));
    }

    // Text another program stored that is not UTF-8, or stored as a BLOB: the row can still be
    // corrected and deleted, and the other values still catch another user's change.
    void textNotStoredAsTextCanBeCorrectedAndDeleted()
    {
        Fixture f;
        f.Exec(R"(UPDATE "M" SET "Имя" = CAST(X'C328D0B0' AS TEXT) WHERE "Код" = 1)");   // not UTF-8
        f.Exec(R"(UPDATE "M" SET "Имя" = X'D0A2D0B2' WHERE "Код" = 2)");                 // UTF-8 ("Тв") in a BLOB
        f.Exec(R"(UPDATE "M" SET "Имя" = X'FF00FE' WHERE "Код" = 3)");                   // a BLOB of no text
        f.master.Refresh();
        QVERIFY(f.master.Locate("Код", 1));
        f.master.Edit();
        f.master.FieldByName("Имя")->SetAsString("Телевизор");
        f.master.Post();
        QCOMPARE(f.Scalar(R"(SELECT "Имя" FROM "M" WHERE "Код" = 1)").toString(), QString("Телевизор"));

        QVERIFY(f.master.Locate("Код", 2));
        QCOMPARE(f.master.FieldByName("Имя")->AsString(), QString("Тв"));
        QCOMPARE(ErrorOf([&] { f.master.Delete(); }), QString());
        QVERIFY(f.master.Locate("Код", 3));
        f.Exec(R"(UPDATE "M" SET "Цена" = 777 WHERE "Код" = 3)");   // another user
        QCOMPARE(ErrorOf([&] { f.master.Delete(); }), DbMessages::RowChangedForDelete());
        f.master.Refresh();
        QVERIFY(f.master.Locate("Код", 3));
        QCOMPARE(ErrorOf([&] { f.master.Delete(); }), QString());
        QCOMPARE(f.Scalar(R"(SELECT COUNT(*) FROM "M")").toInt(), 1);
    }

    // Closing the master settles its details first: a changed detail row is posted, not left
    // in editing state over rows it is no longer among.
    void closingTheMasterSettlesItsDetails()
    {
        Fixture f;
        f.d1.Edit();
        f.d1.FieldByName("Тип")->SetAsString("Видео");
        f.master.Close();
        QCOMPARE(f.d1.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.d1.RecordCount(), 0);
        QSqlQuery q = f.connection.Execute(R"(SELECT "Тип" FROM "D1" WHERE "Код" = 1)");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Видео"));
    }

    // A re-read keeps the field objects that controls hold; when the statement's columns
    // changed, the fields are made again and the links are told before they show the rows.
    void refreshKeepsTheFieldsOfAQuery()
    {
        Fixture f;
        TADOQuery query;
        query.setObjectName("Query");
        query.SetConnection(&f.connection);
        query.SetSQL(R"(SELECT * FROM "M")");
        TDataSource source;
        source.SetDataSet(&query);
        FieldShower shower("Имя");
        shower.SetDataSource(&source);
        query.Open();
        TField *name = query.FieldByName("Имя");
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Телик' WHERE "Код" = 1)");
        query.Refresh();
        QCOMPARE(query.FindField("Имя"), name);
        QCOMPARE(shower.text, QString("Телик"));

        f.Exec(R"(ALTER TABLE "M" ADD COLUMN "Модель" nvarchar(50))");
        f.Exec(R"(UPDATE "M" SET "Имя" = 'Телевизор' WHERE "Код" = 1)");
        query.Refresh();
        QCOMPARE(query.FieldCount(), 4);
        QCOMPARE(shower.text, QString("Телевизор"));
    }

    // A re-read that fails after some rows came in leaves the rows that were shown.
    void refreshFailingHalfWayKeepsTheRows()
    {
        Fixture f;
        TADOQuery query;
        query.setObjectName("Query");
        query.SetConnection(&f.connection);
        query.SetSQL(R"(SELECT "Код", "Имя", abs("Цена") AS "Цена" FROM "M")");
        query.Open();
        query.Last();
        f.Exec(R"(UPDATE "M" SET "Цена" = -9223372036854775808 WHERE "Код" = 3)");
        QCOMPARE(ErrorOf([&] { query.Refresh(); }), QString("integer overflow"));
        QCOMPARE(query.RecordCount(), 3);
        QCOMPARE(query.RecNo(), 3);
        QCOMPARE(query.FieldByName("Имя")->AsString(), QString("Утюг"));
        query.First();
        QCOMPARE(query.FieldByName("Имя")->AsString(), QString("Телевизор"));
    }
};

QTEST_GUILESS_MAIN(TstDataSetEdges)
#include "tst_datasetedges.moc"
