/*
 * Fills the store with a query's rows, through SQLite directly where available, otherwise value by
 * value through Qt.
 */
#include "TRowFetch.h"

#include "TResultReader.h"
#include "TSqliteFetch.h"

#include <QSqlQuery>
#include <QVariant>

QSqlError TRowFetch::Fetch(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                      TRowStore &store, std::vector<TRowStore::Record> &records)
{
    if (TSqliteFetch::Available(db)) {
        query.finish();
        TSqliteFetch::Fetch(db, sql, resultColumns, store, records);
        return {};
    }
    const int count = store.ColumnCount();
    TRowStore::RowBuilder row(store);
    TResultReader reader(query);
    while (reader.Next()) {
        // With resultColumns {2, 0}, store column 0 takes result column 2.
        for (int c = 0; c < count; ++c)
            row.AddValue(reader.Value(resultColumns[c]));
        records.push_back(row.Finish());
    }
    store.Squeeze();
    // Rows read before a failure stay in store and records.
    return reader.Error();
}
