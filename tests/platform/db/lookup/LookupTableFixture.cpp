/*
 * Sets up a throwaway SQLite database for the lookup tests. The constructor makes the file and
 * table, Exec fills it over the same connection, and OpenTable then opens the table as a dataset.
 * Cursor and Describe work on that dataset.
 */
#include "LookupTableFixture.h"

#include "platform/db/dataset/TField.h"

#include <QSqlError>
#include <QSqlQuery>

LookupTableFixture::LookupTableFixture()
{
    connection.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath("t.sqlite")));
    connection.Open();
    Exec(R"(CREATE TABLE "T"("Код" INTEGER PRIMARY KEY AUTOINCREMENT, "Имя" nvarchar(50), "Цена" int))");
}

void LookupTableFixture::Exec(const QString &sql)
{
    QSqlQuery q(connection.Database());
    if (!q.exec(sql))
        qFatal("fixture: %s", qPrintable(q.lastError().text()));
}

void LookupTableFixture::OpenTable()
{
    table.setObjectName("T");
    table.SetConnection(&connection);
    table.SetTableName("T");
    kod = table.AddField("Код", TFieldType::ftAutoInc, 0, false);
    name = table.AddField("Имя", TFieldType::ftWideString, 50);
    price = table.AddField("Цена", TFieldType::ftInteger);
    table.Open();
}

// Each call reorders and returns the one shared cursor, so a reference from an earlier call
// changes its order too.
TLookupCursor &LookupTableFixture::Cursor(const QString &field)
{
    lookup.SetIndexFieldNames(field);
    return lookup;
}

// Call it after OpenTable: kod and name are null pointers until then.
QString LookupTableFixture::Describe(TRowStore::Record record) const
{
    const TRowStore &store = table.Store();
    const QString text = store.IsNull(record, name->StoreColumn())
                             ? QStringLiteral("NULL")
                             : QString::fromUtf8(store.TextBytes(record, name->StoreColumn()));
    return text + u'#' + QString::number(store.IntegerValue(record, kod->StoreColumn()));
}
