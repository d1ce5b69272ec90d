// The lookup cursor's order as built in one go over many rows whose folded names share long
// beginnings, and the order kept when a post leaves the name alone or changes only its case.
#include "LookupTableFixture.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TLookupCursor.h"
#include "platform/db/lookup/TextFold.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

struct Fixture : LookupTableFixture
{

    // Names made of a few long stems (so that runs of equal leading bytes are long), letter
    // case changes, exact repeats, names that begin other names, NULL, the empty name and
    // characters whose folding is longer than themselves.
    explicit Fixture(int rows)
    {
        const QStringList stems = Stems();
        QRandomGenerator random(20240611);
        QSqlQuery insert(connection.Database());
        QVERIFY(insert.prepare(R"(INSERT INTO "T"("Имя","Цена") VALUES (?, ?))"));
        connection.Database().transaction();
        for (int i = 0; i < rows; ++i) {
            QVariant text;
            const int pick = random.bounded(40);
            if (pick == 0)
                text = QVariant(QMetaType::fromType<QString>());
            else if (pick == 1)
                text = QStringLiteral("");    // empty, not NULL
            else {
                QString t = stems[random.bounded(stems.size())];
                for (int n = random.bounded(0, 4); n > 0; --n)
                    t += QChar(u'0' + random.bounded(3));
                text = t;
            }
            insert.addBindValue(text);
            insert.addBindValue(random.bounded(100));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        connection.Database().commit();
        OpenTable();
    }

    std::vector<TRowStore::Record> Order()
    {
        TLookupCursor &cursor = Cursor();
        std::vector<TRowStore::Record> order;
        for (cursor.ClearFilter(); !cursor.Eof(); cursor.Next())
            order.push_back(cursor.CurrentRecord());
        return order;
    }

    // NULL first, then folded name, name, record number.
    std::vector<TRowStore::Record> ExpectedOrder() const
    {
        const TRowStore &store = table.Store();
        const int column = name->StoreColumn();
        std::vector<TRowStore::Record> records = table.AllRecords();
        const auto key = [&](TRowStore::Record r) {
            const bool isNull = store.IsNull(r, column);
            const std::string text(store.TextBytes(r, column));
            return std::make_tuple(!isNull, TextFold::Folded(text), text, r);
        };
        std::sort(records.begin(), records.end(), [&](TRowStore::Record a, TRowStore::Record b) { return key(a) < key(b); });
        return records;
    }

    // The record the cursor finds from its first row, -1 for none.
    qint64 Search(const QString &criterion)
    {
        TLookupCursor &cursor = Cursor();
        cursor.ClearFilter();
        return cursor.Find(TCriterion(criterion)) ? qint64(cursor.CurrentRecord()) : -1;
    }

    // The first record in the order whose folded name begins with the folded text (exact: is).
    qint64 Expected(const QString &text, bool exact, const std::vector<TRowStore::Record> &order)
    {
        const QByteArray utf8 = text.toUtf8();
        const std::string wanted = TextFold::Folded(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        const TRowStore &store = table.Store();
        for (TRowStore::Record record : order) {
            if (store.IsNull(record, name->StoreColumn()))
                continue;
            const std::string folded = TextFold::Folded(store.TextBytes(record, name->StoreColumn()));
            if (exact ? folded == wanted : folded.starts_with(wanted))
                return record;
        }
        return -1;
    }

    // Every beginning of the stems, cut after each character, as typed in either case, finds
    // what going through the rows in order finds; so do texts that no name begins with.
    void CheckSearches()
    {
        QStringList texts{"Телевизор Samsung UF", "abcdefgha", "abcdefgh0", "ёлкб", "Straßf", "zzz"};
        for (const QString &stem : Stems()) {
            for (int length = 1; length <= stem.size(); ++length)
                texts << stem.left(length) << stem.left(length).toUpper();
        }
        const std::vector<TRowStore::Record> order = ExpectedOrder();
        for (const QString &text : std::as_const(texts))
            QCOMPARE(Search(QStringLiteral("Имя LIKE '%1*'").arg(text)), Expected(text, false, order));
        QCOMPARE(Search(QStringLiteral("Имя = ''")), Expected(QString(), true, order));
        QCOMPARE(Search(QStringLiteral("Имя = 'abcdefgh'")), Expected(QStringLiteral("abcdefgh"), true, order));
    }

    static QStringList Stems()
    {
        return {"Телевизор Samsung UE", "телевизор samsung ue", "ТЕЛЕВИЗОР SAMSUNG", "Телевизор",
                "Straße ",              "STRASSE ",             "strasse",           "Ёлка ",
                "ёлка",                 "ab",                   "abcdefgh",          "abcdefghi"};
    }
};

} // namespace

class TestLookupBuild : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheOrderOfManyLongSharedNames();
    void keepsOrderWhenAPostLeavesTheNameOrOnlyItsCase();
    void findsAsTheRowsDoThroughPostsAndRefresh();
    void keepsItsPlaceThroughARefreshOfManyChanges_data();
    void keepsItsPlaceThroughARefreshOfManyChanges();
    void takesUpChangesNobodySearchedFor();
};

void TestLookupBuild::buildsTheOrderOfManyLongSharedNames()
{
    Fixture f(3000);
    QCOMPARE(f.Order(), f.ExpectedOrder());
    f.table.Refresh();      // built again from scratch
    QCOMPARE(f.Order(), f.ExpectedOrder());
}

void TestLookupBuild::keepsOrderWhenAPostLeavesTheNameOrOnlyItsCase()
{
    Fixture f(400);
    QRandomGenerator random(7);
    for (int step = 0; step < 200; ++step) {
        f.table.SetRecNo(1 + random.bounded(f.table.RecordCount()));
        const QString old = f.name->AsString();
        // The cursor stands on a row of its own; the edit must not move it elsewhere.
        TLookupCursor &cursor = f.Cursor();
        cursor.ClearFilter();
        for (int n = random.bounded(f.table.RecordCount()); n > 0; --n)
            cursor.Next();
        const TRowStore::Record standing = cursor.CurrentRecord();
        f.table.Edit();
        switch (step % 3) {
        case 0:
            f.price->SetAsInteger(f.price->AsInteger() + 1);    // the name stays
            break;
        case 1:
            f.name->SetAsString(old.toUpper());                  // the folded name stays
            break;
        default:
            f.name->SetAsString(old.toLower());
            break;
        }
        f.table.Post();
        QCOMPARE(f.Cursor().CurrentRecord(), standing);
        QCOMPARE(f.Order(), f.ExpectedOrder());
    }
}

// Many rows, so that the held keys have many runs; posts that move names across the order and
// to and from NULL, and a Refresh that hears what another user changed, added and deleted.
void TestLookupBuild::findsAsTheRowsDoThroughPostsAndRefresh()
{
    Fixture f(1500);
    f.CheckSearches();
    QRandomGenerator random(99);
    const QStringList stems = Fixture::Stems();
    for (int step = 0; step < 120; ++step) {
        f.table.SetRecNo(1 + random.bounded(f.table.RecordCount()));
        f.table.Edit();
        if (step % 10 == 0)
            f.name->Clear();
        else
            f.name->SetAsString(stems[random.bounded(stems.size())] + QString::number(random.bounded(100)));
        f.table.Post();
        if (step % 3 == 0) {
            f.table.Append();
            f.name->SetAsString(stems[random.bounded(stems.size())].left(1 + random.bounded(9)));
            f.table.Post();
        }
    }
    f.CheckSearches();
    f.Exec(R"(UPDATE "T" SET "Имя" = 'Ёлка ' || "Код" WHERE "Код" % 97 = 0)");
    f.Exec(R"(UPDATE "T" SET "Имя" = NULL WHERE "Код" % 89 = 0)");
    f.Exec(R"(DELETE FROM "T" WHERE "Код" % 83 = 0)");
    f.Exec(R"(INSERT INTO "T"("Имя","Цена") VALUES ('aa', 1), ('abcdefgh', 2), ('ТЕЛЕВИЗОР', 3))");
    f.table.Refresh();
    QCOMPARE(f.Order(), f.ExpectedOrder());
    f.CheckSearches();
}

void TestLookupBuild::keepsItsPlaceThroughARefreshOfManyChanges_data()
{
    QTest::addColumn<QString>("standing");
    QTest::newRow("on a row the Refresh leaves") << "kept";
    QTest::newRow("on a row another user renamed") << "renamed";
    QTest::newRow("on a row another user deleted") << "deleted";
    QTest::newRow("after the last row") << "end";
}

// A Refresh that brings many changes at once (renamed rows move across the order, rows go and
// come): the cursor stays on its row, or, its row gone, on the first row after it that stays;
// the order and every search are as the rows are, before and after the keys are made again.
void TestLookupBuild::keepsItsPlaceThroughARefreshOfManyChanges()
{
    QFETCH(QString, standing);
    Fixture f(1500);
    TLookupCursor &cursor = f.Cursor();
    const std::vector<TRowStore::Record> before = f.Order();
    QCOMPARE(before, f.ExpectedOrder());
    const auto keyOf = [&](TRowStore::Record record) {
        return f.table.Store().IntegerValue(record, f.kod->StoreColumn());
    };
    // Renamed: every key divisible by 7; deleted: by 11 (not by 7).
    const std::size_t place = before.size() / 2;
    std::size_t at = place;
    const auto wanted = [&](std::int64_t key) {
        return standing == "renamed" ? key % 7 == 0 : standing == "deleted" ? key % 11 == 0 && key % 7 != 0
                                                                           : key % 7 != 0 && key % 11 != 0;
    };
    if (standing != "end") {
        while (!wanted(keyOf(before[at])))
            ++at;
    } else {
        at = before.size();
    }
    std::optional<TRowStore::Record> expected;
    if (standing == "kept" || standing == "renamed") {
        expected = before[at];
    } else if (standing == "deleted") {
        for (std::size_t i = at + 1; i < before.size() && !expected; ++i) {
            if (keyOf(before[i]) % 7 != 0 && keyOf(before[i]) % 11 != 0)
                expected = before[i];
        }
    }
    cursor.ClearFilter();
    for (std::size_t i = 0; i < at; ++i)
        cursor.Next();

    f.Exec(R"(UPDATE "T" SET "Имя" = 'Ёлка ' || (2000 - "Код") WHERE "Код" % 7 = 0)");
    f.Exec(R"(DELETE FROM "T" WHERE "Код" % 11 = 0 AND "Код" % 7 <> 0)");
    f.Exec(R"(INSERT INTO "T"("Имя","Цена") VALUES ('aa', 1), ('abcdefgh', 2), ('ТЕЛЕВИЗОР', 3), (NULL, 4))");
    f.table.BeginRefresh();   // as the navigator starts it: the changes come as changes
    QTRY_VERIFY_WITH_TIMEOUT(!f.table.Refreshing(), 10000);

    if (expected)
        QCOMPARE(cursor.CurrentRecord(), *expected);
    else
        QVERIFY(cursor.Eof());
    QCOMPARE(f.Order(), f.ExpectedOrder());
    f.CheckSearches();   // before the keys are made again
    TBackgroundTasks::WaitForAll();
    f.CheckSearches();
}

// Refreshes that each bring a change to every row, with no search between them: the order the
// next search uses is still the rows' own.
void TestLookupBuild::takesUpChangesNobodySearchedFor()
{
    Fixture f(1000);
    QCOMPARE(f.Order(), f.ExpectedOrder());
    for (int round = 0; round < 6; ++round) {
        f.Exec(QStringLiteral(R"(UPDATE "T" SET "Имя" = 'Ёлка ' || ((%1 * "Код") %% 1009))").arg(round + 2).replace("%%", "%"));
        f.table.BeginRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!f.table.Refreshing(), 10000);
    }
    QCOMPARE(f.Order(), f.ExpectedOrder());
    f.CheckSearches();
}

QTEST_GUILESS_MAIN(TestLookupBuild)
#include "tst_lookupbuild.moc"
