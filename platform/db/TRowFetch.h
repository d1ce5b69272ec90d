#pragma once

#include "TRowStore.h"

#include <QList>
#include <QSqlError>
#include <QString>

#include <vector>

class QSqlDatabase;
class QSqlQuery;

// Reads the rows of a dataset's statement into a row store: on SQLite straight through its C
// API (TSqliteFetch), on the other backends from the forward-only query that already ran it.
// Store column c takes result column resultColumns[c]. Throws EDatabaseError when SQLite fails;
// returns the driver's error when the rows of another backend stop part-way (none: all read).
class TRowFetch
{
public:
    static QSqlError Fetch(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                      TRowStore &store, std::vector<TRowStore::Record> &records);
};
