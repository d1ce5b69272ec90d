#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <vector>

class QSqlDatabase;
class QSqlQuery;
class QSqlRecord;

// Reads the rows of a dataset's statement into a row store: on SQLite straight through its C
// API (TSqliteFetch), on the other backends from the forward-only query that already ran it.
// Store column c takes result column resultColumns[c]; the rows of a whole table (sql reads
// wholeTable) of a SQLite file may be read in pieces at once (TSqliteTableRead). Throws EDatabaseError when SQLite fails;
// returns the driver's error when the rows of another backend stop part-way (none: all read).
class TRowFetch
{
public:
    static QSqlError Fetch(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                           TRowStore &store, std::vector<TRowStore::Record> &records,
                           const QString &wholeTable = QString());
    static QStringList ColumnNames(const QSqlRecord &result);
};
