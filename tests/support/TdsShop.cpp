#include "TdsShop.h"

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

} // namespace

QList<TdsTable> TdsShop::Tables()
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

TdsReply TdsShop::CatalogReply(const QList<TdsTable> &tables)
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


void TdsShop::ScriptOn(TdsStandIn &server, const QList<TdsTable> &tables)
{
    for (const TdsTable &t : tables) {
        t.ScriptOn(server);
        // The queries name the tables without brackets.
        server.On([name = t.name](const TdsRequest &r) {
            return r.text.compare(QStringLiteral("SELECT * FROM ") + name, Qt::CaseInsensitive) == 0;
        }, t.RowsReply());
    }
    server.On(QStringLiteral("FROM (VALUES"), CatalogReply(tables));
}

void TdsShop::ScriptWrites(TdsStandIn &server, const QList<TdsTable> &tables)
{
    // Each insert hands back its table's first row under the new key (the stand-in stores
    // nothing); a detail row under the new key is not there yet; each delete touches one row.
    for (const TdsTable &t : tables) {
        QVariantList row = t.rows.first();
        row[0] = 100;
        server.On(QStringLiteral("INSERT INTO [%1]").arg(t.name), t.RowsReply({row}));
        server.On(QStringLiteral("SELECT * FROM [%1] WHERE").arg(t.name), t.RowsReply({}));
        server.On(QStringLiteral("DELETE FROM [%1]").arg(t.name),
                  TdsReply().Columns({TdsColumn::Int(QString())}).Row({1}).Done(1));
    }
    server.On(QStringLiteral("SELECT @k AS k"), TdsReply().Columns({TdsColumn::BigInt(QStringLiteral("k"))}).Row({100}).Done(1));
}
