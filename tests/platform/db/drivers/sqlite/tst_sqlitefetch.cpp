// A dataset on SQLite reads its rows with the sqlite3 C API. SQLite does not enforce declared
// types, so another program may leave any storage class in a column: the dataset holds each value
// as stored (integers with all 64 bits), and such rows can be edited and deleted.
#include "platform/db/connection/TADOConnection.h"
#include "support/DataSetRows.h"
#include "platform/db/dataset/TADOQuery.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/drivers/sqlite/TSqliteFetch.h"
#include "support/Backends.h"
#include "support/TestPg.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    TADOConnection connection;

    Fixture()
    {
        connection.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath("t.sqlite")));
        connection.Open();
        Exec(R"(CREATE TABLE "V"("Код" INTEGER PRIMARY KEY AUTOINCREMENT, "Число" int, "Текст" nvarchar(50)))");
        // Number column: integer, text that is a number, text that is not, real, blob, NULL.
        // Text column: text (Cyrillic), a number (stored as text), real, blob, empty, NULL.
        Exec(R"(INSERT INTO "V"("Число","Текст") VALUES
                  (42, 'Телевизор «Рубин» ёЁ'), ('17', 123), ('abc', 1.5), (2.75, x'C3A9'),
                  (-2147483648, ''), (x'3132', NULL), (NULL, 'x'), (9999999999, 'y'))");
    }

    void Exec(const QString &sql)
    {
        QSqlQuery q(connection.Database());
        if (!q.exec(sql))
            qFatal("fixture: %s", qPrintable(q.lastError().text()));
    }
};

// The rows of "V" as stored, by "Код": the number column keeps what is not an integer as it is.
QList<QVariantList> StoredRows()
{
    return {{1, 42, "Телевизор «Рубин» ёЁ"},
            {2, 17, "123"},
            {3, "abc", "1.5"},
            {4, 2.75, "é"},
            {5, -2147483648LL, ""},
            {6, QByteArray("12"), QVariant()},
            {7, QVariant(), "x"},
            {8, 9999999999LL, "y"}};
}

QList<QVariantList> Columns(const QList<QVariantList> &rows, const QList<int> &columns)
{
    QList<QVariantList> picked;
    for (const QVariantList &row : rows) {
        QVariantList values;
        for (int c : columns)
            values << row[c];
        picked << values;
    }
    return picked;
}

} // namespace

class TestSqliteFetch : public QObject
{
    Q_OBJECT
private slots:
    void usesTheDirectReaderOnSqlite();
    void holdsEveryStorageClassAsStored();
    void mapsResultColumnsToDeclaredFields();
    void holdsValuesOfExpressionsAsStored_data();
    void holdsValuesOfExpressionsAsStored();
    void rowsWithWideKeysAndForeignValuesCanBeWritten();
    void readsAnEmptyResult();
};

void TestSqliteFetch::usesTheDirectReaderOnSqlite()
{
    Fixture f;
    QVERIFY(TSqliteFetch::Available(f.connection.Database()));
    QVERIFY(!TSqliteFetch::Available(QSqlDatabase()));
}

void TestSqliteFetch::holdsEveryStorageClassAsStored()
{
    Fixture f;
    TADOTable table;
    table.setObjectName("V");
    table.SetConnection(&f.connection);
    table.SetTableName("V");
    table.Open();
    QCOMPARE(DataSetRows(table, {"Код", "Число", "Текст"}, NullAs::Invalid), StoredRows());
    table.SetRecNo(8);
    TField *number = table.FieldByName("Число");
    QCOMPARE(number->AsLargeInt(), 9999999999LL);
    QCOMPARE(number->AsString(), QString("9999999999"));
    table.SetRecNo(4);
    QCOMPARE(number->AsString(), QString("2.75"));
}

void TestSqliteFetch::mapsResultColumnsToDeclaredFields()
{
    Fixture f;
    TADOQuery query;
    query.setObjectName("Q");
    query.SetConnection(&f.connection);
    query.SetSQL(R"(SELECT "Текст", "Код", 'const' AS "Лишнее", "Число" FROM "V" ORDER BY "Код" DESC)");
    query.AddField("Число", TFieldType::ftInteger);
    query.AddField("Текст", TFieldType::ftWideString, 50);
    query.Open();
    QList<QVariantList> expected = Columns(StoredRows(), {1, 2});
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(DataSetRows(query, {"Число", "Текст"}, NullAs::Invalid), expected);
}

// Results of expressions have no column type: real numbers and blobs arrive as themselves, and
// the same holds where the rows come through the Qt driver.
void TestSqliteFetch::holdsValuesOfExpressionsAsStored_data()
{
    Backends::AddRows({"sqlite", "pg"});
}

void TestSqliteFetch::holdsValuesOfExpressionsAsStored()
{
    QFETCH(QString, backend);
    QTemporaryDir dir;
    TestPg pg;
    TADOConnection connection;
    QString sql = R"(SELECT 7.5 AS "Г", '12' AS "Д", 9999999999 AS "Е", -9223372036854775807 - 1 AS "Ж", 'abc' AS "З")";
    if (backend == "pg") {
        QVERIFY2(pg.ok(), qPrintable(pg.error()));
        connection.SetConnectionString(pg.connectionString());
        sql = R"(SELECT 7.5::float8 AS "Г", '12' AS "Д", 9999999999 AS "Е", -9223372036854775808 AS "Ж", 'abc' AS "З")";
    } else {
        connection.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath("t.sqlite")));
    }
    connection.Open();
    TADOQuery query;
    query.setObjectName("Q");
    query.SetConnection(&connection);
    query.SetSQL(sql);
    const QStringList names{"Г", "Д", "Е", "Ж", "З"};
    for (const QString &name : names)
        query.AddField(name, TFieldType::ftInteger);
    query.Open();
    const QList<QVariantList> expected{{7.5, 12, 9999999999LL, std::numeric_limits<qint64>::min(), "abc"}};
    QCOMPARE(DataSetRows(query, names, NullAs::Invalid), expected);
    if (backend == "sqlite") {
        TADOQuery texts;
        texts.setObjectName("T");
        texts.SetConnection(&connection);
        texts.SetSQL(R"(SELECT 0.1 + 0.2 AS "А", 1e20 AS "Б", x'C3A9' AS "В")");
        for (const char *name : {"А", "Б", "В"})
            texts.AddField(name, TFieldType::ftWideString, 50);
        texts.Open();
        QCOMPARE(DataSetRows(texts, {"А", "Б", "В"}, NullAs::Invalid), (QList<QVariantList>{{"0.30000000000000004", "1e+20", "é"}}));
    }
}

// A key beyond 32 bits names its own row (cut to 32 bits it named "Код" 705032704), and a value
// another program stored that is not an integer takes no part in a write that does not change
// it: such rows are updated and deleted without a false conflict.
void TestSqliteFetch::rowsWithWideKeysAndForeignValuesCanBeWritten()
{
    Fixture f;
    f.Exec(R"(CREATE TABLE "W"("Код" INTEGER PRIMARY KEY, "ИНН" int, "Текст" nvarchar(50)))");
    f.Exec(R"(INSERT INTO "W" VALUES (1, 'abc', 'a'), (2, 2.75, 'b'), (3, x'3132', 'c'), (705032704, 1, 'cut'),
                                     (5000000000, 7707083893, 'wide'))");
    TADOTable table;
    table.setObjectName("W");
    table.SetConnection(&f.connection);
    table.SetTableName("W");
    table.Open();
    QCOMPARE(table.RecordCount(), 5);
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
        table.SetRecNo(recNo);
        table.Edit();
        table.FieldByName("Текст")->SetAsString(QStringLiteral("правка %1").arg(recNo));
        table.Post();
    }
    QSqlQuery q(f.connection.Database());
    QVERIFY(q.exec(R"(SELECT "Код", typeof("ИНН"), quote("ИНН"), "Текст" FROM "W" ORDER BY "Код")"));
    const QList<QStringList> expected{{"1", "text", "'abc'", "правка 1"},
                                      {"2", "real", "2.75", "правка 2"},
                                      {"3", "blob", "X'3132'", "правка 3"},
                                      {"705032704", "integer", "1", "правка 4"},
                                      {"5000000000", "integer", "7707083893", "правка 5"}};
    for (const QStringList &row : expected) {
        QVERIFY(q.next());
        QCOMPARE((QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}), row);
    }

    while (table.RecordCount() > 0) {
        table.Last();
        table.Delete();
    }
    QVERIFY(q.exec(R"(SELECT count(*) FROM "W")"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestSqliteFetch::readsAnEmptyResult()
{
    Fixture f;
    TADOQuery query;
    query.setObjectName("Q");
    query.SetConnection(&f.connection);
    query.SetSQL(R"(SELECT * FROM "V" WHERE 0)");
    query.Open();
    QCOMPARE(query.RecordCount(), 0);
    QVERIFY(query.Eof());
}

QTEST_GUILESS_MAIN(TestSqliteFetch)
#include "tst_sqlitefetch.moc"
