// SQL Server's writes through the real client stack (QODBC, unixODBC, FreeTDS) against the TDS
// stand-in: the batches sent, and how their answers are read (the rows touched, the row read
// back, a lost answer, a refused permission, the column types of an existing shop database).
#include "support/ErrorOf.h"
#include "support/TdsStandIn.h"
#include "support/TdsTable.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

#include <QTest>

namespace {

// Compared whole with the text Post() reports, so a change of wording in the dataset breaks the
// tests that expect a conflict.
const QString RowChanged = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");

// Goods with a code-page column (Cyrillic_General_CI_AS), as an older shop database has them.
TdsTable GoodsTable()
{
    // The tests reach into this table by position: columns[0] is the key that one test widens to
    // bigint, rows[0] is the one stored row, and index 3 of a row is its price.
    return {QStringLiteral("Tovary"),
            {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Наименование"), 50),
             TdsColumn::VarChar(QStringLiteral("Модель"), 50), TdsColumn::Int(QStringLiteral("Цена"))},
            {{1, QStringLiteral("Телевизор"), QStringLiteral("Рубин"), 100}}};
}

// The answer of an update's batch: the row as stored now, then the count of rows touched.
TdsReply UpdateReply(const TdsTable &t, const QVariantList &row, qint64 touched)
{
    // The result has one column more than the table, and the number of rows touched is its last
    // value. Done(1) counts the single row of this answer, not the rows updated: with touched = 0
    // the answer still brings a row and ends in Done(1), but its last value is 0.
    return TdsReply().Columns(TdsColumns(t.columns) << TdsColumn::Int(QStringLiteral("n"))).Row(QVariantList(row) << touched).Done(1);
}

TdsReply CountReply(qint64 touched)
{
    // A delete has no row to read back, so the count travels alone in one unnamed column. Here too
    // Done(1) belongs to the answer's own row, even when touched is 0.
    return TdsReply().Columns({TdsColumn::Int(QString())}).Row({touched}).Done(1);
}

// Gives the raw bytes in the host's byte order, two per code unit and without a terminator, to
// compare with text parameters that are bound as binary. The bytes are copied, so the result may
// outlive the text.
QByteArray Utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

// Lets QtTest carry a TdsReply in its data tables, for addColumn and QFETCH. The macro has to
// stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(TdsReply)

class TestMssqlWrites : public QObject
{
    Q_OBJECT
private slots:
    void rowsTouchedAreCounted_data()
    {
        // The prefix is put before the update's own answer. A reader that took the first row count
        // it met for the update's count would get the cases with a trigger wrong.
        QTest::addColumn<TdsReply>("prefix");
        // QtTest checks the type of each streamed value against its column, and qint64 is long
        // long, so the rows below write 1LL and not 1.
        QTest::addColumn<qint64>("touched");
        QTest::addColumn<bool>("saved");
        // What goes before the batch's result: row counts (NOCOUNT off in a trigger), or none
        // (NOCOUNT on by the server's user options).
        QTest::newRow("one row, no counts") << TdsReply() << 1LL << true;
        QTest::newRow("none, no counts") << TdsReply() << 0LL << false;
        // Taking the trigger's 3 for the update's count would refuse a row that was in fact saved.
        QTest::newRow("a trigger's count first, one row") << TdsReply().Done(3) << 1LL << true;
        // The opposite trap: the trigger's 1 looks like one updated row, while the batch's own
        // count is 0 and the save has to fail.
        QTest::newRow("a trigger's count first, none") << TdsReply().Done(1) << 0LL << false;
        // The count must be exactly one, so more rows than one are refused as well as none.
        QTest::newRow("two rows") << TdsReply() << 2LL << false;
    }
    void rowsTouchedAreCounted()
    {
        QFETCH(TdsReply, prefix);
        QFETCH(qint64, touched);
        QFETCH(bool, saved);
        const TdsTable t = GoodsTable();
        TdsFixture s(t);
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        // The server converts the model to its code page and a trigger rounds the price.
        const QVariantList stored{1, QStringLiteral("Телевизор"), QStringLiteral("??"), 200};
        // In the failing cases the row read back is the old one. That matters, because a count of
        // 0 with a row that already holds the typed values is taken as stored, as
        // updateWhoseAnswerWasLost shows.
        s.server.On(QStringLiteral("UPDATE [Tovary]"), TdsReply(prefix).Append(UpdateReply(t, saved ? stored : t.rows[0], touched)));
        s.table.Edit();
        // This character lies outside the code page and takes two UTF-16 code units, which is why
        // the stored text above has two question marks.
        s.table.FieldByName(QStringLiteral("Модель"))->SetAsString(QString::fromUcs4(U"\U0001F4FA"));
        s.table.FieldByName(QStringLiteral("Цена"))->SetAsInteger(199);
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), saved ? QString() : RowChanged);
        QCOMPARE(s.server.Unscripted(), QStringList());
        if (!saved)
            return;
        // What the server stored is held, and the next change is checked against it.
        QCOMPARE(s.table.FieldByName(QStringLiteral("Модель"))->AsString(), QStringLiteral("??"));
        // 199 was typed and 200 came back: the field must show the answer's value, not the typed
        // one.
        QCOMPARE(s.table.FieldByName(QStringLiteral("Цена"))->AsInteger(), 200);
        s.table.Edit();
        s.table.FieldByName(QStringLiteral("Модель"))->SetAsString(QStringLiteral("Горизонт"));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        // Both updates match this text, so last() picks the one sent by the second Post().
        const TdsRequest second = s.server.RequestsContaining(QStringLiteral("UPDATE [Tovary]")).last();
        QVERIFY(second.values.contains(Utf16(QStringLiteral("??"))));
    }

    void updateWhoseAnswerWasLost()
    {
        // Saved again, the update touches no row (the values it compares are gone), and the row
        // read back holds what was written: the first attempt was stored.
        const TdsTable t = GoodsTable();
        TdsFixture s(t);
        s.table.Open();
        // The connection is dropped once, in place of the answer, so the client can't tell whether
        // the update was stored.
        s.server.CloseOn(QStringLiteral("UPDATE [Tovary]"), 1);
        s.table.Edit();
        s.table.FieldByName(QStringLiteral("Цена"))->SetAsInteger(111);
        QVERIFY(!ErrorOf([&] { s.table.Post(); }).isEmpty());
        // The failed save leaves the record in edit with its typed value, so that the same Post()
        // can be tried again.
        QCOMPARE(s.table.State(), TDataSetState::dsEdit);
        QVariantList now = t.rows[0];
        now[3] = 111;
        // The retry still compares the price with 100, but 111 is stored, so it touches 0 rows.
        // The row read back holds 111, equal to what was typed, and that turns the count of 0 into
        // a success.
        s.server.On(QStringLiteral("UPDATE [Tovary]"), UpdateReply(t, now, 0));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.State(), TDataSetState::dsBrowse);
        // Another value there is a conflict.
        s.table.Edit();
        // The script still answers with 0 rows touched and a price of 111. Now 112 was typed, the
        // two differ, and the save is refused.
        s.table.FieldByName(QStringLiteral("Цена"))->SetAsInteger(112);
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), RowChanged);
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    void deleteCountsTheRowsItTouched_data()
    {
        QTest::addColumn<TdsReply>("reply");
        QTest::addColumn<bool>("deleted");
        // The count is read from the result's row, as for updates: in the last case below, a
        // trigger's count of 1 comes before a result that says 0, and the delete must fail.
        QTest::newRow("one") << CountReply(1) << true;
        QTest::newRow("none, no counts") << CountReply(0) << false;
        QTest::newRow("none, a trigger's count first") << TdsReply().Done(1).Append(CountReply(0)) << false;
    }
    void deleteCountsTheRowsItTouched()
    {
        QFETCH(TdsReply, reply);
        QFETCH(bool, deleted);
        TdsFixture s(GoodsTable());
        s.table.Open();
        s.server.On(QStringLiteral("DELETE FROM [Tovary]"), reply);
        const QString error = ErrorOf([&] { s.table.Delete(); });
        QCOMPARE(error.isEmpty(), deleted);
        // Texts are compared as their UTF-16 bytes and the number of them.
        const QVariantList where{1LL, Utf16(QStringLiteral("Телевизор")), 18LL, Utf16(QStringLiteral("Рубин")), 10LL, 100LL};
        // The whole list is compared, which fixes the order too: the key, each text followed by
        // its length, then the price. The lengths are in bytes: "Телевизор" has 9 letters and
        // gives 18, "Рубин" has 5 and gives 10.
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("DELETE FROM [Tovary]")).last().values, where);
        // A refused delete keeps the row in the dataset.
        QCOMPARE(s.table.RecordCount(), deleted ? 0 : 1);
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    void columnsOfAnExistingDatabase()
    {
        // The length must be given: the value starts with a zero byte, and without the 8 the
        // constructor would stop there and make an empty array.
        const QByteArray version("\x00\x00\x00\x00\x00\x00\x07\xd1", 8);
        // Later lines address this row by position: 1 is the name, 3 the tinyint and 9 the row
        // version.
        TdsTable t{QStringLiteral("Postavshiki"),
                   {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Имя"), 50),
                    TdsColumn::NText(QStringLiteral("Заметка")), TdsColumn::TinyInt(QStringLiteral("Кол")),
                    TdsColumn::SmallInt(QStringLiteral("Мал")), TdsColumn::BigInt(QStringLiteral("ИНН")),
                    TdsColumn::Bit(QStringLiteral("Есть")), TdsColumn::Money(QStringLiteral("Цена")),
                    TdsColumn::Decimal(QStringLiteral("Сумма"), 18), TdsColumn::RowVersion(QStringLiteral("Версия"))},
                   {{1, QStringLiteral("Ёлка  "), QStringLiteral("текст"), 5, -3, 7707083893LL, 1, 12, 100, version}}};
        TdsFixture s(t);
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        // Runs in step with the values below. Bit, money and a decimal declared with 18 alone are
        // expected as integer fields as well, and the bigint value is past 32 bits, hence
        // AsLargeInt().
        const QStringList integers{"Кол", "Мал", "ИНН", "Есть", "Цена", "Сумма"};
        const QVariantList values{5, -3, 7707083893LL, 1, 12, 100};
        for (int i = 0; i < integers.size(); ++i) {
            QCOMPARE(s.table.FieldByName(integers[i])->DataType(), TFieldType::ftInteger);
            QCOMPARE(s.table.FieldByName(integers[i])->AsLargeInt(), values[i].toLongLong());
        }
        // The eight bytes are shown as 0x and 16 hex digits, leading zeros kept.
        QCOMPARE(s.table.FieldByName(QStringLiteral("Версия"))->AsString(), QStringLiteral("0x00000000000007D1"));
        QVERIFY(s.table.FieldByName(QStringLiteral("Версия"))->ReadOnly());

        // Typed values are held to what the column holds; lengths count UTF-16 code units.
        s.table.Edit();
        // The range is checked when the value is set, before any Post(), so the refused text sends
        // nothing to the server. A tinyint has no sign, so the lower end is 0.
        QCOMPARE(ErrorOf([&] { s.table.FieldByName(QStringLiteral("Кол"))->SetAsString(QStringLiteral("256")); }),
                 QStringLiteral("256 is not a valid value for field 'Кол'. The allowed range is 0 to 255"));
        QVERIFY(!ErrorOf([&] { s.table.FieldByName(QStringLiteral("Есть"))->SetAsString(QStringLiteral("2")); }).isEmpty());
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        // The emoji is a surrogate pair, so this is 49 + 2 = 51 code units for a column of 50,
        // although it is 50 characters to the eye.
        QCOMPARE(ErrorOf([&] { s.table.FieldByName(QStringLiteral("Имя"))->SetAsString(QStringLiteral("ё").repeated(49) + emoji); }),
                 QStringLiteral("Value for field 'Имя' is longer than 50 characters"));
        // 48 + 2 = 50 code units, just what the column holds.
        s.table.FieldByName(QStringLiteral("Имя"))->SetAsString(QStringLiteral("ё").repeated(48) + emoji);
        s.table.FieldByName(QStringLiteral("Кол"))->SetAsString(QStringLiteral("255"));

        // Key and row version stand for the row, the version bound as its bytes and never sent back.
        const QByteArray next("\x00\x00\x00\x00\x00\x00\x07\xd2", 8);
        QVariantList stored = t.rows[0];
        stored[1] = QStringLiteral("ё").repeated(48) + emoji;
        stored[3] = 255;
        stored[9] = next;
        // The reply brings the new row version along with the values. The dataset needs it,
        // because the version it held is out of date as soon as the update is stored.
        s.server.On(QStringLiteral("UPDATE [Postavshiki]"), UpdateReply(t, stored, 1));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        const TdsRequest update = s.server.RequestsContaining(QStringLiteral("UPDATE [Postavshiki]")).last();
        // Just the two changed columns are set, and the old name isn't compared, since the version
        // changes with any update of the row. The text travels as binary and is cast back on the
        // server. OUTPUT goes into a table variable because SQL Server refuses a bare OUTPUT on a
        // table with enabled triggers.
        QVERIFY2(update.text.contains(QStringLiteral("SET [Имя] = CAST(CAST(@P1 AS VARBINARY(MAX)) AS NVARCHAR(MAX)), [Кол] = @P2 "
                                                     "OUTPUT 1 INTO @n WHERE [Код] = @P3 AND [Версия] = @P4;")),
                 qPrintable(update.text));
        // Index 3 is @P4, as the list counts from 0. The version compared is the one read at
        // Open().
        QCOMPARE(update.values.value(3), QVariant(version));
        QCOMPARE(s.table.FieldByName(QStringLiteral("Версия"))->AsString(), QStringLiteral("0x00000000000007D2"));

        s.server.On(QStringLiteral("DELETE FROM [Postavshiki]"), CountReply(1));
        QCOMPARE(ErrorOf([&] { s.table.Delete(); }), QString());
        const TdsRequest del = s.server.RequestsContaining(QStringLiteral("DELETE FROM [Postavshiki]")).last();
        // The delete compares the version taken from the update's answer, ending in d2. With the
        // one read at Open() it would find no row on a real server.
        QCOMPARE(del.values, QVariantList({1LL, next}));
        QCOMPARE(s.server.Unscripted(), QStringList());

        // Declared integer fields open on these columns.
        TdsFixture declared(t);
        // The fields are added before Open(), which then has to accept an integer field on each of
        // these column types, money and decimal included.
        for (const QString &name : integers)
            declared.table.AddField(name, TFieldType::ftInteger);
        QCOMPARE(ErrorOf([&] { declared.table.Open(); }), QString());
    }

    void insertReadsItsRowBack()
    {
        TdsTable t = GoodsTable();
        TdsFixture s(t);
        s.table.Open();
        // Row counts of the batch's other statements before the rows.
        const TdsReply counts = TdsReply().Done(1).Done(1);
        // The key and the model in this row were not typed by anyone, so finding them in the
        // fields after Post() shows that they came from the answer. The two counts ahead of it
        // must be passed over.
        s.server.On(QStringLiteral("INSERT INTO [Tovary]"),
                    TdsReply(counts).Append(t.RowsReply({{7, QStringLiteral("Пылесос"), QStringLiteral("Вихрь"), 0}})));
        s.table.Append();
        s.table.FieldByName(QStringLiteral("Наименование"))->SetAsString(QStringLiteral("Пылесос"));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.FieldByName(QStringLiteral("Код"))->AsInteger(), 7);
        QCOMPARE(s.table.FieldByName(QStringLiteral("Модель"))->AsString(), QStringLiteral("Вихрь"));

        // The same for the batch with the key given, once the key is seen to be free.
        s.server.On(QStringLiteral("WHERE [Код] ="), t.RowsReply({}));
        // This batch contains INSERT INTO [Tovary] too, as the count of two below shows, so it
        // matches both scripted texts and needs the answer with key 9.
        s.server.On(QStringLiteral("SET IDENTITY_INSERT [Tovary] ON"),
                    TdsReply(counts).Append(t.RowsReply({{9, QStringLiteral("Утюг"), QString(), 0}})));
        QCOMPARE(ErrorOf([&] { s.table.InsertRowWithKey(9, {{QStringLiteral("Наименование"), QStringLiteral("Утюг")}}); }),
                 QString());
        const QList<TdsRequest> inserts = s.server.RequestsContaining(QStringLiteral("INSERT INTO [Tovary]"));
        QCOMPARE(inserts.size(), 2);
        for (const TdsRequest &insert : inserts) {
            QVERIFY2(insert.text.startsWith(QStringLiteral("SET NOCOUNT ON;")), qPrintable(insert.text));
            // The key is caught in a table variable, not returned by OUTPUT directly, because SQL
            // Server refuses a bare OUTPUT on a table that has enabled triggers.
            QVERIFY2(insert.text.contains(QStringLiteral("OUTPUT INSERTED.[Код] INTO @k")), qPrintable(insert.text));
        }
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    void saveAfterALostCommitIsNotStoredTwice_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("changedSince");
        // There is no case of a change without a stored row: with nothing stored, the retry is a
        // plain insert of whatever the fields hold.
        QTest::newRow("stored") << true << false;
        QTest::newRow("stored, a value changed since") << true << true;
        QTest::newRow("not stored") << false << false;
    }
    void saveAfterALostCommitIsNotStoredTwice()
    {
        QFETCH(bool, committed);
        QFETCH(bool, changedSince);
        TdsTable t = GoodsTable();
        TdsFixture s(t);
        s.table.Open();
        const QVariantList first{7, QStringLiteral("Пылесос"), QString(), 0};
        // Answers the first attempt alone. A later insert gets the answer with key 8 scripted
        // below, so the key in the dataset tells which attempt its row came from.
        s.server.On(QStringLiteral("INSERT INTO [Tovary]"), t.RowsReply({first}), 1);
        // The insert has been answered and the key 7 is known, but the commit's outcome is not.
        // That is what makes a lookup by key possible on the retry.
        s.server.CloseOn(QStringLiteral("COMMIT"), 1);
        s.table.Append();
        s.table.FieldByName(QStringLiteral("Наименование"))->SetAsString(QStringLiteral("Пылесос"));
        QVERIFY(!ErrorOf([&] { s.table.Post(); }).isEmpty());
        // Still in insert, so the second Post() starts from the new record and its typed values.
        QCOMPARE(s.table.State(), TDataSetState::dsInsert);

        // The second attempt looks for the key the first was given.
        s.server.On(QStringLiteral("WHERE [Код] ="), committed ? t.RowsReply({first}) : t.RowsReply({}));
        s.server.On(QStringLiteral("INSERT INTO [Tovary]"), t.RowsReply({{8, QStringLiteral("Пылесос"), QString(), 0}}));
        QVariantList changed = first;
        changed[3] = 45;
        // Scripted for all three cases, though the request count below expects an update just
        // where the price was changed between the attempts.
        s.server.On(QStringLiteral("UPDATE [Tovary]"), UpdateReply(t, changed, 1));
        if (changedSince)
            s.table.FieldByName(QStringLiteral("Цена"))->SetAsInteger(45);
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.State(), TDataSetState::dsBrowse);
        // A row found under the key must not be inserted again: one insert in all if the commit
        // went through, two if it did not.
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("INSERT INTO [Tovary]")).size(), committed ? 1 : 2);
        QCOMPARE(s.table.FieldByName(QStringLiteral("Код"))->AsInteger(), committed ? 7 : 8);
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("UPDATE [Tovary]")).size(), changedSince ? 1 : 0);
        const TdsRequest lookup = s.server.RequestsContaining(QStringLiteral("WHERE [Код] =")).first();
        // The lookup goes by the 7 from the first insert's answer, which the dataset has to
        // remember across the failed save.
        QCOMPARE(lookup.values.first(), QVariant(7LL));
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    // New goods with its own type row: the shared key comes from the space's sequence (made
    // where the database has none, moved past the greatest key the tables and their identities
    // hold) and is kept whole past 32 and 53 bits. The commit's answer is lost: the retry looks
    // up both rows under the key the first attempt took, finds them as typed, and writes nothing.
    void newGoodsAfterALostCommit_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::newRow("small") << qint64(7);
        // Past the greatest signed 32-bit number, 2147483647, so a key passed through an int
        // anywhere on its way would come back changed.
        QTest::newRow("over 2^31") << qint64(3000000010LL);
        // Addition binds tighter than the streaming operator, so the sum 9007199254740994 goes in
        // as one qint64.
        QTest::newRow("over 2^53") << (qint64(1) << 53) + 2;
    }
    void newGoodsAfterALostCommit()
    {
        QFETCH(qint64, key);
        TdsTable t = GoodsTable();
        t.columns[0] = TdsColumn::BigInt(QStringLiteral("Код")).Identity();
        const TdsTable types{QStringLiteral("Type_tovarov"),
                             {TdsColumn::BigInt(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Тип"), 50)},
                             {}};
        TdsFixture s(t);
        types.ScriptOn(s.server);
        TADOTable typeRows;
        // Both tables use one connection, so that the type row and the goods row can be kept or
        // undone by the same transaction.
        typeRows.SetConnection(&s.connection);
        typeRows.SetTableName(types.name);
        s.table.SetSharedKeyTables({QStringLiteral("Tovary"), QStringLiteral("Type_tovarov")});
        // The dataset calls this with the key of the new row, and the flag is handed on, so that
        // the type row can be looked up before it is inserted. The lambda holds typeRows by
        // reference, which must therefore outlive each Post() on the goods.
        s.table.SetOnNewRowCompanions([&](TDataSet &, const QVariant &k, bool mayBeStored) {
            typeRows.InsertRowWithKey(k, {{QStringLiteral("Тип"), QStringLiteral("Уборка")}}, mayBeStored);
        });
        s.table.Open();
        typeRows.Open();
        s.server.On(QStringLiteral("[Tovary_keys]"), TdsReply().Columns({TdsColumn::BigInt(QStringLiteral("k"))}).Row({key}).Done(1));
        const QVariantList goods{key, QStringLiteral("Пылесос"), QString(), 0};
        const QVariantList type{key, QStringLiteral("Уборка")};
        // In the first attempt no type row exists under the key, so one is inserted. The answer
        // scripted after the lost commit takes its place for the retry.
        s.server.On(QStringLiteral("SELECT * FROM [Type_tovarov] WHERE"), types.RowsReply({}));
        s.server.On(QStringLiteral("INSERT INTO [Tovary]"), t.RowsReply({goods}));
        s.server.On(QStringLiteral("INSERT INTO [Type_tovarov]"), types.RowsReply({type}));
        s.server.CloseOn(QStringLiteral("COMMIT"), 1);
        s.table.Append();
        s.table.FieldByName(QStringLiteral("Наименование"))->SetAsString(QStringLiteral("Пылесос"));
        QVERIFY(!ErrorOf([&] { s.table.Post(); }).isEmpty());
        QCOMPARE(s.table.State(), TDataSetState::dsInsert);

        // Both lookups now find the rows as they were typed. These answers must not be scripted
        // before the first Post(), which has to see the key as free.
        s.server.On(QStringLiteral("SELECT * FROM [Tovary] WHERE"), t.RowsReply({goods}));
        s.server.On(QStringLiteral("SELECT * FROM [Type_tovarov] WHERE"), types.RowsReply({type}));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.State(), TDataSetState::dsBrowse);
        QCOMPARE(s.table.FieldByName(QStringLiteral("Код"))->AsLargeInt(), key);
        for (const QString &table : {QStringLiteral("[Tovary]"), QStringLiteral("[Type_tovarov]")}) {
            const QList<TdsRequest> inserts = s.server.RequestsContaining(QStringLiteral("INSERT INTO ") + table);
            // One insert per table over both attempts: the retry found the rows and added none.
            QCOMPARE(inserts.size(), 1);
            QVERIFY(inserts.first().values.contains(QVariant(qlonglong(key))));
            const QList<TdsRequest> lookups = s.server.RequestsContaining(QStringLiteral("SELECT * FROM %1 WHERE").arg(table));
            QVERIFY(!lookups.isEmpty());
            QCOMPARE(lookups.last().values.first(), QVariant(qlonglong(key)));
        }
        const QList<TdsRequest> taken = s.server.RequestsContaining(QStringLiteral("[Tovary_keys]"));
        // The retry keeps the key it already has. A second number from the sequence would make it
        // look for rows under a key that was not used.
        QCOMPARE(taken.size(), 1);
        // Making the sequence, moving it and taking a number all go in one batch. The greatest key
        // present is not enough to start from: IDENT_CURRENT also covers keys handed out to rows
        // that have since been deleted.
        for (const QString &part : {QStringLiteral("CREATE SEQUENCE [Tovary_keys] AS bigint"), QStringLiteral("NEXT VALUE FOR [Tovary_keys]"),
                                    QStringLiteral("SELECT MAX([Код]) AS k FROM [Type_tovarov]"),
                                    QStringLiteral("IDENT_CURRENT(N'[Type_tovarov]')"), QStringLiteral("OBJECT_ID(N'[Tovary_keys]', N'SO')"),
                                    QStringLiteral("sp_sequence_get_range @sequence_name = N'Tovary_keys'")})
            QVERIFY2(taken.first().text.contains(part), qPrintable(taken.first().text));
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    // A new employee with his position row, under his table's identity (no sequence, no
    // IDENTITY_INSERT for him): a position row under his key is refused before his row is kept;
    // after a lost commit the retry finds both rows as typed and writes nothing.
    void newEmployeeWithHisRows()
    {
        const TdsTable staff{QStringLiteral("Salespeople"),
                             {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("ФИО"), 50)},
                             {}};
        const TdsTable positions{QStringLiteral("Doljnosti"),
                                 {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Наименвание"), 50)},
                                 {}};
        TdsFixture s(staff);
        positions.ScriptOn(s.server);
        TDataSource staffSource;
        staffSource.SetDataSet(&s.table);
        TADOTable position;
        position.setObjectName(QStringLiteral("ADOTDoljnosti"));
        position.SetConnection(&s.connection);
        position.SetTableName(positions.name);
        position.SetIndexFieldNames(QStringLiteral("Код"));
        position.SetMasterFields(QStringLiteral("Код"));
        // The position rows follow the employee through the key, so a new position has no key of
        // its own until the employee's insert returns one.
        position.SetMasterSource(&staffSource);
        s.table.SetSharedKeyTables({staff.name, positions.name}, true);
        s.table.Open();
        position.Open();
        const QVariantList employee{7, QStringLiteral("Смирнова Анна")};
        const QVariantList cashier{7, QStringLiteral("Кассир")};
        s.server.On(QStringLiteral("INSERT INTO [Salespeople]"), staff.RowsReply({employee}));
        // The server gives the employee the key 7, but someone else's position is already stored
        // under it. The answer is given once, so the next attempt can see its key as free.
        s.server.On(QStringLiteral("SELECT * FROM [Doljnosti] WHERE"), positions.RowsReply({{7, QStringLiteral("Чужая")}}), 1);
        s.table.Append();
        position.Append();
        s.table.FieldByName(QStringLiteral("ФИО"))->SetAsString(QStringLiteral("Смирнова Анна"));
        position.FieldByName(QStringLiteral("Наименвание"))->SetAsString(QStringLiteral("Кассир"));
        // Posting the employee also stores the pending position, which is not posted by itself
        // anywhere in this test.
        QCOMPARE(ErrorOf([&] { s.table.Post(); }),
                 QStringLiteral("The new rows were not stored: a row of Doljnosti already holds the key 7 they were to carry"));
        // The employee had been inserted before the clash was found, so his row has to be rolled
        // back.
        QVERIFY(!s.server.RequestsContaining(QStringLiteral("ROLLBACK")).isEmpty());

        // SQL Server does not give back an identity value after a rollback, so the next attempt
        // gets 8 and not 7.
        s.server.On(QStringLiteral("INSERT INTO [Salespeople]"), staff.RowsReply({{8, employee[1]}}));
        s.server.On(QStringLiteral("SELECT * FROM [Doljnosti] WHERE"), positions.RowsReply({}), 1);
        s.server.On(QStringLiteral("INSERT INTO [Doljnosti]"), positions.RowsReply({{8, cashier[1]}}));
        s.server.CloseOn(QStringLiteral("COMMIT"), 1);
        QVERIFY(!ErrorOf([&] { s.table.Post(); }).isEmpty());
        // The position stays in insert with its typed text, like the employee's row, so the retry
        // has both to work with.
        QCOMPARE(position.State(), TDataSetState::dsInsert);

        // His name was corrected between the attempts: it goes to the row the first one stored.
        const QVariantList corrected{8, QStringLiteral("Смирнова Анна Петровна")};
        s.table.FieldByName(QStringLiteral("ФИО"))->SetAsString(corrected[1].toString());
        s.server.On(QStringLiteral("SELECT * FROM [Salespeople] WHERE"), staff.RowsReply({corrected}));
        // Answers the retry's first lookup, though it is scripted after the lasting answer above.
        // It must show the old name, or the retry would find nothing to correct and send no
        // update.
        s.server.On(QStringLiteral("SELECT * FROM [Salespeople] WHERE"), staff.RowsReply({{8, employee[1]}}), 1);
        s.server.On(QStringLiteral("UPDATE [Salespeople]"), UpdateReply(staff, corrected, 1));
        // The position is found as typed, so it is neither inserted nor updated again.
        s.server.On(QStringLiteral("SELECT * FROM [Doljnosti] WHERE"), positions.RowsReply({{8, cashier[1]}}));
        QCOMPARE(ErrorOf([&] { s.table.Post(); }), QString());
        QCOMPARE(s.table.FieldByName(QStringLiteral("Код"))->AsInteger(), 8);
        QCOMPARE(s.table.FieldByName(QStringLiteral("ФИО"))->AsString(), corrected[1].toString());
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("UPDATE [Salespeople]")).size(), 1);
        QCOMPARE(position.State(), TDataSetState::dsBrowse);
        QCOMPARE(position.FieldByName(QStringLiteral("Наименвание"))->AsString(), QStringLiteral("Кассир"));
        // The refused attempt and the one with the lost commit sent one insert each; the last
        // attempt sent none.
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("INSERT INTO [Salespeople]")).size(), 2);
        // The first attempt stopped at the lookup, before its position was inserted, so the single
        // insert is the second attempt's.
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("INSERT INTO [Doljnosti]")).size(), 1);
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("IDENTITY_INSERT [Salespeople]")).size(), 0);
        // No batch mentions a key sequence: this table's own identity gives out the shared key.
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("_keys")).size(), 0);
        QCOMPARE(s.server.Unscripted(), QStringList());
    }

    void identityInsertRefusedNamesThePermission()
    {
        const TdsTable t = GoodsTable();
        TdsFixture s(t);
        s.table.Open();
        s.server.On(QStringLiteral("WHERE [Код] ="), t.RowsReply({}));
        // The refused SET does not end the batch, so the insert after it fails too and two errors
        // arrive. The first names the cause and the second is its result, so a message built from
        // the last error alone would mislead.
        s.server.On(QStringLiteral("SET IDENTITY_INSERT [Tovary] ON"),
                    TdsReply()
                        .Error(1088, 16, QStringLiteral("Cannot find the object \"Tovary\" because it does not exist or you do "
                                                        "not have permissions."))
                        .Error(544, 16, QStringLiteral("Cannot insert explicit value for identity column in table 'Tovary' "
                                                       "when IDENTITY_INSERT is set to OFF."))
                        .Done());
        const QString error = ErrorOf([&] { s.table.InsertRowWithKey(9, {{QStringLiteral("Наименование"), QStringLiteral("Утюг")}}); });
        QVERIFY2(error.contains(QStringLiteral("Cannot find the object \"Tovary\"")), qPrintable(error));
        // The server's text leaves open whether the table is missing or a right is, so the dataset
        // must add the permission needed and the statement that grants it.
        QVERIFY2(error.contains(QStringLiteral("needs the ALTER permission on the table, which this login lacks: "
                                               "GRANT ALTER ON [Tovary] TO the login")),
                 qPrintable(error));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMssqlWrites)
#include "tst_mssqlwrites.moc"
