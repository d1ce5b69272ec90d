// The data module opens "Magazin" with its declared fields and links, and never stops on a
// failure: each one is reported on its own and the dataset stays closed.
#include "data/DM.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TApplication.h"
#include "support/DemoMagazin.h"
#include "support/ErrorRecorder.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

class TstDm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TApplication> m_app;
    QStringList m_errors;
    std::unique_ptr<ErrorRecorder> m_recorder;

    std::unique_ptr<TFDM> Create(const QString &connectionString)
    {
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
        auto dm = Create(magazin.connectionString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        for (TDataSet *dataSet : DataSets(*dm))
            QVERIFY2(dataSet->Active(), qPrintable(dataSet->objectName()));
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
        dm->ADOTSotrudniki->Last();
        const int staffKey = dm->ADOTSotrudniki->FieldByName("Код")->AsInteger();
        for (TDataSet *detail : {dm->ADOTDoljnosti, dm->ADOTAddress, dm->ADOTOtdel})
            QCOMPARE(detail->FieldByName("Код")->AsInteger(), staffKey);
    }

    void newEmployeeIsSavedWithItsDetails()
    {
        DemoMagazin magazin;
        QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
        auto dm = Create(magazin.connectionString());
        dm->ADOTSotrudniki->Append();
        dm->ADOTDoljnosti->Append();
        dm->ADOTOtdel->Append();
        dm->ADOTAddress->Append();
        dm->ADOTSotrudniki->FieldByName("ФИО")->SetAsString("Смирнова Анна Петровна");
        dm->ADOTDoljnosti->FieldByName("Наименвание")->SetAsString("Кассир");
        dm->ADOTOtdel->FieldByName("Наименование_отдела")->SetAsString("Касса");
        dm->ADOTAddress->FieldByName("Адрес")->SetAsString("ул. Ленина, 1");
        for (TDataSet *dataSet : {static_cast<TDataSet *>(dm->ADOTSotrudniki), static_cast<TDataSet *>(dm->ADOTDoljnosti),
                                  static_cast<TDataSet *>(dm->ADOTOtdel), static_cast<TDataSet *>(dm->ADOTAddress)}) {
            if (dataSet->Modified())
                dataSet->Post();
        }
        const int key = dm->ADOTSotrudniki->FieldByName("Код")->AsInteger();
        QSqlQuery q = dm->ADOConnection1->Execute(
            R"(SELECT d."Наименвание", o."Наименование_отдела", a."Адрес" FROM "Doljnosti" d, "Otdel" o, "Address" a
               WHERE d."Код" = ? AND o."Код" = ? AND a."Код" = ?)", {key, key, key});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Кассир"));
        QCOMPARE(q.value(1).toString(), QString("Касса"));
        QCOMPARE(q.value(2).toString(), QString("ул. Ленина, 1"));
        QCOMPARE(dm->ADOTAddress->FieldByName("Адрес")->AsString(), QString("ул. Ленина, 1"));
    }

    void unreachableServerReportsEachFailure()
    {
        auto dm = Create("Provider=PostgreSQL;Data Source=127.0.0.1,1;Initial Catalog=Magazin;"
                         "User ID=shop;Password=never-shown-7731");
        QCOMPARE(m_errors.size(), 12);
        for (const QString &error : m_errors) {
            QVERIFY(!error.contains("never-shown-7731"));
            QVERIFY(!error.isEmpty());
        }
        for (TDataSet *dataSet : DataSets(*dm))
            QVERIFY(!dataSet->Active());
        m_errors.clear();
        try {
            dm->SearchTovary("Т");
            QFAIL("a search on a closed dataset must fail");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), QString("ADOTovary: Cannot perform this operation on a closed dataset"));
        }
    }

    void wrongColumnsFailOneDatasetOnly()
    {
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
