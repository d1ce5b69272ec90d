#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// A whole table of a SQLite file read in pieces at once, each piece a range of its rowid on a
// read-only connection and a thread of its own, joined into one store: exactly the rows, in
// their order, that one read of "SELECT * FROM table" gives. That is made sure of, or the table
// is not read so: a table with a rowid whose plain read scans it in rowid order, a rollback
// journal (the first connection's shared lock, held until every piece has begun, keeps each
// writer out, so all pieces see one state of the file), every connection seeing the same
// rowids.
class TSqliteTableRead
{
public:
    // The fewest rowids a piece spans; a smaller table is read whole.
    static constexpr std::size_t SmallestPiece = 128 * 1024;
    static constexpr int MostPieces = 8;   // and no more than the processor's threads, or four
    // How many pieces a table of rowids first..last is read in, at most mostPieces: no more than
    // the processor's threads, but four on a machine of fewer, so that a thread that starts late
    // still takes its share.
    static int PieceCount(std::int64_t first, std::int64_t last, std::size_t smallestPiece = SmallestPiece,
                          int mostPieces = MostPieces);

    // Store column c takes result column resultColumns[c] of "SELECT * FROM table" (the store's
    // kinds set beforehand, its rows none), names gets the result's column names. Returns
    // false, with nothing read, when the table cannot be read in pieces (the caller reads it
    // whole). Throws EDatabaseError with SQLite's text when a piece fails.
    static bool Read(const QString &path, const QString &table, const QList<int> &resultColumns, QStringList &names,
                     TRowStore &store, std::vector<TRowStore::Record> &records,
                     std::size_t smallestPiece = SmallestPiece, int mostPieces = MostPieces);
    // The same for a dataset of the program's own connection, where connections of their own
    // read what it would: its file's table (no temporary one of that name), no transaction of
    // its own open (nothing it wrote is yet to be committed), the rows in their usual order.
    // The result's columns must be names.
    static bool Read(const QSqlDatabase &db, const QString &table, const QList<int> &resultColumns,
                     const QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records);
};
