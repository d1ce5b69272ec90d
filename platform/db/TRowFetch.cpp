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
        for (int c = 0; c < count; ++c) {
            const QVariant value = query.value(resultColumns[c]);
            if (value.isNull())
                row.AddNull();
            else if (store.Kind(c) == TRowStore::ColumnKind::Integer)
                row.AddInteger(std::int32_t(value.toLongLong()));
            else
                row.AddText(value.toString().toUtf8().toStdString());
        }
        records.push_back(row.Finish());
    }
    store.Squeeze();
}
