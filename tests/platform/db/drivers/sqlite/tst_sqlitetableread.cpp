// A whole table of a SQLite file read in pieces at once, each on a connection of its own, holds
// exactly the rows, in their order, that one read of the table gives; where that cannot be made
// sure of, it is read whole. A dataset's open and refresh read so, and show what one read shows.
#include "support/UserInput.h"
#include "support/DataSetRows.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/drivers/sqlite/TSqliteFetch.h"
#include "platform/db/drivers/sqlite/TSqliteTableRead.h"
#include "platform/db/connection/TTableReadAhead.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <thread>

namespace {

using Record = TRowStore::Record;
using Kind = TRowStore::ColumnKind;

// A SQLite file of its own, written through a Qt connection of its own.
class File
{
public:
    File() : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(Path());
        if (!db.open())
            qFatal("cannot open the test file");
    }
    ~File() { QSqlDatabase::removeDatabase(m_name); }

    QString Path() const { return m_dir.filePath(QStringLiteral("t.sqlite")); }

    void Exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql))
            qFatal("fixture: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }

    // "T" of n rows: keys with holes; the number column also NULL, text, a real and a blob; the
    // text column also NULL and empty; the kind column texts that repeat, other ones from the
    // 5000th row on.
    void MakeTable(int rows, const QString &name = QStringLiteral("T"), const QString &options = QString()) const
    {
        Exec(QStringLiteral(R"(CREATE TABLE "%1"("Код" INTEGER PRIMARY KEY, "Число" int, "Текст" nvarchar(50),
                                                  "Вид" nvarchar(50)) %2)").arg(name, options));
        if (rows == 0)
            return;
        Exec(QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
            INSERT INTO "%2" SELECT i * 7 - i % 3,
                CASE i % 11 WHEN 0 THEN NULL WHEN 1 THEN 'abc' WHEN 2 THEN 2.5 WHEN 3 THEN x'3132' ELSE i END,
                CASE i % 13 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE 'товар ' || i END,
                CASE WHEN i % 17 = 0 THEN NULL ELSE 'вид ' || (i % 5) || CASE WHEN i > 5000 THEN ' поздний' ELSE '' END END
            FROM n)").arg(rows).arg(name));
    }

private:
    QTemporaryDir m_dir;
    QString m_name;
};

const QVector<Kind> Kinds{Kind::Integer, Kind::Integer, Kind::Text, Kind::Text};

QList<QVariantList> Rows(const TRowStore &store, const std::vector<Record> &records)
{
    QList<QVariantList> rows;
    for (Record record : records)
        rows << store.Values(record);
    return rows;
}

struct Read
{
    bool inPieces = false;
    QStringList names;
    QList<QVariantList> rows;
    QVariantList appended;   // a row added to the store afterwards, as it holds it
};

// Texts that repeat in the table, as a row added later brings them again.
const QVariantList Added{-5, 1, QStringLiteral("вид 1"), QStringLiteral("вид 2 поздний")};

Read OneRead(const QString &path, const QString &table, const QList<int> &columns, const QVector<Kind> &kinds)
{
    Read read;
    TRowStore store;
    store.SetColumns(kinds);
    std::vector<Record> records;
    TSqliteFetch::FetchFile(path, QStringLiteral("SELECT * FROM \"%1\"").arg(table), columns, read.names, store, records);
    read.rows = Rows(store, records);
    return read;
}

Read InPieces(const QString &path, const QString &table, const QList<int> &columns, const QVector<Kind> &kinds,
              std::size_t smallestPiece, int mostPieces)
{
    Read read;
    TRowStore store;
    store.SetColumns(kinds);
    std::vector<Record> records;
    read.inPieces = TSqliteTableRead::Read(path, table, columns, read.names, store, records, smallestPiece, mostPieces);
    if (!read.inPieces && (store.RecordCount() != 0 || !records.empty()))
        qFatal("rows were read where the table was not read in pieces");
    read.rows = Rows(store, records);
    read.appended = store.Values(store.Append(Added.mid(0, kinds.size())));
    return read;
}

QList<QVariantList> TableRows(const QSqlDatabase &db, const QString &table)
{
    QList<QVariantList> rows;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
        qFatal("%s", qPrintable(query.lastError().text()));
    while (query.next()) {
        QVariantList values;
        for (int c = 0; c < query.record().count(); ++c)
            values << (query.isNull(c) ? QString() : query.value(c).toString());
        rows << values;
    }
    return rows;
}

// Enough rows that the program's own reads go in pieces.
constexpr int ManyRows = int(2 * TSqliteTableRead::SmallestPiece / 7) + 5000;

} // namespace

class TstSqliteTableRead : public QObject
{
    Q_OBJECT
private slots:
    void holdsWhatOneReadHolds_data();
    void holdsWhatOneReadHolds();
    void readsKeysAtTheEndsOfTheirRange();
    void readsWholeWhereItCannotBeSure_data();
    void readsWholeWhereItCannotBeSure();
    void openReadsWhatTheConnectionSees();
    void refreshShowsChangesAtTheEdgesOfPieces();
    void tablesReadAheadShowOneCommit_data();
    void tablesReadAheadShowOneCommit();
};

void TstSqliteTableRead::holdsWhatOneReadHolds_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<int>("smallestPiece");
    QTest::addColumn<int>("mostPieces");
    QTest::addColumn<bool>("inPieces");
    const QList<int> all{0, 1, 2, 3};
    QTest::newRow("holes, NULLs, foreign values, repeated and empty texts") << 3000 << all << 500 << 4 << true;
    QTest::newRow("texts first repeated after the first piece began") << 12000 << all << 2000 << 3 << true;
    QTest::newRow("columns in another order") << 3000 << QList<int>{3, 0, 2, 1} << 500 << 4 << true;
    QTest::newRow("pieces of a few rows") << 10 << all << 1 << 4 << true;
    QTest::newRow("a table smaller than a piece") << 50 << all << 1000 << 4 << false;
    QTest::newRow("an empty table") << 0 << all << 1 << 4 << false;
}

void TstSqliteTableRead::holdsWhatOneReadHolds()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, columns);
    QFETCH(int, smallestPiece);
    QFETCH(int, mostPieces);
    QFETCH(bool, inPieces);
    File file;
    file.MakeTable(rows);
    QVector<Kind> kinds;
    for (int c : columns)
        kinds << Kinds[c];
    const Read one = OneRead(file.Path(), "T", columns, kinds);
    const Read pieces = InPieces(file.Path(), "T", columns, kinds, std::size_t(smallestPiece), mostPieces);
    QCOMPARE(pieces.inPieces, inPieces);
    QCOMPARE(one.rows.size(), rows);
    if (inPieces) {
        QCOMPARE(pieces.names, one.names);
        QCOMPARE(pieces.rows, one.rows);
        QCOMPARE(pieces.appended[2].toString(), Added[2].toString());
        QCOMPARE(pieces.appended[3].toString(), Added[3].toString());
    }
}

void TstSqliteTableRead::readsKeysAtTheEndsOfTheirRange()
{
    File file;
    file.MakeTable(0);
    file.Exec(R"(INSERT INTO "T" VALUES (-9223372036854775807 - 1, 1, 'least', 'в'), (-1, 2, 'минус', 'в'),
                 (0, 3, 'ноль', 'в'), (1, 4, 'один', 'в'), (9223372036854775807, 5, 'greatest', 'в'))");
    const Read one = OneRead(file.Path(), "T", {0, 1, 2, 3}, Kinds);
    const Read pieces = InPieces(file.Path(), "T", {0, 1, 2, 3}, Kinds, 1, 4);
    QVERIFY(pieces.inPieces);
    QCOMPARE(pieces.rows.size(), 5);
    QCOMPARE(pieces.rows, one.rows);
}

void TstSqliteTableRead::readsWholeWhereItCannotBeSure_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("a view") << "V" << QStringList{R"(CREATE VIEW "V" AS SELECT * FROM "T")"} << false;
    QTest::newRow("a table without rowid")
        << "W" << QStringList{R"(CREATE TABLE "W"("Код" INTEGER PRIMARY KEY, "Число" int, "Текст" text, "Вид" text) WITHOUT ROWID)",
                              R"(INSERT INTO "W" SELECT * FROM "T")"}
        << false;
    QTest::newRow("a write-ahead log") << "T" << QStringList{"PRAGMA journal_mode=WAL"} << false;
    QTest::newRow("columns named after every rowid")
        << "R" << QStringList{R"(CREATE TABLE "R"("rowid" int, "_rowid_" int, "oid" text, "Вид" text))",
                              R"(INSERT INTO "R" SELECT "Код" % 100, "Число", "Текст", "Вид" FROM "T")"}
        << false;
    QTest::newRow("a column named rowid")
        << "R" << QStringList{R"(CREATE TABLE "R"("rowid" int, "Число" int, "Текст" text, "Вид" text))",
                              R"(INSERT INTO "R" SELECT 3000 - "Код", "Число", "Текст", "Вид" FROM "T")"}
        << true;
    QTest::newRow("a name to be quoted")
        << "a \"b\"" << QStringList{R"(CREATE TABLE "a ""b"""("Код" INTEGER PRIMARY KEY, "Число" int, "Текст" text, "Вид" text))",
                                    R"(INSERT INTO "a ""b""" SELECT * FROM "T")"}
        << true;
}

void TstSqliteTableRead::readsWholeWhereItCannotBeSure()
{
    QFETCH(QString, table);
    QFETCH(QStringList, setup);
    QFETCH(bool, inPieces);
    File file;
    file.MakeTable(3000);
    for (const QString &sql : setup)
        file.Exec(sql);
    QString quoted = table;
    quoted.replace('"', QStringLiteral("\"\""));
    const Read one = OneRead(file.Path(), quoted, {0, 1, 2, 3}, Kinds);
    const Read pieces = InPieces(file.Path(), table, {0, 1, 2, 3}, Kinds, 500, 4);
    QCOMPARE(pieces.inPieces, inPieces);
    QCOMPARE(one.rows.size(), 3000);
    if (inPieces)
        QCOMPARE(pieces.rows, one.rows);
}

// What the program's connection sees is what the open shows: its own rows not yet committed, a
// temporary table of the name, the order it reads in.
void TstSqliteTableRead::openReadsWhatTheConnectionSees()
{
    File file;
    file.MakeTable(ManyRows);
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file.Path());
    connection.Open();
    const auto open = [&] {
        auto table = std::make_unique<TADOTable>();
        table->setObjectName("T");
        table->SetConnection(&connection);
        table->SetTableName("T");
        table->Open();
        return table;
    };
    QCOMPARE(AsTexts(DataSetRows(*open())), TableRows(connection.Database(), "T"));

    QSqlQuery query(connection.Database());
    connection.BeginTransaction();
    QVERIFY(query.exec(R"(INSERT INTO "T" VALUES (9999999, 1, 'ещё не записан', NULL))"));
    QCOMPARE(open()->RecordCount(), ManyRows + 1);
    connection.RollbackTransaction();

    QVERIFY(query.exec("PRAGMA reverse_unordered_selects = 1"));
    std::unique_ptr<TADOTable> reversed = open();
    QCOMPARE(AsTexts(DataSetRows(*reversed)), TableRows(connection.Database(), "T"));
    QVERIFY(reversed->RowValue(0, reversed->FieldByName("Код")).toInt() > ManyRows);
    QVERIFY(query.exec("PRAGMA reverse_unordered_selects = 0"));
    reversed.reset();   // else the next open takes the rows it holds

    QVERIFY(query.exec(R"(CREATE TEMP TABLE "T" AS SELECT * FROM main."T" WHERE "Код" < 100)"));
    QCOMPARE(AsTexts(DataSetRows(*open())), TableRows(connection.Database(), "T"));
    QVERIFY(open()->RecordCount() < 100);
}

// Rows another user changed, added and deleted where one piece ends and the next begins, and
// at the ends of the table, show after a refresh exactly as one read of the table shows them.
void TstSqliteTableRead::refreshShowsChangesAtTheEdgesOfPieces()
{
    File file;
    file.MakeTable(ManyRows);
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file.Path());
    connection.Open();
    TADOTable table;
    table.setObjectName("T");
    table.SetConnection(&connection);
    table.SetTableName("T");
    table.Open();
    const int first = 7 - 1;
    const int last = ManyRows * 7 - ManyRows % 3;
    // Two pieces: the second begins halfway between the least and the greatest key.
    const int edge = first + (last - first + 1) / 2;
    for (int delta = -8; delta <= 8; ++delta) {
        const int key = edge + delta;
        if (delta % 3 == 0)
            file.Exec(QStringLiteral(R"(DELETE FROM "T" WHERE "Код" = %1)").arg(key));
        else
            file.Exec(QStringLiteral(R"(INSERT OR REPLACE INTO "T" VALUES (%1, %1, 'на краю', 'вид 1'))").arg(key));
    }
    file.Exec(QStringLiteral(R"(DELETE FROM "T" WHERE "Код" = %1)").arg(first));
    file.Exec(QStringLiteral(R"(UPDATE "T" SET "Текст" = NULL, "Число" = 'нечисло' WHERE "Код" = %1)").arg(last));
    file.Exec(QStringLiteral(R"(INSERT INTO "T" VALUES (%1, 1, 'новый последний', ''))").arg(last + 1));
    table.BeginRefresh();
    QVERIFY(User::WaitForBackgroundWork());
    QVERIFY(!table.Refreshing());
    QCOMPARE(AsTexts(DataSetRows(table)), TableRows(connection.Database(), "T"));
}


// Another program commits a row to each of two tables in one transaction, again and again,
// while the tables are read ahead on connections of their own: the tables read always hold
// as many rows as each other, as one commit left them (in a WAL file and with a rollback journal).
void TstSqliteTableRead::tablesReadAheadShowOneCommit_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("WAL") << "wal";
    QTest::newRow("rollback journal") << "delete";
}

void TstSqliteTableRead::tablesReadAheadShowOneCommit()
{
    QFETCH(QString, journal);
    File file;
    file.Exec("PRAGMA journal_mode = " + journal);
    file.MakeTable(5000, "A");
    file.MakeTable(5000, "B");
    std::atomic<bool> stop = false;
    std::atomic<int> commits = 0;
    std::thread writer([&] {
        TSqliteFetch::Connection db;
        sqlite3 *raw = nullptr;
        if (sqlite3_open_v2(file.Path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        db.reset(raw);
        sqlite3_busy_timeout(raw, 5000);
        for (int i = 0; !stop; ++i) {
            const QByteArray sql = QStringLiteral(R"(BEGIN IMMEDIATE; INSERT INTO "A"("Текст") VALUES ('новый %1');
                                                     INSERT INTO "B"("Текст") VALUES ('новый %1'); COMMIT)")
                                       .arg(i)
                                       .toUtf8();
            if (sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ++commits;
            else
                sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    TADOConnection connection;
    connection.SetConnectionString("Provider=SQLite;Data Source=" + file.Path());
    connection.Open();
    int differing = 0;
    // Ten reads at least, and on until the writer has committed more than ten times meanwhile:
    // on a loaded machine ten reads can end before it has.
    QElapsedTimer reading;
    reading.start();
    for (int read = 0; read < 10 || (commits <= 10 && reading.elapsed() < 30000); ++read) {
        connection.ReadTablesAhead({"A", "B"});
        const std::optional<TTableReadAhead::Rows> a = connection.ReadAhead()->Take("A");
        const std::optional<TTableReadAhead::Rows> b = connection.ReadAhead()->Take("B");
        QVERIFY(a && b);
        differing += a->records.size() != b->records.size();
    }
    stop = true;
    writer.join();
    QVERIFY2(commits > 10, qPrintable(QString::number(commits)));
    QCOMPARE(differing, 0);
}

QTEST_GUILESS_MAIN(TstSqliteTableRead)
#include "tst_sqlitetableread.moc"
