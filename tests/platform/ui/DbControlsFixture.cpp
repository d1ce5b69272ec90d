/*
 * Builds the database, datasets and window that tests of data-bound controls share. The
 * constructor fills a SQLite file through one connection, ties each dataset to that connection and
 * to its data source, declares the fields and only then opens the datasets. Column and RowCount
 * query the tables through the same connection and bypass the datasets, so a test can compare what
 * a control shows with what was really stored.
 */
#include "DbControlsFixture.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The statements run in list order, so each table exists before its rows go in. Keys are left to
// AUTOINCREMENT and start at 1: goods get 1 to 3, suppliers 1 and 2.
const QStringList Schema{
    R"(CREATE TABLE "Tovary"("Код" INTEGER PRIMARY KEY AUTOINCREMENT, "Наименование" nvarchar(50),
                             "Модель" nvarchar(5), "Цена" int))",
    R"(CREATE TABLE "Supplier"("Id" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" nvarchar(50), "Telephone" int))",
    R"(CREATE TABLE "Notes"("Код" INTEGER PRIMARY KEY AUTOINCREMENT, "Текст" nvarchar(20)))",
    R"(INSERT INTO "Tovary"("Наименование","Модель","Цена") VALUES
         ('Телевизор','ТВ-1',100), ('Холодильник','Х-2',200), ('Утюг','У-3',30))",
    R"(INSERT INTO "Supplier"("Name","Telephone") VALUES ('Альфа',5550101), ('Бета',5550202))",
};

void Prepare(TADOTable &table, TDataSource &source, TADOConnection &connection, const char *tableName)
{
    table.setObjectName(QString::fromUtf8(tableName));
    table.SetConnection(&connection);
    table.SetTableName(QString::fromUtf8(tableName));
    source.SetDataSet(&table);
}

} // namespace

DbControlsFixture::DbControlsFixture()
{
    connection.SetConnectionString(file.connectionString());
    connection.Open();
    for (const QString &sql : Schema)
        connection.Execute(sql);

    Prepare(goods, goodsSource, connection, "Tovary");
    goods.AddField(QStringLiteral("Код"), TFieldType::ftAutoInc, 0, false);
    goods.AddField(QStringLiteral("Наименование"), TFieldType::ftWideString, 50);
    goods.AddField(QStringLiteral("Модель"), TFieldType::ftWideString, 5);
    goods.AddField(QStringLiteral("Цена"), TFieldType::ftInteger);

    Prepare(suppliers, suppliersSource, connection, "Supplier");
    suppliers.AddField(QStringLiteral("Id"), TFieldType::ftAutoInc);
    suppliers.AddField(QStringLiteral("Name"), TFieldType::ftWideString, 50);
    suppliers.AddField(QStringLiteral("Telephone"), TFieldType::ftInteger);

    Prepare(notes, notesSource, connection, "Notes");
    notes.AddField(QStringLiteral("Код"), TFieldType::ftAutoInc, 0, false);
    notes.AddField(QStringLiteral("Текст"), TFieldType::ftWideString, 20);

    // Opening comes last, since by now the tables have their rows and every dataset has its
    // declared fields.
    goods.Open();
    suppliers.Open();
    notes.Open();

    window.setLayout(new QVBoxLayout);
    // The window owns the line edit as its parent and deletes it, so the fixture must not.
    elsewhere = new QLineEdit(&window);
    elsewhere->setObjectName(QStringLiteral("elsewhere"));
    window.layout()->addWidget(elsewhere);
    window.resize(640, 400);
}

bool DbControlsFixture::ShowWindow()
{
    return User::ShowAndActivate(&window);
}

QStringList DbControlsFixture::Column(const QString &table, const QString &column)
{
    // Every table here has an INTEGER PRIMARY KEY, which is SQLite's rowid.
    QSqlQuery query = connection.Execute(
        QStringLiteral(R"(SELECT "%1" FROM "%2" ORDER BY rowid)").arg(column, table));
    // A NULL comes back as an empty string, so this list cannot tell it from a stored empty text.
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}

int DbControlsFixture::RowCount(const QString &table)
{
    QSqlQuery query = connection.Execute(QStringLiteral(R"(SELECT COUNT(*) FROM "%1")").arg(table));
    // COUNT(*) gives one row even for an empty table, so empty is 0 and -1 means that no row came
    // back.
    return query.next() ? query.value(0).toInt() : -1;
}
