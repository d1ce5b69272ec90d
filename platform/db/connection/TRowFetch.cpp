/*
 * Fills a row store with a statement's rows and lists their records in the order read, either
 * through SQLite's own reading or from the query already run.
 */
#include "platform/db/connection/TRowFetch.h"

#include "platform/db/connection/TResultReader.h"
#include "platform/db/drivers/sqlite/TSqliteFetch.h"
#include "platform/db/drivers/sqlite/TSqliteTableRead.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

QStringList TRowFetch::ColumnNames(const QSqlRecord &result)
{
    QStringList names;
    for (int c = 0; c < result.count(); ++c)
        names.append(result.fieldName(c));
    return names;
}

QSqlError TRowFetch::Fetch(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                           TRowStore &store, std::vector<TRowStore::Record> &records, const QString &wholeTable)
{
    if (TSqliteFetch::Available(db)) {
        // The names must be taken before the query is finished, as an inactive query no longer
        // describes its columns.
        const QStringList names = ColumnNames(query.record());
        query.finish();
        // The whole-table read may decline by returning false; the statement itself is then read
        // instead.
        if (!wholeTable.isEmpty() && TSqliteTableRead::Read(db, wholeTable, resultColumns, names, store, records))
            return {};
        TSqliteFetch::Fetch(db, sql, resultColumns, store, records);
        return {};
    }
    const int count = store.ColumnCount();
    TRowStore::RowBuilder row(store);
    TResultReader reader(query);
    while (reader.Next()) {
        for (int c = 0; c < count; ++c)
            row.AddValue(reader.Value(resultColumns[c]));
        records.push_back(row.Finish());
    }
    store.Squeeze();
    return reader.Error();
}
