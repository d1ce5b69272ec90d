// What the program's work costs in round trips to a PostgreSQL server, counted on the wire
// between the program and the server: the start, a price saved, new goods with their type and
// manufacturer, a new employee with the rows of his position, department and address, an
// employee deleted with those rows.
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/ErrorRecorder.h"
#include "support/PgWireProxy.h"
#include "support/TestPg.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

#include <memory>

namespace {

// The demo "Magazin" on the test PostgreSQL, the data module reaching it through a proxy that
// counts round trips (on the server's Unix socket: no TLS there for the proxy to read through).
class ProxiedMagazin
{
public:
    ProxiedMagazin() : magazin(QStringLiteral("pg")), proxy(TestPg::socketPath())
    {
        if (!magazin.ok())
            return;
        TFDM::SetConnectionString(
            QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=%2;User ID=%3;Encrypt=no")
                .arg(proxy.Port())
                .arg(magazin.pg()->databaseName(), TestPg::user()));
        recorder = std::make_unique<ErrorRecorder>(errors);
        FDM = new TFDM;
        // The watch for other tills' changes starts on a connection of its own beside the
        // start: once it has, nothing of it falls among the round trips counted after.
        watch = FDM->LiveUpdatesNotTold(10000);
    }
    ~ProxiedMagazin()
    {
        delete FDM;
        FDM = nullptr;
    }

    // The round trips of what steps does.
    template <class Steps>
    int RoundTrips(Steps steps)
    {
        proxy.Reset();
        steps();
        return proxy.RoundTrips();
    }

    DemoMagazin magazin;
    PgWireProxy proxy;
    QStringList errors;
    std::unique_ptr<ErrorRecorder> recorder;
    QString watch;   // why other tills' changes are not told, or empty
};

void Set(TDataSet *dataSet, const char *field, const QVariant &value)
{
    dataSet->FieldByName(QString::fromUtf8(field))->SetValue(value);
}

} // namespace

class TstRoundTrips : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!TestPg::available() || TestPg::socketPath().isEmpty())
            QSKIP("no test PostgreSQL: run through scripts/run-tests");
    }

    void start()
    {
        ProxiedMagazin f;
        QVERIFY2(f.magazin.ok(), qPrintable(f.magazin.error()));
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        qInfo("start: %d round trips on %d connections", f.proxy.RoundTrips(), f.proxy.Connections());
        // Qt's driver takes five of them as it opens (its version, encoding and date style); one a
        // table read, the catalog once for them all; the watch for other tills' changes its LISTEN
        // with a look for the tables' triggers, off the event loop.
        QCOMPARE(f.watch, QString());
        QVERIFY(f.proxy.RoundTrips() <= 8 + 6 + 1);
    }

    void writes()
    {
        ProxiedMagazin f;
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        TFDM &dm = *FDM;

        const int save = f.RoundTrips([&] {
            dm.ADOTovary->First();
            dm.ADOTovary->Edit();
            Set(dm.ADOTovary, "Цена", 777);
            dm.ADOTovary->Post();
        });
        qInfo("save: %d", save);
        QCOMPARE(save, 1);

        const int goodsListed = dm.ADOTovary->RecordCount();
        const int newGoods = f.RoundTrips([&] {
            dm.QueryTovary->Append();
            Set(dm.QueryTovary, "Наименование", QStringLiteral("Чайник"));
            Set(dm.QueryTovary, "Модель", QStringLiteral("Tefal KI 2"));
            Set(dm.QueryTovary, "Цена", 1990);
            dm.QueryTypeTovarov->First();
            dm.QueryProizvoditel->Last();
            dm.QueryTovary->Post();
        });
        qInfo("new goods: %d", newGoods);
        // Shown in the goods list at once, as stored.
        QCOMPARE(dm.ADOTovary->RecordCount(), goodsListed + 1);
        dm.ADOTovary->Last();
        QCOMPARE(dm.ADOTovary->FieldByName(QStringLiteral("Модель"))->AsString(), QStringLiteral("Tefal KI 2"));
        QCOMPARE(dm.ADOTovary->FieldByName(QStringLiteral("Код"))->Value(), dm.QueryTovary->FieldByName(QStringLiteral("Код"))->Value());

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
        qInfo("new employee: %d", newEmployee);

        const int deleteMaster = f.RoundTrips([&] { dm.ADOTSotrudniki->Delete(); });
        qInfo("delete master: %d", deleteMaster);
        // A unit of work goes in one round trip (BEGIN, the key, the inserts or deletes and the
        // looks for the detail rows' keys together) and its COMMIT in another; the rows the
        // inserts handed back are shown without asking again.
        QVERIFY(newGoods <= 2);
        QVERIFY(newEmployee <= 2);
        QVERIFY(deleteMaster <= 2);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        QCOMPARE(f.magazin.Count(QStringLiteral("Salespeople")), 6);
        QCOMPARE(f.magazin.Count(QStringLiteral("Address")), 6);
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstRoundTrips)
#include "tst_roundtrips.moc"
