// What the program's work costs in round trips to SQL Server, counted by the TDS stand-in: the
// start of the data module on the shop's eight tables, a price saved, new goods with their type
// and manufacturer, a new employee with the rows of his position, department and address, and
// an employee deleted with those rows.
#include "support/ApplicationTestMain.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/TdsShop.h"
#include "support/TdsStandIn.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

#include <memory>

namespace {

// The data module on a stand-in that has the shop's tables.
class StandInMagazin
{
public:
    StandInMagazin() : tables(TdsShop::Tables())
    {
        TdsShop::ScriptOn(server, tables);
        TFDM::SetConnectionString(server.ConnectionString());
        recorder = std::make_unique<ErrorRecorder>(errors);
        FDM = new TFDM;
    }
    ~StandInMagazin()
    {
        delete FDM;
        FDM = nullptr;
    }

    template <class Steps>
    int RoundTrips(Steps steps)
    {
        server.ResetRoundTrips();
        steps();
        return server.RoundTrips();
    }

    const TdsTable &Table(const QString &name) const
    {
        for (const TdsTable &t : tables) {
            if (t.name == name)
                return t;
        }
        return tables.first();
    }

    QList<TdsTable> tables;
    TdsStandIn server;
    QStringList errors;
    std::unique_ptr<ErrorRecorder> recorder;
};

void Set(TDataSet *dataSet, const char *field, const QVariant &value)
{
    dataSet->FieldByName(QString::fromUtf8(field))->SetValue(value);
}

} // namespace

class TstRoundTripsMssql : public QObject
{
    Q_OBJECT
private slots:
    void startAndSave()
    {
        StandInMagazin f;
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        QCOMPARE(f.server.Unscripted(), QStringList());
        const int start = f.server.RoundTrips();
        qInfo("start: %d round trips", start);
        // What FreeTDS and Qt's driver send as the connection opens, the lock wait, the catalog
        // once for all the tables, and one statement a table read.
        QVERIFY2(start <= int(f.tables.size()) + 6, qPrintable(QString::number(start)));
        QCOMPARE(f.server.RequestsContaining(QStringLiteral("sys.columns")).size(), 1);
        QVERIFY(f.server.RequestsContaining(QStringLiteral("sp_prepare")).isEmpty());

        TFDM &dm = *FDM;
        const TdsTable &goods = f.Table(QStringLiteral("Tovary"));
        QVariantList stored = goods.rows[0];
        stored[4] = 777;
        f.server.On(QStringLiteral("UPDATE [Tovary]"),
                    TdsReply().Columns(TdsColumns(goods.columns) << TdsColumn::Int(QStringLiteral("n")))
                        .Row(QVariantList(stored) << 1)
                        .Done(1));
        const int save = f.RoundTrips([&] {
            dm.ADOTovary->First();
            dm.ADOTovary->Edit();
            Set(dm.ADOTovary, "Цена", 777);
            dm.ADOTovary->Post();
        });
        qInfo("save: %d", save);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        QCOMPARE(save, 1);
        // The update was sent with its values, and carried its timeout: a single request.
        const TdsRequest update = f.server.RequestsContaining(QStringLiteral("UPDATE [Tovary]")).last();
        QCOMPARE(update.procedure, QStringLiteral("sp_executesql"));
        QCOMPARE(dm.ADOTovary->FieldByName(QStringLiteral("Цена"))->AsInteger(), 777);
        // The lock wait, shorter at the start, came in front of the update as the command
        // timeout gives it, not as a statement of its own.
        QVERIFY(update.text.startsWith(QStringLiteral("SET LOCK_TIMEOUT 29500; ")));
    }

    void unitsOfWork()
    {
        StandInMagazin f;
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        TFDM &dm = *FDM;
        TdsShop::ScriptWrites(f.server, f.tables);

        const int newGoods = f.RoundTrips([&] {
            dm.QueryTovary->Append();
            Set(dm.QueryTovary, "Наименование", QStringLiteral("Чайник"));
            Set(dm.QueryTovary, "Модель", QStringLiteral("Tefal KI 2"));
            Set(dm.QueryTovary, "Цена", 1990);
            dm.QueryTypeTovarov->First();
            dm.QueryProizvoditel->Last();
            dm.QueryTovary->Post();
        });
        const int newEmployee = f.RoundTrips([&] {
            dm.ADOTSotrudniki->Append();
            Set(dm.ADOTSotrudniki, "ФИО", QStringLiteral("Яковлев Пётр Ильич"));
            dm.ADOTDoljnosti->Append();
            Set(dm.ADOTDoljnosti, "Наименвание", QStringLiteral("Продавец"));
            dm.ADOTOtdel->Append();
            Set(dm.ADOTOtdel, "Наименование_отдела", QStringLiteral("Торговый зал"));
            dm.ADOTAddress->Append();
            Set(dm.ADOTAddress, "Адрес", QStringLiteral("г. Казань, ул. Тукая, д. 1"));
            dm.ADOTSotrudniki->Post();
        });
        const int deleteMaster = f.RoundTrips([&] { dm.ADOTSotrudniki->Delete(); });
        qInfo("new goods: %d, new employee: %d, delete master: %d", newGoods, newEmployee, deleteMaster);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        QCOMPARE(f.server.Unscripted(), QStringList());
        // Units of work still take a round trip a statement (BEGIN, the key, each insert, the look
        // for each detail row under its key, COMMIT and the driver's ROLLBACK as it turns
        // autocommit on again): no more than that, and nothing prepared; the new goods show in
        // the other datasets as the inserts handed them back, without asking again.
        QVERIFY(newGoods <= 9);
        QVERIFY(newEmployee <= 10);
        QVERIFY(deleteMaster <= 7);
        QVERIFY(f.server.RequestsContaining(QStringLiteral("sp_prepare")).isEmpty());
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstRoundTripsMssql)
#include "tst_roundtrips_mssql.moc"
