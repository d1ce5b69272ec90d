// The lookup cursor of a table dataset on a real SQLite file: its order, Find from the current
// row, and the order kept right while the dataset posts, inserts, deletes and refreshes.
#include "LookupTableFixture.h"
#include "support/ErrorOf.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TLookupCursor.h"
#include "support/IcuFold.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// Rows in an order unlike the sorted one; one NULL name, one empty name, ties of case and exact
// duplicates.
const char *const Rows[] = {
    R"((1,'Телевизор Рубин',100))", R"((2,'телефон',9))",  R"((3,'Тапочки',10))", R"((4,'ТЕЛЕГА',NULL))",
    R"((5,'Утюг',30))",             R"((6,NULL,5))",       R"((7,'',7))",         R"((8,'Телевизор',200))",
    R"((9,'Иванов',1))",            R"((10,'ИВАНОВ',2))",  R"((11,'иванов',3))",  R"((12,'Петров',4))",
    R"((13,'Петров',4))",           R"((14,'O''Brien',50))",
};

QStringList DefaultRows()
{
    QStringList rows;
    for (const char *row : Rows)
        rows << QString::fromUtf8(row);
    return rows;
}

// One row per name, keyed 1, 2, ... in the order given; "NULL" stands for a NULL name.
QStringList RowsNamed(const QStringList &names)
{
    QStringList rows;
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i] == u"NULL" ? QStringLiteral("NULL") : u'\'' + names[i] + u'\'';
        rows << QStringLiteral("(%1,%2,0)").arg(i + 1).arg(name);
    }
    return rows;
}

struct Fixture : LookupTableFixture
{
    Fixture() : Fixture(DefaultRows()) {}

    // rows: "(key,name,price)" value lists in SQL.
    explicit Fixture(const QStringList &rows)
    {
        Exec(QStringLiteral(R"(INSERT INTO "T"("Код","Имя","Цена") VALUES )") + rows.join(u','));
        OpenTable();
    }

    // Searches from the first row, as the searches by name do; empty when nothing is found.
    QString Search(const QString &criterion, const QString &field = QStringLiteral("Имя"))
    {
        TLookupCursor &cursor = Cursor(field);
        cursor.ClearFilter();
        return cursor.Find(TCriterion(criterion)) ? Describe(cursor.CurrentRecord()) : QString();
    }

    // The whole order of the cursor, walked from its first row.
    QStringList Order(const QString &field = QStringLiteral("Имя"))
    {
        TLookupCursor &cursor = Cursor(field);
        QStringList order;
        for (cursor.ClearFilter(); !cursor.Eof(); cursor.Next())
            order << Describe(cursor.CurrentRecord());
        return order;
    }

    // The order worked out from scratch: NULL first, then folded name, name, record number.
    QStringList ExpectedOrder() const
    {
        const TRowStore &store = table.Store();
        const int column = name->StoreColumn();
        std::vector<TRowStore::Record> records = table.AllRecords();
        std::sort(records.begin(), records.end(), [&](TRowStore::Record a, TRowStore::Record b) {
            const bool aNull = store.IsNull(a, column);
            const bool bNull = store.IsNull(b, column);
            if (aNull != bNull)
                return aNull;
            const auto key = [&](TRowStore::Record r) {
                return std::make_tuple(IcuFolded(store.TextBytes(r, column)), std::string(store.TextBytes(r, column)));
            };
            if (!aNull && key(a) != key(b))
                return key(a) < key(b);
            return a < b;
        });
        QStringList order;
        for (TRowStore::Record record : records)
            order << Describe(record);
        return order;
    }

    void Rename(int key, const QString &newName)
    {
        QVERIFY(table.Locate("Код", key));
        table.Edit();
        name->SetAsString(newName);
        table.Post();
    }
};

} // namespace

class TestLookupCursor : public QObject
{
    Q_OBJECT
private slots:
    void ordersByFoldedNameThenNameThenRecord();
    void ordersEdgeCasesAsWritten_data();
    void ordersEdgeCasesAsWritten();
    void findsTheRowThatSortsFirst_data();
    void findsTheRowThatSortsFirst();
    void findsForwardFromTheCurrentRow();
    void scansForOtherFieldsAndOperators();
    void ordersIntegersNumerically();
    void ordersWideIntegersByTheirValue();
    void keepsOrderAfterPostInsertDelete();
    void keepsOrderThroughManyRandomChanges();
    void rebuildsAfterRefreshAndReopen();
    void findsTheSameRowsBeforeTheOrderIsBuilt();
    void searchesEveryRowOfADetail();
    void refusesUnknownFieldAndClosedDataset();
};

void TestLookupCursor::ordersByFoldedNameThenNameThenRecord()
{
    Fixture f;
    // NULL first; Latin before Cyrillic (code point order of the folded names); a tie of folded
    // names by the names themselves (upper case first), then by record.
    const QStringList expected{
        "NULL#6",    "#7",        "O'Brien#14", "ИВАНОВ#10",   "Иванов#9",          "иванов#11", "Петров#12",
        "Петров#13", "Тапочки#3", "Телевизор#8", "Телевизор Рубин#1", "ТЕЛЕГА#4", "телефон#2", "Утюг#5",
    };
    QCOMPARE(f.Order(), expected);
    QCOMPARE(f.ExpectedOrder(), expected);
    QCOMPARE(f.lookup.RecordCount(), 14);
}

// Expectations written out by hand: folded names in code point order (so "ё" after "я"), ties by
// the names' own bytes, NULL before the empty name.
void TestLookupCursor::ordersEdgeCasesAsWritten_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ß and ss") << QStringList{"strasse", "Straße", "Straßd", "Strasse", "STRASSE"}
                              << QStringList{"Straßd#3", "STRASSE#5", "Strasse#4", "Straße#2", "strasse#1"};
    QTest::newRow("Ё and е") << QStringList{"ёлка", "Елка", "Жук", "Ёлка", "елка", "Яма"}
                             << QStringList{"Елка#2", "елка#5", "Жук#3", "Яма#6", "Ёлка#4", "ёлка#1"};
    QTest::newRow("NULL and empty") << QStringList{"б", "NULL", "", "А", "NULL"}
                                    << QStringList{"NULL#2", "NULL#5", "#3", "А#4", "б#1"};
}

void TestLookupCursor::ordersEdgeCasesAsWritten()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    Fixture f(RowsNamed(names));
    QCOMPARE(f.Order(), expected);
}

void TestLookupCursor::findsTheRowThatSortsFirst_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("found");

    QTest::newRow("first by name, not by grid order") << "Имя LIKE 'Тел*'" << "Телевизор#8";
    QTest::newRow("lower case text") << "Имя LIKE 'теле*'" << "Телевизор#8";
    QTest::newRow("narrower") << "Имя LIKE 'телег*'" << "ТЕЛЕГА#4";
    QTest::newRow("narrower still") << "Имя LIKE 'Телеф*'" << "телефон#2";
    QTest::newRow("blank in prefix") << "Имя LIKE 'Телевизор *'" << "Телевизор Рубин#1";
    QTest::newRow("case tie: sorts by the name itself") << "Имя LIKE 'иван*'" << "ИВАНОВ#10";
    QTest::newRow("exact duplicate: lower record") << "Имя LIKE 'Петров*'" << "Петров#12";
    QTest::newRow("apostrophe in # signs") << "Имя LIKE #o'b*#" << "O'Brien#14";
    QTest::newRow("everything non-null") << "Имя LIKE '*'" << "#7";
    QTest::newRow("empty name") << "Имя = ''" << "#7";
    QTest::newRow("equality ignores case") << "Имя = 'утюг'" << "Утюг#5";
    QTest::newRow("equality is not a prefix") << "Имя = 'Утю'" << "";
    QTest::newRow("no name begins so") << "Имя LIKE 'Х*'" << "";
    QTest::newRow("past the last key") << "Имя LIKE 'я*'" << "";
    QTest::newRow("bracketed, lower-case field name") << "[имя] LIKE 'у*'" << "Утюг#5";
}

void TestLookupCursor::findsTheRowThatSortsFirst()
{
    QFETCH(QString, criterion);
    QFETCH(QString, found);
    Fixture f;
    QCOMPARE(f.Search(criterion), found);
}

void TestLookupCursor::findsForwardFromTheCurrentRow()
{
    Fixture f;
    TLookupCursor &cursor = f.Cursor();
    cursor.ClearFilter();
    QCOMPARE(f.Describe(cursor.CurrentRecord()), QString("NULL#6"));
    QVERIFY(cursor.Find(TCriterion("Имя LIKE 'Тел*'")));
    QCOMPARE(f.Describe(cursor.CurrentRecord()), QString("Телевизор#8"));
    // Find starts at the current row itself ...
    QVERIFY(cursor.Find(TCriterion("Имя LIKE 'Тел*'")));
    QCOMPARE(f.Describe(cursor.CurrentRecord()), QString("Телевизор#8"));
    cursor.Next();
    QVERIFY(cursor.Find(TCriterion("Имя LIKE 'Тел*'")));
    QCOMPARE(f.Describe(cursor.CurrentRecord()), QString("Телевизор Рубин#1"));
    // ... and never looks back; a miss leaves the cursor after its last row.
    QVERIFY(!cursor.Find(TCriterion("Имя LIKE 'Иван*'")));
    QVERIFY(cursor.Eof());
    QCOMPARE(ErrorOf([&] { cursor.CurrentRecord(); }),
             QString("T: Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record"));
    cursor.ClearFilter();
    QVERIFY(cursor.Find(TCriterion("Имя LIKE 'Иван*'")));
    QCOMPARE(f.Describe(cursor.CurrentRecord()), QString("ИВАНОВ#10"));
    // The dataset's own current row and order are not touched.
    QCOMPARE(f.table.RecNo(), 1);
    QCOMPARE(f.table.FieldByName("Код")->AsInteger(), 1);
}

void TestLookupCursor::scansForOtherFieldsAndOperators()
{
    Fixture f;
    // Ordered by name, searching the price: the first row by name that meets it.
    QCOMPARE(f.Search("Цена >= 100"), QString("Телевизор#8"));
    QCOMPARE(f.Search("Цена = 4"), QString("Петров#12"));
    QCOMPARE(f.Search("Цена < 0"), QString());
    // Operators other than a prefix or an equality scan the name itself.
    QCOMPARE(f.Search("Имя > 'т'"), QString("Тапочки#3"));
    QCOMPARE(f.Search("Имя <> ''"), QString("O'Brien#14"));
    // Without an order the cursor walks the dataset's own order.
    QCOMPARE(f.Search("Имя LIKE 'Тел*'", QString()), QString("Телевизор Рубин#1"));
}

void TestLookupCursor::ordersIntegersNumerically()
{
    Fixture f;
    const QStringList order = f.Order("Цена");
    QCOMPARE(order.first(), QString("ТЕЛЕГА#4"));           // the NULL price
    QCOMPARE(order.mid(1, 3), QStringList({"Иванов#9", "ИВАНОВ#10", "иванов#11"}));
    QCOMPARE(order.mid(order.size() - 3), QStringList({"O'Brien#14", "Телевизор Рубин#1", "Телевизор#8"}));
    QCOMPARE(f.Search("Цена >= 10", "Цена"), QString("Тапочки#3"));
    QCOMPARE(f.Search("Цена = 9", "Цена"), QString("телефон#2"));
    // Back to the name: re-sorted.
    QCOMPARE(f.Order(), f.ExpectedOrder());
}

// Integers beyond 32 bits order and find by their whole value (4294967301 cut to 32 bits is 5).
void TestLookupCursor::ordersWideIntegersByTheirValue()
{
    Fixture f({"(1,'a',4294967301)", "(2,'b',10)", "(3,'c',-4294967296)", "(5000000000,'d',0)"});
    QCOMPARE(f.Order("Цена"), QStringList({"c#3", "d#5000000000", "b#2", "a#1"}));
    QCOMPARE(f.Search("Цена = 4294967301", "Цена"), QString("a#1"));
    QCOMPARE(f.Search("Цена = 5", "Цена"), QString());
}

void TestLookupCursor::keepsOrderAfterPostInsertDelete()
{
    Fixture f;
    QCOMPARE(f.Search("Имя LIKE 'Тел*'"), QString("Телевизор#8"));

    f.Rename(8, "Антенна");                                 // an edit moves the row
    QCOMPARE(f.Search("Имя LIKE 'Тел*'"), QString("Телевизор Рубин#1"));
    QCOMPARE(f.Search("Имя LIKE 'ант*'"), QString("Антенна#8"));
    QCOMPARE(f.Order(), f.ExpectedOrder());

    f.table.Append();                                       // an inserted row joins
    f.name->SetAsString("Телевизор Альфа");
    f.table.Post();
    const QString added = f.Search("Имя LIKE 'Тел*'");
    QVERIFY2(added.startsWith("Телевизор Альфа#"), qPrintable(added));
    QCOMPARE(f.Order(), f.ExpectedOrder());

    f.table.Insert();                                       // a new row nobody posts does not
    f.name->SetAsString("Тапки");
    f.table.Cancel();
    QCOMPARE(f.Search("Имя LIKE 'Тапк*'"), QString());

    QVERIFY(f.table.Locate("Имя", "Телевизор Альфа"));     // a deleted row leaves
    f.table.Delete();
    QCOMPARE(f.Search("Имя LIKE 'Тел*'"), QString("Телевизор Рубин#1"));
    QCOMPARE(f.Order(), f.ExpectedOrder());

    f.Rename(6, "Ёлка");                                    // NULL to a name, and a name to NULL
    f.Rename(5, "");
    QCOMPARE(f.Search("Имя LIKE 'ёл*'"), QString("Ёлка#6"));
    QCOMPARE(f.Order().first(), QString("NULL#5"));
    QCOMPARE(f.Order(), f.ExpectedOrder());
}

// Many edits, inserts and deletes in a row: the index kept step by step must always equal the
// order built from scratch, and every search must find what a walk over that order finds.
void TestLookupCursor::keepsOrderThroughManyRandomChanges()
{
    Fixture f;
    QRandomGenerator random(20240601);
    const QStringList stems{"Тел", "тел", "ТЕЛЕ", "Ив", "иВ", "Ё", "е", "O'", "Straße", "STRASS", "ß", ""};
    const auto randomName = [&] {
        QString text = stems[random.bounded(stems.size())];
        const int letters = random.bounded(20, 44); // long names: many changes make old keys pile up
        for (int i = 0; i < letters; ++i)
            text += QChar(u'а' + random.bounded(4));
        return text;
    };
    for (int step = 0; step < 1500; ++step) {
        const int action = random.bounded(10);
        if (action < 6 && f.table.RecordCount() > 0) {
            f.table.SetRecNo(1 + random.bounded(f.table.RecordCount()));
            f.table.Edit();
            if (random.bounded(20) == 0)
                f.name->Clear();
            else
                f.name->SetAsString(randomName());
            f.table.Post();
        } else if (action < 9) {
            f.table.Append();
            f.name->SetAsString(randomName());
            f.table.Post();
        } else if (f.table.RecordCount() > 0) {
            f.table.SetRecNo(1 + random.bounded(f.table.RecordCount()));
            f.table.Delete();
        }
        if (step % 50 != 0)
            continue;
        const QStringList expected = f.ExpectedOrder();
        QCOMPARE(f.Order(), expected);
        for (const QString &prefix : {"тел", "телеа", "ив", "ё", "strass", "o'", "а"}) {
            const TCriterion criterion(QStringLiteral("Имя LIKE #%1*#").arg(prefix));
            QString first;
            for (const QString &row : expected) {
                const QString text = row.section(u'#', 0, -2);
                if (row.startsWith("NULL#") ? false : criterion.Matches(text, false)) {
                    first = row;
                    break;
                }
            }
            QCOMPARE(f.Search(QStringLiteral("Имя LIKE #%1*#").arg(prefix)), first);
        }
    }
    QCOMPARE(f.Order(), f.ExpectedOrder());
}

void TestLookupCursor::rebuildsAfterRefreshAndReopen()
{
    Fixture f;
    QCOMPARE(f.Search("Имя LIKE 'Утю*'"), QString("Утюг#5"));
    f.Exec(R"(UPDATE "T" SET "Имя" = 'Абажур' WHERE "Код" = 5)");   // behind the dataset's back
    QCOMPARE(f.Search("Имя LIKE 'Утю*'"), QString("Утюг#5"));
    f.table.Refresh();
    QCOMPARE(f.Search("Имя LIKE 'Утю*'"), QString());
    QCOMPARE(f.Search("Имя LIKE 'аба*'"), QString("Абажур#5"));
    QCOMPARE(f.Order(), f.ExpectedOrder());

    f.Exec(R"(INSERT INTO "T"("Код","Имя") VALUES (20,'Утюжок'))");
    f.table.Close();
    f.table.Open();
    QCOMPARE(f.Search("Имя LIKE 'Утю*'"), QString("Утюжок#20"));
    QCOMPARE(f.Order(), f.ExpectedOrder());
}

// The order is built off the event loop; until it is taken up, a search finds the same rows by
// going through every row, and what the dataset changes meanwhile counts for both.
void TestLookupCursor::findsTheSameRowsBeforeTheOrderIsBuilt()
{
    TBackgroundTasks::Hold(true);
    auto release = qScopeGuard([] { TBackgroundTasks::Hold(false); });
    Fixture f;
    const QStringList criteria{"Имя LIKE 'Тел*'", "Имя LIKE 'иван*'", "Имя LIKE #O'B*#", "Имя LIKE 'Телевизор'",
                               "Имя = ''",        "Имя LIKE 'Я*'",   "Имя LIKE 'петров*'"};
    const QStringList expected{"Телевизор#8", "ИВАНОВ#10", "O'Brien#14", "Телевизор#8", "#7", "", "Петров#12"};
    QStringList found;
    for (const QString &criterion : criteria)
        found << f.Search(criterion);
    QVERIFY(!f.lookup.Ready());
    QCOMPARE(found, expected);

    // Posted while the build waits: a renamed row that now comes first, a deleted one.
    f.table.SetRecNo(5);
    QCOMPARE(f.table.FieldByName("Имя")->AsString(), QString("Утюг"));
    f.table.Edit();
    f.table.FieldByName("Имя")->SetAsString("Телевизионная антенна");
    f.table.Post();
    f.table.SetRecNo(12);
    f.table.Delete();
    QCOMPARE(f.Search("Имя LIKE 'Тел*'"), QString("Телевизионная антенна#5"));
    QCOMPARE(f.Search("Имя LIKE 'Петров*'"), QString("Петров#13"));
    QVERIFY(!f.lookup.Ready());

    release.dismiss();
    TBackgroundTasks::Hold(false);
    TBackgroundTasks::WaitForAll();
    QVERIFY(f.lookup.Ready());
    QCOMPARE(f.Search("Имя LIKE 'Тел*'"), QString("Телевизионная антенна#5"));
    QCOMPARE(f.Search("Имя LIKE 'Петров*'"), QString("Петров#13"));
    QCOMPARE(f.Order(), f.ExpectedOrder());
}

void TestLookupCursor::searchesEveryRowOfADetail()
{
    Fixture f;
    f.Exec(R"(CREATE TABLE "M"("Код" INTEGER PRIMARY KEY AUTOINCREMENT, "X" nvarchar(50)))");
    f.Exec(R"(INSERT INTO "M"("Код","X") VALUES (1,'a'),(2,'b'))");
    TADOTable master;
    master.setObjectName("M");
    master.SetConnection(&f.connection);
    master.SetTableName("M");
    TDataSource masterSource;
    masterSource.SetDataSet(&master);
    const auto unlink = qScopeGuard([&] { f.table.SetMasterSource(nullptr); });
    master.Open();
    f.table.Close();
    f.table.SetIndexFieldNames("Код");
    f.table.SetMasterFields("Код");
    f.table.SetMasterSource(&masterSource);
    f.table.Open();
    QCOMPARE(f.table.RecordCount(), 1);                        // restricted to Код 1
    QCOMPARE(f.Search("Имя LIKE 'Утю*'"), QString("Утюг#5"));  // yet the cursor holds every row
    QCOMPARE(f.lookup.RecordCount(), 14);
}

void TestLookupCursor::refusesUnknownFieldAndClosedDataset()
{
    Fixture f;
    QCOMPARE(ErrorOf([&] { f.Search("Нет LIKE 'a*'"); }), QString("T: Field 'Нет' not found"));
    QCOMPARE(ErrorOf([&] { f.Order("Нет"); }), QString("T: Field 'Нет' not found"));
    QCOMPARE(f.Search("Имя LIKE 'Утю*'"), QString("Утюг#5"));  // a bad order does not stick
    TLookupCursor &cursor = f.lookup;
    f.table.Close();
    const QString closed("T: Cannot perform this operation on a closed dataset");
    QCOMPARE(ErrorOf([&] { cursor.ClearFilter(); }), closed);
    QCOMPARE(ErrorOf([&] { cursor.Find(TCriterion("Имя LIKE 'a*'")); }), closed);
}

QTEST_GUILESS_MAIN(TestLookupCursor)
#include "tst_lookupcursor.moc"
