#pragma once

#include "platform/db/rows/TRowStore.h"
#include "platform/db/rows/TTableRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <future>
#include <map>
#include <optional>
#include <vector>

// Reads on a connection of its own beside the program's connection, on any thread: the rows
// of a refresh read off the event loop, and whole tables read ahead at the start. A driver
// whose session cannot be read beside (ODBC) has none (TSqlDialect::SideReader).
class TSideReader
{
public:
    virtual ~TSideReader() = default;

    // A dataset's rows read again: store column c takes result column resultColumns[c] (the
    // store's kinds set beforehand), names gets the result's column names; wholeTable is the
    // table that sql reads whole, or empty. Throws EDatabaseError (ENoAnswer when a wait went
    // past its limit).
    virtual void Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns,
                      QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const = 0;

    // Reads that must show one state of the database together (a master's rows and its
    // details' read again at once): each read as Read reads it, its failure in its own error.
    struct Order
    {
        QString sql;
        QString wholeTable;
        QList<int> resultColumns;
        TRowStore *store = nullptr;
        std::vector<TRowStore::Record> *records = nullptr;
        QStringList names;
        bool failed = false;
        bool unanswered = false;   // failed with ENoAnswer
        QString error;
    };
    // By default each is read on its own, all at once, with nothing to make them one state.
    virtual void ReadTogether(std::vector<Order> &orders) const;

    // Whether whole tables are worth reading ahead at the start, each on a thread and a
    // connection of its own (not where each connection costs a login to a server).
    virtual bool ReadsAhead() const { return false; }
    // A whole table's rows (sql reads it): every column of the result in its order, each held
    // as its declared type says. False, with nothing read, when the read failed.
    virtual bool ReadAhead(const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records) const;
    // The fewest rows in all (as the catalog estimates them) for which reading ahead pays.
    virtual double FewestRowsToReadAhead() const { return 0; }
    // Whole tables (table -> the statement that reads it) read ahead together by the reader
    // itself, each table's rows with their columns coming through its future; nothing where
    // each is read on its own through ReadAhead (the default).
    using TableReads = std::map<QString, std::future<std::optional<TTableRows>>>;
    virtual std::optional<TableReads> ReadTables(const std::map<QString, QString> &statements) const;

protected:
    // One order read as Read reads it, a failure kept in it.
    void ReadOrder(Order &order) const;
};
