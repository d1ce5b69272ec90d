// What the program's work costs in round trips to SQL Server, counted by the TDS stand-in: the
// start of the data module on the shop's eight tables, a price saved, new goods with their type
// and manufacturer, a new employee with the rows of his position, department and address, and
// an employee deleted with those rows.
#include "support/ApplicationTestMain.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/TdsStandIn.h"
#include "support/TdsTable.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

#include <memory>

namespace {

TdsColumn Key(const char *name = "Код")
{
    return TdsColumn::Int(QString::fromUtf8(name)).Identity();
}

TdsColumn Text(const char *name)
{
    return TdsColumn::NVarChar(QString::fromUtf8(name), 50);
}

TdsColumn Number(const char *name)
{
    return TdsColumn::Int(QString::fromUtf8(name));
}

// The shop's tables as the schema script makes them, a row or two in each.
QList<TdsTable> ShopTables()
{
    return {
        {QStringLiteral("Tovary"),
         {Key(), Text("Наименование"), Text("Модель"), Number("Тип"), Number("Цена"), Number("Производитель")},
         {{1, QStringLiteral("Телевизор"), QStringLiteral("Рубин"), 1, 100, 1},
          {2, QStringLiteral("Пылесос"), QStringLiteral("Буран"), 2, 50, 2}}},
        {QStringLiteral("Type_tovarov"), {Key(), Text("Тип")}, {{1, QStringLiteral("ТВ")}, {2, QStringLiteral("Быт")}}},
        {QStringLiteral("Proizvoditel"), {Key(), Text("Производитель")},
         {{1, QStringLiteral("Рубин")}, {2, QStringLiteral("Буран")}}},
        {QStringLiteral("Salespeople"),
         {Key(), Text("ФИО"), Number("Должность"), Text("Телефон"), TdsColumn::NVarChar(QStringLiteral("Дата_рождения"), 10),
          Number("Адрес"), Number("Отдел")},
         {{1, QStringLiteral("Иванов Иван"), 1, QStringLiteral("123"), QStringLiteral("1980-01-01"), 1, 1}}},
        {QStringLiteral("Doljnosti"), {Key(), Text("Наименвание"), Number("Оклад"), Number("Процент_с_продаж")},
         {{1, QStringLiteral("Кассир"), 1000, 5}}},
        {QStringLiteral("Address"), {Key(), Text("Адрес"), Text("Страна")}, {{1, QStringLiteral("Казань"), QStringLiteral("РФ")}}},
        {QStringLiteral("Otdel"), {Key(), Text("Наименование_отдела"), Text("Начальник_отдела")},
         {{1, QStringLiteral("Зал"), QStringLiteral("Петров")}}},
        {QStringLiteral("Supplier"), {Key("Id"), Text("Name"), Text("Address"), Number("Telephone"), Number("INN")},
         {{1, QStringLiteral("ООО Поставка"), QStringLiteral("Москва"), 555, 7701}}},
    };
}

// The catalog's answer for all the tables at once: each table's number and rows, then the
// columns as the catalog of one table gives them.
TdsReply CatalogOfAll(const QList<TdsTable> &tables)
{
    TdsReply reply;
    TdsColumns columns{TdsColumn::Int(QStringLiteral("n")), TdsColumn::BigInt(QStringLiteral("rows")),
                       TdsColumn::NVarChar(QStringLiteral("name"), 128), TdsColumn::NVarChar(QStringLiteral("type"), 128),
                       TdsColumn::SmallInt(QStringLiteral("max_length")), TdsColumn::Bit(QStringLiteral("is_identity")),
                       TdsColumn::Bit(QStringLiteral("is_computed")), TdsColumn::Int(QStringLiteral("is_key")),
                       TdsColumn::Int(QStringLiteral("is_rowversion")), TdsColumn::TinyInt(QStringLiteral("precision")),
                       TdsColumn::TinyInt(QStringLiteral("scale"))};
    reply.Columns(columns);
    int rows = 0;
    for (qsizetype n = 0; n < tables.size(); ++n) {
        const TdsTable &t = tables[n];
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            const TdsColumn &c = t.columns[i];
            const bool text = c.kind == TdsColumn::Kind::NVarChar;
            reply.Row({int(n), qlonglong(t.rows.size()), c.name, text ? QStringLiteral("nvarchar") : QStringLiteral("int"),
                       text ? 2 * c.size : 4, c.identity ? 1 : 0, 0, i == 0 ? 1 : 0, 0, 0, 0});
            ++rows;
        }
    }
    return reply.Done(rows);
}

// The data module on a stand-in that has the shop's tables.
class StandInMagazin
{
public:
    StandInMagazin() : tables(ShopTables())
    {
        for (const TdsTable &t : tables) {
            t.ScriptOn(server);
            // The queries name the tables without brackets.
            server.On([name = t.name](const TdsRequest &r) {
                return r.text.compare(QStringLiteral("SELECT * FROM ") + name, Qt::CaseInsensitive) == 0;
            }, t.RowsReply());
        }
        server.On(QStringLiteral("FROM (VALUES"), CatalogOfAll(tables));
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
        // Each insert hands back its table's first row under the new key (the stand-in stores
        // nothing); a detail row under the new key is not there yet; each delete touches one row.
        for (const TdsTable &t : f.tables) {
            QVariantList row = t.rows.first();
            row[0] = 100;
            f.server.On(QStringLiteral("INSERT INTO [%1]").arg(t.name), t.RowsReply({row}));
            f.server.On(QStringLiteral("SELECT * FROM [%1] WHERE").arg(t.name), t.RowsReply({}));
            f.server.On(QStringLiteral("DELETE FROM [%1]").arg(t.name),
                        TdsReply().Columns({TdsColumn::Int(QString())}).Row({1}).Done(1));
        }
        f.server.On(QStringLiteral("SELECT @k AS k"), TdsReply().Columns({TdsColumn::BigInt(QStringLiteral("k"))}).Row({100}).Done(1));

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
        // autocommit on again), and new goods are read again in the other datasets: no more
        // than that, and nothing prepared.
        QVERIFY(newGoods <= 12);
        QVERIFY(newEmployee <= 10);
        QVERIFY(deleteMaster <= 7);
        QVERIFY(f.server.RequestsContaining(QStringLiteral("sp_prepare")).isEmpty());
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstRoundTripsMssql)
#include "tst_roundtrips_mssql.moc"
