// SQL Server through the real client stack (QODBC, unixODBC, FreeTDS) against a stand-in that
// speaks TDS 7.4 on 127.0.0.1 with scripted replies: what the program sends and how it reads
// what comes back. What only a real server can show is said in docs/sql-server.md.
#include "support/ErrorOf.h"
#include "support/TdsStandIn.h"
#include "support/TdsTable.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

namespace {


const QString Emoji = QString::fromUcs4(U"\U0001F600");

// "Address" of the shop: a key, two national texts, a large one and a code-page one.
TdsTable AddressTable()
{
    return {QStringLiteral("Address"),
            {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Адрес"), 50),
             TdsColumn::NVarChar(QStringLiteral("Заметка"), 0), TdsColumn::VarChar(QStringLiteral("Страна"), 50)},
            {}};
}

QVariantList AddressRow(int key, const QString &column, const QVariant &value)
{
    QVariantList row{key, QStringLiteral("ул. Ленина, 1"), QStringLiteral("заметка"), QStringLiteral("Россия")};
    const int at = column == QStringLiteral("Адрес") ? 1 : column == QStringLiteral("Заметка") ? 2 : 3;
    row[at] = value;
    return row;
}

} // namespace

class TestMssql : public QObject
{
    Q_OBJECT
private slots:
    void textsReadBackAsStored_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("29 letters") << "Адрес" << QStringLiteral("Ж").repeated(29);
        QTest::newRow("30 letters") << "Адрес" << QStringLiteral("Ж").repeated(30);
        QTest::newRow("50 letters") << "Адрес" << QStringLiteral("Ж").repeated(50);
        QTest::newRow("mixed") << "Адрес" << QStringLiteral("г. Москва, ул. «Ёлочная», д. 5 — кв. 12 №7");
        QTest::newRow("emoji") << "Адрес" << QStringLiteral("ё").repeated(48) + Emoji;
        QTest::newRow("empty") << "Адрес" << QStringLiteral("");
        QTest::newRow("null") << "Адрес" << QString();
        QTest::newRow("max, 4000 bytes") << "Заметка" << QStringLiteral("Ж").repeated(2000);
        QTest::newRow("max, 40000 letters") << "Заметка" << QString(QStringLiteral("щЁ") + Emoji).repeated(10000);
        QTest::newRow("code page, 50") << "Страна" << QStringLiteral("Ж").repeated(50);
    }
    void textsReadBackAsStored()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        TdsTable t = AddressTable();
        t.rows = {AddressRow(1, column, text.isNull() ? QVariant() : QVariant(text))};
        TdsFixture s(t);
        const QVariant stored = text.isNull() ? QVariant() : QVariant(text);

        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        QCOMPARE(s.table.FieldByName(column)->Value().toString(), text);
        QCOMPARE(s.table.FieldByName(column)->IsNull(), text.isNull());

        // the one-row fetch
        s.server.On(QStringLiteral("WHERE [Код] ="), t.RowsReply({AddressRow(1, column, stored)}));
        t.rows.clear();
        s.server.On(QStringLiteral("SELECT * FROM [Address]"), t.RowsReply());
        QCOMPARE(ErrorOf([&] { s.table.FetchRow(1); }), QString());
        QCOMPARE(s.table.FieldByName(column)->Value().toString(), text);

        // the insert's read-back
        s.server.On(QStringLiteral("INSERT INTO [Address]"), t.RowsReply({AddressRow(2, column, stored)}));
        s.table.Append();
        s.table.FieldByName(QStringLiteral("Адрес"))->SetAsString(QStringLiteral("x"));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.FieldByName(QStringLiteral("Код"))->AsInteger(), 2);
        QCOMPARE(s.table.FieldByName(column)->Value().toString(), text);
        QCOMPARE(s.table.FieldByName(column)->IsNull(), text.isNull());
        QCOMPARE(s.server.Unscripted(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMssql)
#include "tst_mssql.moc"
