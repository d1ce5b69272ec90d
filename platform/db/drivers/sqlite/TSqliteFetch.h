#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The fetch of a dataset's rows on a SQLite connection, read with the sqlite3 C API through
// the Qt driver's handle straight into the row store: no QVariant and no round trip through
// UTF-16 per value. Values that are not stored as the column expects (text in an integer
// column, a real number, a blob) are converted as Qt's driver and the dataset's own fetch would.
class TSqliteFetch
{
public:
    struct Closer
    {
        void operator()(sqlite3 *db) const;   // once its last statement is finalized
    };
    struct Finalizer
    {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Connection = std::unique_ptr<sqlite3, Closer>;
    using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

    // A read-only connection of its own to a database file, for one thread; null when the file
    // cannot be opened.
    static Connection OpenReadOnly(const QByteArray &path, int busyMs);
    // The statement prepared, or null.
    static Statement Prepare(sqlite3 *db, const QByteArray &sql);

    // Whether db is an open QSQLITE connection whose handle this class can use.
    static bool Available(const QSqlDatabase &db);
    // That handle, or null.
    static sqlite3 *Handle(const QSqlDatabase &db);
    // Runs sql and appends each row to store and its record to records; store column c takes
    // result column resultColumns[c]. Throws EDatabaseError with SQLite's text.
    static void Fetch(const QSqlDatabase &db, const QString &sql, const QList<int> &resultColumns,
                      TRowStore &store, std::vector<TRowStore::Record> &records);
    // The same on a connection of its own to the database file, for a thread other than the
    // Qt connection's: every column of the result in its order, each held as its declared type
    // says (a type naming INT as an integer, any other as text). Returns false, with nothing
    // read, when the file or the statement fails.
    static bool FetchFile(const QString &path, const QString &sql, TRowStore &store,
                          std::vector<TRowStore::Record> &records);
    // The same on a connection opened with OpenReadOnly.
    static bool FetchWhole(sqlite3 *db, const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records);
    // A dataset's rows read again on a connection of its own, for a thread other than the Qt
    // connection's: as Fetch does (the store's kinds set beforehand), and names gets the
    // result's column names. Throws EDatabaseError with SQLite's text.
    static void FetchFile(const QString &path, const QString &sql, const QList<int> &resultColumns, QStringList &names,
                          TRowStore &store, std::vector<TRowStore::Record> &records);
    // The same on a connection opened with OpenReadOnly (inside its transaction, if one is open).
    static void FetchOn(sqlite3 *db, const QString &sql, const QList<int> &resultColumns, QStringList &names,
                        TRowStore &store, std::vector<TRowStore::Record> &records);

    // Steps a prepared statement, appending at most `most` rows (every row when 0) as Fetch
    // does (their records to records, unless null); returns whether rows remain. Throws
    // EDatabaseError with SQLite's text.
    static bool FetchRows(sqlite3 *db, sqlite3_stmt *statement, const QList<int> &resultColumns, TRowStore &store,
                          std::vector<TRowStore::Record> *records, std::size_t most = 0);
    // Throws EDatabaseError with the connection's last error.
    [[noreturn]] static void Fail(sqlite3 *db);
};
