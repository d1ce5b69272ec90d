#pragma once

#include "TRowStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <vector>

// The fetch of a dataset's rows on a SQLite connection, read with the sqlite3 C API through
// the Qt driver's handle straight into the row store: no QVariant and no round trip through
// UTF-16 per value. Values that are not stored as the column expects (text in an integer
// column, a real number, a blob) are converted as Qt's driver and the dataset's own fetch would.
class TSqliteFetch
{
public:
    // Whether db is an open QSQLITE connection whose handle this class can use.
    static bool Available(const QSqlDatabase &db);
    // Runs sql and appends each row to store and its record to records; store column c takes
    // result column resultColumns[c]. Throws EDatabaseError with SQLite's text.
    static void Fetch(const QSqlDatabase &db, const QString &sql, const QList<int> &resultColumns,
                      TRowStore &store, std::vector<TRowStore::Record> &records);
};
