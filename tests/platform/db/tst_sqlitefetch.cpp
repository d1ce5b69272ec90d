// A dataset on SQLite reads its rows with the sqlite3 C API; what it holds must be what the Qt
// driver hands out, converted as the dataset converts driver values, for every storage class
// SQLite may put in a column (it does not enforce declared types).
#include "platform/db/TADOConnection.h"
#include "platform/db/TADOQuery.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TField.h"
#include "platform/db/TSqliteFetch.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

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

    // What the Qt driver gives for each row, converted as the dataset converts driver values.
    QList<QVariantList> DriverRows(const QString &sql, const QList<bool> &integerColumns)
    {
        QList<QVariantList> rows;
        QSqlQuery q(connection.Database());
        if (!q.exec(sql))
            qFatal("fixture: %s", qPrintable(q.lastError().text()));
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < integerColumns.size(); ++c) {
                const QVariant v = q.value(c);
                if (v.isNull())
                    row << QVariant();
                else if (integerColumns[c])
                    row << QVariant(int(std::int32_t(v.toLongLong())));
                else
                    row << QVariant(v.toString());
            }
            rows << row;
        }
        return rows;
    }
};

QList<QVariantList> DataSetRows(TDataSet &dataSet, const QStringList &fields)
{
    QList<QVariantList> rows;
    for (int r = 0; r < dataSet.RecordCount(); ++r) {
        QVariantList row;
        for (const QString &name : fields) {
            const QVariant v = dataSet.RowValue(r, dataSet.FieldByName(name));
            row << (v.isNull() ? QVariant() : v);
        }
        rows << row;
    }
    return rows;
}

} // namespace

class TestSqliteFetch : public QObject
{
    Q_OBJECT
private slots:
    void usesTheDirectReaderOnSqlite();
    void holdsWhatTheDriverGivesForEveryStorageClass();
    void mapsResultColumnsToDeclaredFields();
    void convertsValuesOfExpressionsAsTheDriver();
    void readsAnEmptyResult();
};

void TestSqliteFetch::usesTheDirectReaderOnSqlite()
{
    Fixture f;
    QVERIFY(TSqliteFetch::Available(f.connection.Database()));
    QVERIFY(!TSqliteFetch::Available(QSqlDatabase()));
}

void TestSqliteFetch::holdsWhatTheDriverGivesForEveryStorageClass()
{
    Fixture f;
    TADOTable table;
    table.setObjectName("V");
    table.SetConnection(&f.connection);
    table.SetTableName("V");
    table.Open();
    const QList<QVariantList> expected = f.DriverRows(R"(SELECT "Код", "Число", "Текст" FROM "V")", {true, true, false});
    QCOMPARE(expected.size(), 8);
    QCOMPARE(DataSetRows(table, {"Код", "Число", "Текст"}), expected);
    QCOMPARE(table.RowValue(0, table.FieldByName("Текст")).toString(), QString("Телевизор «Рубин» ёЁ"));
    QCOMPARE(table.RowValue(3, table.FieldByName("Текст")).toString(), QString("é"));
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
    QCOMPARE(DataSetRows(query, {"Число", "Текст"}),
             f.DriverRows(R"(SELECT "Число", "Текст" FROM "V" ORDER BY "Код" DESC)", {true, false}));
}

// Results of expressions have no column type: real numbers and blobs arrive as themselves.
void TestSqliteFetch::convertsValuesOfExpressionsAsTheDriver()
{
    Fixture f;
    const QString sql = R"(SELECT 0.1 + 0.2 AS "А", 1e20 AS "Б", x'C3A9' AS "В", 7.5 AS "Г", '12' AS "Д")";
    TADOQuery query;
    query.setObjectName("Q");
    query.SetConnection(&f.connection);
    query.SetSQL(sql);
    query.AddField("А", TFieldType::ftWideString, 50);
    query.AddField("Б", TFieldType::ftWideString, 50);
    query.AddField("В", TFieldType::ftWideString, 50);
    query.AddField("Г", TFieldType::ftInteger);
    query.AddField("Д", TFieldType::ftInteger);
    query.Open();
    QCOMPARE(DataSetRows(query, {"А", "Б", "В", "Г", "Д"}), f.DriverRows(sql, {false, false, false, true, true}));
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
