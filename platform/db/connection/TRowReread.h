#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TSideReader;

// A dataset's rows read again off the event loop, on a connection of its own (the driver's
// TSideReader), and matched by key with a snapshot of the rows the
// dataset holds: which held rows changed, which rows are new, which held rows are gone. Few
// changes travel as values and the rows read are let go on the reading thread; many travel as
// the rows read, to be taken whole.
class TRowReread
{
public:
    struct Request
    {
        std::shared_ptr<const TSideReader> reader;   // the driver's reader beside the connection
        QString sql;
        QString wholeTable;            // the table the statement reads whole, or empty
        QList<int> resultColumns;      // store column c from result column resultColumns[c]
        QVector<TRowStore::ColumnKind> kinds;
        int keyColumn = -1;
        int indexColumn = -1;          // a detail's index column: a row whose value there changed moves
        bool orderMatters = false;     // the rows must keep the statement's order
        TRowStore::Snapshot held;
        std::vector<TRowStore::Record> heldRecords;   // in the dataset's order
        // Only the rows of these keys read again (sql reads them): matched with the held rows
        // of the same keys, a held one not read is gone. Empty: every row.
        std::vector<std::int64_t> keys;
    };

    struct Result
    {
        bool failed = false;
        bool unanswered = false;   // the server did not answer within the limit
        QString error;
        QStringList columnNames;
        // The changes, when the rows could be matched by key and they are few.
        bool matched = false;
        std::vector<std::pair<TRowStore::Record, QVariantList>> changed;   // held record, its values now
        std::vector<QVariantList> added;
        std::vector<TRowStore::Record> removed;
        // Otherwise the rows read, in order.
        std::shared_ptr<TRowStore> store;
        std::vector<TRowStore::Record> records;
    };

    // At most this many changes travel as values (beyond, the rows are taken whole).
    static std::size_t MostChanges(std::size_t rows) { return std::max<std::size_t>(1000, rows / 100); }

    // Runs on a thread of its own.
    static Result Run(const Request &request);
    // Several rereads whose rows must show one state of the database (a master's and its
    // details'), all through the first one's reader; a result for each, in their order.
    static std::vector<Result> RunTogether(const std::vector<const Request *> &requests);
};
