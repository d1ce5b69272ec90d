// What another program writes to the database shows by itself in the open data module: in the
// table, its query and its detail, the current row kept on its key (the next row where it was
// deleted); a row being edited or typed in stays as typed, and an edit's post meets the other
// program's change as a conflict.
#include "data/DM.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TApplication.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"

#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;

QString Text(TDataSet &dataSet, int row, const char *field)
{
    return dataSet.RowValue(row, dataSet.FieldByName(field)).toString();
}

// The row of the dataset's view that holds the key, -1 when none does.
int RowOfKey(TDataSet &dataSet, int key)
{
    for (int row = 0; row < dataSet.RecordCount(); ++row) {
        if (dataSet.RowValue(row, dataSet.FieldByName("Код")).toInt() == key)
            return row;
    }
    return -1;
}

QString PriceOf(TDataSet &dataSet, int key)
{
    const int row = RowOfKey(dataSet, key);
    return row < 0 ? QStringLiteral("none") : Text(dataSet, row, "Цена");
}

int CurrentKey(TDataSet &dataSet)
{
    return dataSet.FieldByName("Код")->AsInteger();
}

} // namespace

class TstLiveUpdates : public QObject
{
    Q_OBJECT
    std::unique_ptr<TApplication> m_app;

private slots:
    void initTestCase()
    {
        static char name[] = "tst_liveupdates";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<TApplication>(1, argv);
        m_app->Initialize();
    }

    void otherProgramsChangesShowByThemselves_data() { Backends::AddRows({"sqlite", "pg"}); }
    void otherProgramsChangesShowByThemselves()
    {
        QFETCH(QString, backend);
        DemoMagazin magazin(backend);
        magazin.OpenProgram();
        QVERIFY2(magazin.ok(), qPrintable(magazin.error() + magazin.errors.join('\n')));
        TDataSet &goods = *FDM->ADOTovary;
        goods.First();
        goods.Next();
        const int current = CurrentKey(goods);
        goods.Next();
        const int next = CurrentKey(goods);
        goods.Prior();
        const int count = goods.RecordCount();

        QCOMPARE(magazin.Rows("UPDATE Tovary SET \"Цена\" = 777 WHERE \"Код\" = ?", {next}), QStringList());
        QCOMPARE(magazin.Rows("INSERT INTO Tovary (\"Наименование\", \"Цена\") VALUES ('Новый', 5)"), QStringList());
        QCOMPARE(magazin.Rows("UPDATE Type_tovarov SET \"Тип\" = 'Другой тип' WHERE \"Код\" = ?", {current}), QStringList());

        QTRY_COMPARE_WITH_TIMEOUT(PriceOf(goods, next), QStringLiteral("777"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(goods.RecordCount(), count + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(PriceOf(*FDM->QueryTovary, next), QStringLiteral("777"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(FDM->QueryTovary->RecordCount(), count + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(FDM->ADOType_tovarov->FieldByName("Тип")->AsString(), QStringLiteral("Другой тип"),
                                  kWaitMs);
        QCOMPARE(CurrentKey(goods), current);
        QCOMPARE(goods.State(), TDataSetState::dsBrowse);

        // The current row deleted: the next one by the dataset's order takes its place.
        QCOMPARE(magazin.Rows("DELETE FROM Tovary WHERE \"Код\" = ?", {current}), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(goods.RecordCount(), count, kWaitMs);
        QCOMPARE(CurrentKey(goods), next);
        QVERIFY2(magazin.errors.isEmpty(), qPrintable(magazin.errors.join('\n')));
    }

    void typedRowsStayAsTyped_data() { Backends::AddRows({"sqlite", "pg"}); }
    void typedRowsStayAsTyped()
    {
        QFETCH(QString, backend);
        DemoMagazin magazin(backend);
        magazin.OpenProgram();
        QVERIFY2(magazin.ok(), qPrintable(magazin.error() + magazin.errors.join('\n')));
        TDataSet &goods = *FDM->ADOTovary;
        goods.First();
        const int edited = CurrentKey(goods);
        goods.Next();
        const int other = CurrentKey(goods);
        goods.First();
        goods.Edit();
        goods.FieldByName("Наименование")->SetAsString(QStringLiteral("Набрано"));
        goods.FieldByName("Цена")->SetAsString(QStringLiteral("1"));

        QCOMPARE(magazin.Rows("UPDATE Tovary SET \"Цена\" = 4242 WHERE \"Код\" = ?", {edited}), QStringList());
        QCOMPARE(magazin.Rows("UPDATE Tovary SET \"Цена\" = 999 WHERE \"Код\" = ?", {other}), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(PriceOf(*FDM->QueryTovary, other), QStringLiteral("999"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(PriceOf(goods, other), QStringLiteral("999"), kWaitMs);
        QCOMPARE(goods.State(), TDataSetState::dsEdit);
        QCOMPARE(CurrentKey(goods), edited);
        QCOMPARE(goods.FieldByName("Наименование")->AsString(), QStringLiteral("Набрано"));

        // The post meets the other program's change; the clerk drops his and sees it.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, goods.Post());
        QCOMPARE(goods.State(), TDataSetState::dsEdit);
        goods.Cancel();
        QCOMPARE(goods.FieldByName("Цена")->AsString(), QStringLiteral("4242"));
        QCOMPARE(magazin.Row("SELECT \"Наименование\" FROM Tovary WHERE \"Код\" = ?", {edited}).value(0).toString() ==
                     QStringLiteral("Набрано"),
                 false);

        // A row being typed in stays while another program's new row joins the others.
        const int count = goods.RecordCount();
        goods.Append();
        goods.FieldByName("Наименование")->SetAsString(QStringLiteral("Новый здесь"));
        QCOMPARE(magazin.Rows("INSERT INTO Tovary (\"Наименование\", \"Цена\") VALUES ('Новый там', 6)"), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(FDM->QueryTovary->RecordCount(), count + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(goods.RecordCount(), count + 2, kWaitMs);
        QCOMPARE(goods.State(), TDataSetState::dsInsert);
        QCOMPARE(goods.FieldByName("Наименование")->AsString(), QStringLiteral("Новый здесь"));
        goods.Post();
        QCOMPARE(magazin.Count("Tovary"), count + 2);
        QCOMPARE(goods.FieldByName("Наименование")->AsString(), QStringLiteral("Новый здесь"));
    }

    // Where the server names the rows changed, only those are read again: a change made with
    // the trigger off stays unseen, the change named beside it shows, and a row deleted goes.
    void onlyTheRowsNamedAreReadAgain_data() { Backends::AddRows({"pg"}); }
    void onlyTheRowsNamedAreReadAgain()
    {
        QFETCH(QString, backend);
        DemoMagazin magazin(backend);
        magazin.OpenProgram();
        QVERIFY2(magazin.ok(), qPrintable(magazin.error() + magazin.errors.join('\n')));
        TDataSet &goods = *FDM->ADOTovary;
        goods.First();
        const int unnamed = CurrentKey(goods);
        const QString unnamedPrice = PriceOf(goods, unnamed);
        goods.Next();
        const int named = CurrentKey(goods);
        goods.Next();
        const int after = CurrentKey(goods);
        goods.Prior();
        const int count = goods.RecordCount();

        QCOMPARE(magazin.Rows("ALTER TABLE \"Tovary\" DISABLE TRIGGER notify_row_change"), QStringList());
        QCOMPARE(magazin.Rows("UPDATE Tovary SET \"Цена\" = 31 WHERE \"Код\" = ?", {unnamed}), QStringList());
        QCOMPARE(magazin.Rows("ALTER TABLE \"Tovary\" ENABLE TRIGGER notify_row_change"), QStringList());
        QCOMPARE(magazin.Rows("UPDATE Tovary SET \"Цена\" = 32 WHERE \"Код\" = ?", {named}), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(PriceOf(goods, named), QStringLiteral("32"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(PriceOf(*FDM->QueryTovary, named), QStringLiteral("32"), kWaitMs);
        QCOMPARE(PriceOf(goods, unnamed), unnamedPrice);
        QCOMPARE(PriceOf(*FDM->QueryTovary, unnamed), unnamedPrice);

        QCOMPARE(magazin.Rows("DELETE FROM Tovary WHERE \"Код\" = ?", {named}), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(goods.RecordCount(), count - 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(FDM->QueryTovary->RecordCount(), count - 1, kWaitMs);
        QCOMPARE(PriceOf(goods, unnamed), unnamedPrice);
        QCOMPARE(CurrentKey(goods), after);
        QVERIFY2(magazin.errors.isEmpty(), qPrintable(magazin.errors.join('\n')));
    }

    // A row another program deletes while it is edited here stays, and its post tells of it;
    // once the edit is cancelled, it goes.
    void editedRowDeletedElsewhereStays_data() { Backends::AddRows({"sqlite", "pg"}); }
    void editedRowDeletedElsewhereStays()
    {
        QFETCH(QString, backend);
        DemoMagazin magazin(backend);
        magazin.OpenProgram();
        QVERIFY2(magazin.ok(), qPrintable(magazin.error() + magazin.errors.join('\n')));
        TDataSet &goods = *FDM->ADOTovary;
        goods.Last();
        const int edited = CurrentKey(goods);
        const int count = goods.RecordCount();
        goods.Edit();
        goods.FieldByName("Цена")->SetAsString(QStringLiteral("1"));
        QCOMPARE(magazin.Rows("DELETE FROM Tovary WHERE \"Код\" = ?", {edited}), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(FDM->QueryTovary->RecordCount(), count - 1, kWaitMs);
        QCOMPARE(goods.RecordCount(), count);
        QCOMPARE(CurrentKey(goods), edited);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, goods.Post());
        QCOMPARE(goods.State(), TDataSetState::dsEdit);
        goods.Cancel();
        QCOMPARE(goods.RecordCount(), count - 1);
        QVERIFY(RowOfKey(goods, edited) < 0);
        QVERIFY(CurrentKey(goods) != edited);
    }
};

QTEST_APPLESS_MAIN(TstLiveUpdates)
#include "tst_liveupdates.moc"
