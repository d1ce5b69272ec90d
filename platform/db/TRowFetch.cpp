#include "TRowFetch.h"

#include "TSqliteFetch.h"

#include <QSqlQuery>
#include <QVariant>

void TRowFetch::Fetch(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                      TRowStore &store, std::vector<TRowStore::Record> &records)
{
    if (TSqliteFetch::Available(db)) {
        query.finish();
        TSqliteFetch::Fetch(db, sql, resultColumns, store, records);
        return;
    }
    const int count = store.ColumnCount();
    TRowStore::RowBuilder row(store);
    while (query.next()) {
        for (int c = 0; c < count; ++c)
            row.AddValue(query.value(resultColumns[c]));
        records.push_back(row.Finish());
    }
    store.Squeeze();
}
