#pragma once

#include "TRowStore.h"
#include "TSharedRows.h"
#include "TSqlDialect.h"
#include "TTableReadAhead.h"

#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;

// Where a dataset's rows come from, and how what others write reaches them: at opening the
// rows another open dataset on the same whole table holds, the rows read ahead at the start,
// or the dataset's statement run on its connection; a refresh reads them again; one row is
// read by its key; and the rows written by the other datasets that share the store (a post, a
// delete, a refresh) join, change or leave the dataset's own rows.
class TRowSource
{
public:
    explicit TRowSource(TDataSet &dataSet) : m_dataSet(dataSet) {}

    // The rows at opening. Returns whether the fields were made anew from the result's columns.
    bool Open() { return Fetch(true); }
    // The statement's rows read anew and shown, the current row found again by its key (else
    // kept at its position).
    void ReadAgain();
    // The table's row with this key, read again in place or added after the last row.
    void ReadRow(const QVariant &key);

    // The store's column names and kinds: datasets of one layout share a store.
    TSharedRows::Layout StoreLayout() const;

    // What another dataset sharing the rows did (TSharedRows tells these).
    bool TakeShared(const std::shared_ptr<TRowStore> &store, const std::vector<TRowStore::Record> &rows);
    void LeftShared();
    void SharedRecordAdded(TRowStore::Record record);
    void SharedRecordChanged(TRowStore::Record record);
    void SharedRecordRemoved(TRowStore::Record record);
    // Lets go of the rows whose field holds the value: another dataset deleted them.
    void RowsDeletedElsewhere(const TColumnValue &rows);

private:
    bool Fetch(bool takeShared);
    std::optional<TTableReadAhead::Rows> TakeReadAhead(const QString &wholeTable, bool opening, int resultColumns);
    void UseRows(const std::shared_ptr<TRowStore> &store, std::vector<TRowStore::Record> rows);
    QVariant CurrentKey() const;
    void ShowAgain(const QVariant &key, int oldRow, bool fieldsReplaced);
    // A record new to the store (posted or read by another dataset, or read here) joins the rows.
    void AddRecord(TRowStore::Record record);
    std::optional<TRowStore::Record> FindRecordByKey(std::int64_t key) const;

    TDataSet &m_dataSet;
};
