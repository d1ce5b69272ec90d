// The data module opens "Magazin" with its declared fields and links, and never stops on a
// failure: each one is reported on its own and the dataset stays closed.
#include "data/DM.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TApplication.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/PgReplyCutter.h"
#include "support/TestPg.h"

#include <QFile>

#include <QSqlQuery>
#include <QTest>

#include <memory>

// One application and one error recorder serve all the tests, while each test makes its own data
// module through Create and so starts with an empty error list.
class TstDm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TApplication> m_app;
    // Handed to the recorder, so it must outlive it. Members are destroyed in reverse order: the
    // recorder goes first, then this list, then the application.
    QStringList m_errors;
    std::unique_ptr<ErrorRecorder> m_recorder;

    std::unique_ptr<TFDM> Create(const QString &connectionString)
    {
        // The order matters: the list is emptied and the connection string set before the module
        // is built, because it opens its datasets while being constructed. Afterwards m_errors
        // holds what this one opening reported. The caller owns the module; FDM merely points to
        // it.
        m_errors.clear();
        TFDM::SetConnectionString(connectionString);
        auto dm = std::make_unique<TFDM>();
        FDM = dm.get();
        return dm;
    }

    QList<TDataSet *> DataSets(TFDM &dm)
    {
        return {dm.ADOTovary,     dm.ADOType_tovarov, dm.ADOTProizvoditel, dm.ADOTSotrudniki,
                dm.ADOTDoljnosti, dm.ADOTAddress,     dm.ADOTOtdel,        dm.ADOTPostavshiki,
                dm.QueryTovary,   dm.QueryTypeTovarov, dm.QueryProizvoditel};
    }

private slots:
    void initTestCase()
    {
        // Static, so that the name and the array outlast this function, as m_app does, which is
        // given them.
        static char name[] = "tst_dm";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<TApplication>(1, argv);
        m_app->Initialize();
        m_recorder = std::make_unique<ErrorRecorder>(m_errors);
    }

    void opensEverythingWithDeclaredFields()
    {
        DemoMagazin magazin;
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        // Declared after magazin and therefore destroyed before it, so the module is gone before
        // the database it is connected to. The other tests with a DemoMagazin keep the same order.
        auto dm = Create(magazin.connectionString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        for (TDataSet *dataSet : DataSets(*dm))
            QVERIFY2(dataSet->Active(), qPrintable(dataSet->objectName()));
        // Collected in field order, so the comparison checks both which fields are hidden and the
        // order of the rest.
        QStringList shown;
        for (int i = 0; i < dm->ADOTovary->FieldCount(); ++i) {
            if (dm->ADOTovary->Fields(i)->Visible())
                shown << dm->ADOTovary->Fields(i)->FieldName();
        }
        QCOMPARE(shown, QStringList({"Наименование", "Модель", "Цена"}));
        QCOMPARE(dm->ADOTPostavshiki->FieldByName("Id")->Visible(), true);
        QCOMPARE(dm->QueryTovary->FieldCount(), 6);
        QVERIFY(dm->QueryTovary->FieldByName("Код")->ReadOnly());

        // Every detail stands on the rows of its master's current key.
        const int goodsKey = dm->ADOTovary->FieldByName("Код")->AsInteger();
        QCOMPARE(dm->ADOType_tovarov->RecordCount(), 1);
        QCOMPARE(dm->ADOType_tovarov->FieldByName("Код")->AsInteger(), goodsKey);
        // Moves the master off its first row. Details that ignored the link would stand on their
        // own first rows, and could match the first employee by chance.
        dm->ADOTSotrudniki->Last();
        const int staffKey = dm->ADOTSotrudniki->FieldByName("Код")->AsInteger();
        for (TDataSet *detail : {dm->ADOTDoljnosti, dm->ADOTAddress, dm->ADOTOtdel})
            QCOMPARE(detail->FieldByName("Код")->AsInteger(), staffKey);
    }

    // The employee and his three rows are one unit, under a key none of the four tables holds
    // (another program left a position and an address row under the next employee keys).
    void newEmployeeIsSavedWithItsDetails_data() { Backends::AddRows(); }
    void newEmployeeIsSavedWithItsDetails()
    {
        QFETCH(QString, backend);
        // The two rows take key 7 in one detail table and key 8 in another. An employee saved as 7
        // or 8 would collide with one of them, so 9 is the first key free in all four tables.
        DemoMagazin magazin(backend, {R"(INSERT INTO "Doljnosti"("Код","Наименвание") VALUES (7,'Чужая'))",
                                      R"(INSERT INTO "Address"("Код","Адрес") VALUES (8,'Чужой'))"});
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        auto dm = Create(magazin.connectionString());
        // All four rows are begun before any is saved, so the details have no employee key yet and
        // must get it when the employee is posted.
        dm->ADOTSotrudniki->Append();
        dm->ADOTDoljnosti->Append();
        dm->ADOTOtdel->Append();
        dm->ADOTAddress->Append();
        dm->ADOTSotrudniki->FieldByName("ФИО")->SetAsString("Смирнова Анна Петровна");
        dm->ADOTDoljnosti->FieldByName("Наименвание")->SetAsString("Кассир");
        dm->ADOTOtdel->FieldByName("Наименование_отдела")->SetAsString("Касса");
        dm->ADOTAddress->FieldByName("Адрес")->SetAsString("ул. Ленина, 1");
        // The employee comes first because the details need his key. The casts give the list one
        // element type, which a loop over a braced list requires.
        for (TDataSet *dataSet : {static_cast<TDataSet *>(dm->ADOTSotrudniki), static_cast<TDataSet *>(dm->ADOTDoljnosti),
                                  static_cast<TDataSet *>(dm->ADOTOtdel), static_cast<TDataSet *>(dm->ADOTAddress)}) {
            if (dataSet->Modified())
                dataSet->Post();
        }
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        const int key = dm->ADOTSotrudniki->FieldByName("Код")->AsInteger();
        QCOMPARE(key, 9);
        // Key 7 must still hold the other program's row, not one overwritten by the new employee's
        // position.
        QCOMPARE(magazin.Rows(R"(SELECT "Наименвание" FROM "Doljnosti" WHERE "Код" IN (7, 9) ORDER BY "Код")"),
                 QStringList({"Чужая", "Кассир"}));
        // The three tables are joined by key alone, so a row comes back if all three hold the new
        // key; one missing detail makes next() fail.
        QSqlQuery q = dm->ADOConnection1->Execute(
            R"(SELECT d."Наименвание", o."Наименование_отдела", a."Адрес" FROM "Doljnosti" d, "Otdel" o, "Address" a
               WHERE d."Код" = ? AND o."Код" = ? AND a."Код" = ?)", {key, key, key});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Кассир"));
        QCOMPARE(q.value(1).toString(), QString("Касса"));
        QCOMPARE(q.value(2).toString(), QString("ул. Ленина, 1"));
        QCOMPARE(dm->ADOTAddress->FieldByName("Адрес")->AsString(), QString("ул. Ленина, 1"));
    }

    // New goods picked with a type and a manufacturer, whose commit's answer is lost: saved
    // again, the goods and its own type and manufacturer rows are found as typed and stored once.
    void newGoodsSavedOnceAfterALostCommit_data() { Backends::AddRows({"pg", "odbc-pg"}); }
    void newGoodsSavedOnceAfterALostCommit()
    {
        QFETCH(QString, backend);
        DemoMagazin magazin(backend);
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        PgReplyCutter cutter(QFile::encodeName(TestPg::socketPath()));
        // Only the data module goes through the cutter. The magazin object keeps its own way to
        // the database, so it can still look at the stored rows after the cut.
        const QString throughCutter = cutter.connectionString(magazin.pg()->databaseName(), backend);
        auto dm = Create(throughCutter);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        // No type or manufacturer is written to the goods. The rows these two queries stand on are
        // the choice, and Post stores them under the new goods' key.
        dm->QueryTypeTovarov->Last();
        dm->QueryProizvoditel->Last();
        const QString type = dm->QueryTypeTovarov->FieldByName("Тип")->AsString();
        const QString maker = dm->QueryProizvoditel->FieldByName("Производитель")->AsString();
        dm->QueryTovary->Append();
        dm->QueryTovary->FieldByName("Наименование")->SetAsString("Робот-пылесос");
        dm->QueryTovary->FieldByName("Цена")->SetAsInteger(12345);
        // Armed after the module has opened and right before Post, so the commit that loses its
        // answer is the one that saves the goods.
        cutter.cutReplyTo("COMMIT");
        const QString lost = ErrorOf([&] { dm->QueryTovary->Post(); });
        // Both parts are needed: the reply was really cut, and Post reported it. An error alone
        // could have another cause.
        QVERIFY2(cutter.cut() && !lost.isEmpty(), qPrintable(lost));
        QCOMPARE(ErrorOf([&] { dm->QueryTovary->Post(); }), QString());
        const int key = dm->QueryTovary->FieldByName("Код")->AsInteger();
        // If the second Post had inserted the goods again, two keys would come back here and the
        // comparison with one would fail.
        QCOMPARE(magazin.Rows(R"(SELECT "Код" FROM "Tovary" WHERE "Наименование" = 'Робот-пылесос' AND "Цена" = 12345)"),
                 QStringList{QString::number(key)});
        QCOMPARE(magazin.Rows(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = ?)", {key}), QStringList{type});
        QCOMPARE(magazin.Rows(R"(SELECT "Производитель" FROM "Proizvoditel" WHERE "Код" = ?)", {key}), QStringList{maker});
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }

    void unreachableServerReportsEachFailure()
    {
        auto dm = Create("Provider=PostgreSQL;Data Source=127.0.0.1,1;Initial Catalog=Magazin;"
                         "User ID=shop;Password=never-shown-7731");
        // One for the connection and one for each of the eleven datasets: a failed connection does
        // not stop the module from trying the rest.
        QCOMPARE(m_errors.size(), 12);
        for (const QString &error : m_errors) {
            QVERIFY(!error.contains("never-shown-7731"));
            QVERIFY(!error.isEmpty());
        }
        for (TDataSet *dataSet : DataSets(*dm))
            QVERIFY(!dataSet->Active());
        m_errors.clear();
        try {
            // Failures while opening are collected in m_errors, but a call on a closed dataset
            // throws, and the message starts with the dataset's name. QFAIL is reached if nothing
            // was thrown.
            dm->SearchTovary("Т");
            QFAIL("a search on a closed dataset must fail");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), QString("ADOTovary: Cannot perform this operation on a closed dataset"));
        }
    }

    void wrongColumnsFailOneDatasetOnly()
    {
        // The dataset declares a field INN, which the renamed column no longer supplies. Comparing
        // the whole error list shows that this is the one failure, and ADOTovary is checked to be
        // open all the same.
        DemoMagazin magazin(QStringList{R"(ALTER TABLE "Supplier" RENAME COLUMN "INN" TO "ИНН")"});
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        auto dm = Create(magazin.connectionString());
        QCOMPARE(m_errors, QStringList({"ADOTPostavshiki: Field 'INN' not found."}));
        QVERIFY(!dm->ADOTPostavshiki->Active());
        QVERIFY(dm->ADOTovary->Active());
    }
};

QTEST_MAIN(TstDm)
#include "tst_dm.moc"
