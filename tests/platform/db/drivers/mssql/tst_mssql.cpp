// SQL Server through the real client stack (QODBC, unixODBC, FreeTDS) against a stand-in that
// speaks TDS 7.4 on 127.0.0.1 with scripted replies: what the program sends and how it reads
// what comes back. What only a real server can show is said in docs/sql-server.md.
#include "support/ErrorOf.h"
#include "support/TdsStandIn.h"
#include "support/TdsTable.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

namespace {


// Checks that values survive the trip from a scripted SQL Server reply to the fields of a table
// dataset. Helpers build a table description with its rows; a fixture made from it serves them,
// and the test compares the fields with the same rows. One test follows a single text through
// opening, a one-row fetch and an insert's read-back, the other walks 2500 rows. Scripts must be
// set before the action that triggers them.
const QString Emoji = QString::fromUcs4(U"\U0001F600");

// "Address" of the shop: a key, two national texts, a large one and a code-page one.
TdsTable AddressTable()
{
    // A size of 0 makes the note an NVARCHAR(MAX) column. The rows stay empty here, and the test
    // fills them in.
    return {QStringLiteral("Address"),
            {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Адрес"), 50),
             TdsColumn::NVarChar(QStringLiteral("Заметка"), 0), TdsColumn::VarChar(QStringLiteral("Страна"), 50)},
            {}};
}

// Gives a full row with ordinary texts and puts the value under test in one column. A name other
// than the two tested for lands in the last column, so a misspelt one goes unnoticed here.
QVariantList AddressRow(int key, const QString &column, const QVariant &value)
{
    QVariantList row{key, QStringLiteral("ул. Ленина, 1"), QStringLiteral("заметка"), QStringLiteral("Россия")};
    const int at = column == QStringLiteral("Адрес") ? 1 : column == QStringLiteral("Заметка") ? 2 : 3;
    row[at] = value;
    return row;
}

// Goods of an older shop database with every kind of bounded column, enough rows for several
// blocks of a read; with `large`, an NVARCHAR(MAX) note too.
TdsTable WideGoods(bool large)
{
    // The tests compare by position, so a row's values must follow this column order.
    TdsTable t{QStringLiteral("Sklad"),
               {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Наименование"), 50),
                TdsColumn::VarChar(QStringLiteral("Модель"), 50), TdsColumn::Money(QStringLiteral("Цена")),
                TdsColumn::Decimal(QStringLiteral("Остаток"), 12), TdsColumn::BigInt(QStringLiteral("Штрихкод")),
                TdsColumn::Bit(QStringLiteral("Снят")), TdsColumn::TinyInt(QStringLiteral("Полка")),
                TdsColumn::RowVersion(QStringLiteral("Версия"))},
               {}};
    if (large)
        t.columns << TdsColumn::NVarChar(QStringLiteral("Заметка"), 0);
    // The second name fills the column exactly: 48 letters plus an emoji, which is two UTF-16
    // units, make 50. The null QString stands for NULL and the last entry for an empty text.
    const QStringList names{QStringLiteral("Ж").repeated(50), QStringLiteral("ё").repeated(48) + Emoji, QString(),
                            QStringLiteral("Телевизор «Рубин» №7"), QStringLiteral("")};
    for (int i = 0; i < 2500; ++i) {
        // Names repeat every 5 rows, the models are NULL every 7 and the prices every 11, so NULLs
        // fall at shifting places; row 0 has both model and price NULL.
        const QString name = names[i % names.size()];
        QVariantList row{i + 1, name.isNull() ? QVariant() : QVariant(name),
                         i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("Модель %1").arg(i)), i % 11 == 0 ? QVariant() : QVariant(i * 3),
                         QVariant(qlonglong(i) * 1000003 - 999), QVariant(4600000000000LL + i), i % 2, i % 256,
                         QByteArray::fromHex(QByteArray::number(0x1000 + i, 16).rightJustified(16, '0'))};
        // Lengths run from 0 to 2499 letters, as i stays below 2500.
        if (large)
            row << QVariant(QStringLiteral("щ").repeated(i % 5000));
        t.rows << row;
    }
    return t;
}

} // namespace

// Each data row builds its own fixture, so scripted replies and dataset state do not carry over
// between cases.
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
        // The repeated piece is four UTF-16 units (two letters and a surrogate pair), so 10000 of
        // them make 40000 units, or 80000 bytes.
        QTest::newRow("max, 40000 letters") << "Заметка" << QString(QStringLiteral("щЁ") + Emoji).repeated(10000);
        QTest::newRow("code page, 50") << "Страна" << QStringLiteral("Ж").repeated(50);
    }
    void textsReadBackAsStored()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        TdsTable t = AddressTable();
        // NULL needs an empty QVariant: in Qt 6 a QVariant holding a null QString is not itself
        // null.
        t.rows = {AddressRow(1, column, text.isNull() ? QVariant() : QVariant(text))};
        TdsFixture s(t);
        const QVariant stored = text.isNull() ? QVariant() : QVariant(text);

        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        QCOMPARE(s.table.FieldByName(column)->Value().toString(), text);
        // A null QString equals an empty one in the comparison above, so only this check tells
        // NULL from an empty text.
        QCOMPARE(s.table.FieldByName(column)->IsNull(), text.isNull());

        // the one-row fetch
        s.server.On(QStringLiteral("WHERE [Код] ="), t.RowsReply({AddressRow(1, column, stored)}));
        // From here the whole-table query is scripted from a table without rows, so a full reread
        // would not bring the row back.
        t.rows.clear();
        s.server.On(QStringLiteral("SELECT * FROM [Address]"), t.RowsReply());
        QCOMPARE(ErrorOf([&] { s.table.FetchRow(1); }), QString());
        QCOMPARE(s.table.FieldByName(column)->Value().toString(), text);

        // the insert's read-back
        s.server.On(QStringLiteral("INSERT INTO [Address]"), t.RowsReply({AddressRow(2, column, stored)}));
        s.table.Append();
        // The typed "x" differs from what the server returns, so for this column the later check
        // passes only if the reply replaced the typed value. Key 2 likewise comes from the reply.
        s.table.FieldByName(QStringLiteral("Адрес"))->SetAsString(QStringLiteral("x"));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.FieldByName(QStringLiteral("Код"))->AsInteger(), 2);
        QCOMPARE(s.table.FieldByName(column)->Value().toString(), text);
        QCOMPARE(s.table.FieldByName(column)->IsNull(), text.isNull());
        // Every statement the program sent must have matched a script.
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    // A table's rows come in blocks of bound columns, or value by value where a column has no
    // bound; either way every value is what the server sent, across the ends of the blocks.
    void rowsReadInBlocksAsSent_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("bounded columns: in blocks") << false;
        QTest::newRow("a (MAX) column: value by value") << true;
    }
    void rowsReadInBlocksAsSent()
    {
        QFETCH(bool, large);
        const TdsTable t = WideGoods(large);
        TdsFixture s(t);
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        // Checked before the walk, which indexes the sent rows by i without a bounds check of its
        // own.
        QCOMPARE(s.table.RecordCount(), int(t.rows.size()));
        int i = 0;
        for (s.table.First(); !s.table.Eof(); s.table.Next(), ++i) {
            const QVariantList &row = t.rows[i];
            for (int c = 0; c < t.columns.size(); ++c) {
                const TField *field = s.table.FieldByName(t.columns[c].name);
                QVariant expected = row[c];
                // A row version reads back as text, "0x" and 16 upper-case digits: row 10 was sent
                // as 0x1000 + 10 and is expected as 0x000000000000100A.
                if (expected.typeId() == QMetaType::QByteArray)
                    expected = QStringLiteral("0x") + QString::fromLatin1(expected.toByteArray().toHex().toUpper());
                // NULL must match NULL; other values are compared as text, so the field's type may
                // differ from the sent one.
                QVERIFY2(field->IsNull() == expected.isNull() && (expected.isNull() || field->Value().toString() == expected.toString()),
                         qPrintable(QStringLiteral("row %1, %2: %3, sent %4")
                                        .arg(i).arg(t.columns[c].name, field->Value().toString(), expected.toString())));
            }
        }
        // Catches a walk that ends early even though the record count was right.
        QCOMPARE(i, int(t.rows.size()));
    }
};

QTEST_GUILESS_MAIN(TestMssql)
#include "tst_mssql.moc"
