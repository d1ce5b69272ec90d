#pragma once

#include "platform/db/rows/TDetailKeyIndex.h"
#include "platform/db/rows/TRecordList.h"
#include "platform/db/dataset/TDataEvent.h"
#include "platform/db/connection/TRowReread.h"
#include "platform/db/rows/TRowStore.h"
#include "platform/db/rows/TRowView.h"
#include "platform/db/dataset/TSharedRows.h"
#include "platform/db/drivers/TSqlDialect.h"
#include "platform/db/connection/TTableReadAhead.h"

#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TDataSet;
class TSideReader;
class TDataSetPrivate;

// Where a dataset's rows come from, and how what others write reaches them: at opening the
// rows another open dataset on the same whole table holds, the rows read ahead at the start,
// or the dataset's statement run on its connection; a refresh reads them again; one row is
// read by its key; and the rows written by the other datasets that share the store (a post, a
// delete, a refresh) join, change or leave the dataset's own rows.
//
// Where the backend lets a thread have a connection of its own (a SQLite file, PostgreSQL), a
// refresh reads off the event loop and the rows are matched by key with the rows held: what
// another user changed, added or deleted is then written into the store on the event loop,
// every dataset sharing the store follows, and the current row, the state and a row being
// edited or typed in meanwhile stay as they are; what this program wrote meanwhile is kept
// over what was read. Lookup cursors hear only the rows that changed.
class TRowSource
{
public:
    TRowSource(TDataSet &dataSet, TDataSetPrivate &inside);
    TDataSet &DataSet() const { return m_dataSet; }
    ~TRowSource();
    TRowSource(const TRowSource &) = delete;
    TRowSource &operator=(const TRowSource &) = delete;

    // The rows at opening. Returns whether the fields were made anew from the result's columns.
    bool Open() { return Fetch(true); }
    // The statement's rows read anew and shown, the current row found again by its key (else
    // kept at its position).
    void ReadAgain();
    // The same, read off the event loop where the backend allows (else here and now) and
    // shown once read.
    void ReadAgainInBackground();
    // The rows of these sources (a master's, then its details') read anew and shown as
    // ReadAgain shows them, all of one state of the database where the backend holds the
    // connection's reads so (TReadSnapshot).
    static void ReadAgain(const std::vector<TRowSource *> &sources);
    // The same off the event loop where the backend allows, in one state of the database, each
    // shown once all are read (a row never shows without the rows read with it); the rest here
    // and now.
    static void ReadAgainInBackground(const std::vector<TRowSource *> &sources);
    // Another program changed the database: the rows read again off the event loop where the
    // backend allows (nothing where it does not), without settling anything, and what differs
    // shown. A read under way is let finish, and one more follows it. In a table's shared rows
    // the first member reads for all.
    void FollowDatabase();
    // The same for several sources at once (every dataset of a connection), all read in one
    // state of the database.
    static void FollowDatabase(const std::vector<TRowSource *> &sources);
    // The same for the rows of the dataset's whole table with these keys: only those are read
    // again (every row where the backend cannot read beside the program's connection: none).
    void FollowRows(const std::set<std::int64_t> &keys);
    // An edit or an insert ended (posted or cancelled): a row another program deleted while
    // it was edited leaves the rows now.
    void EditEnded();
    // Whether rows read again off the event loop are still to be shown.
    bool Rereading() const { return m_reread != nullptr; }
    // The rows are let go (closing): a read under way is dropped.
    void DropReread();
    // The table's row with this key, read again in place or added after the last row.
    void ReadRow(const QVariant &key);

    // The store's column names and kinds: datasets of one layout share a store.
    TSharedRows::Layout StoreLayout() const;

    // What another dataset sharing the rows did (TSharedRows tells these).
    bool TakeShared(const std::shared_ptr<TRowStore> &store, const TRowSource &from);
    void LeftShared();
    void SharedRecordAdded(TRowStore::Record record);
    void SharedRecordChanged(TRowStore::Record record);
    void SharedRecordRemoved(TRowStore::Record record);
    // Lets go of the rows whose field holds the value: another dataset deleted them.
    void RowsDeletedElsewhere(const TColumnValue &rows);
    // What the dataset's records go through (TDataSet::RecordEvent), noted while a read is
    // under way.
    void RecordEvent(TRecordEvent event, TRowStore::Record record);

private:
    struct Reread;
    // What the dataset's records went through while a read was under way.
    struct Journal
    {
        std::vector<TRowStore::Record> touched;
        bool reset = false;
    };

    bool Fetch(bool takeShared);
    bool StartReread(const std::set<std::int64_t> &keys = {});
    // Starts the rereads of the sources together; returns the sources that cannot read so.
    static std::vector<TRowSource *> StartRereads(const std::vector<TRowSource *> &sources,
                                                const std::set<std::int64_t> &keys = {});
    std::shared_ptr<Reread> PrepareReread(const std::shared_ptr<const TSideReader> &reader,
                                          const std::set<std::int64_t> &keys);
    static void DeliverTogether(const std::vector<std::pair<TRowSource *, std::shared_ptr<Reread>>> &members);
    TRecordList HeldRecords() const;
    void Delivered(const std::shared_ptr<Reread> &reread);
    void Show(const std::shared_ptr<Reread> &reread);
    void TakeWhole(Reread &reread);
    void ApplyChanges(const TRowReread::Result &result, const Journal &journal);
    // Shows what was written into the shared store: one notice to the links, once.
    void Follow(const std::vector<TRowStore::Record> &removed, const std::vector<TRowStore::Record> &changed,
                const std::vector<TRowStore::Record> &added);
    void RemoveRecord(TRowStore::Record record);
    std::optional<TTableReadAhead::Rows> TakeReadAhead(const QString &wholeTable, bool opening);
    bool FitsReadAhead(const TTableReadAhead::Rows &rows, int resultColumns) const;
    QSqlRecord FetchThroughQuery(const TColumnList &columns, const QString &table, const QString &wholeTable,
                                 std::optional<TTableReadAhead::Rows> &ahead, std::shared_ptr<TRowStore> &store,
                                 std::vector<TRowStore::Record> &rows, bool &fieldsReplaced);
    void UseRows(const std::shared_ptr<TRowStore> &store, std::vector<TRowStore::Record> rows);
    void UseMade(const std::shared_ptr<TRowStore> &store, TDetailKeyIndex keyIndex, TRowView view);
    QVariant CurrentKey() const;
    void ShowAgain(const QVariant &key, int oldRow, bool fieldsReplaced);
    // A record new to the store (posted or read by another dataset, or read here) joins the rows.
    void AddRecord(TRowStore::Record record);
    std::optional<TRowStore::Record> FindRecordByKey(std::int64_t key) const;

    TDataSet &m_dataSet;
    TDataSetPrivate &m_d;
    QStringList m_resultNames;              // the columns of the rows last read
    std::shared_ptr<Reread> m_reread;       // a read under way off the event loop
    Journal m_journal;
    bool m_followAgain = false;             // another change came while a read was under way
    std::set<std::int64_t> m_followKeys;    // the same, of these rows only
    std::optional<TRowStore::Record> m_goneWhileEdited;   // deleted elsewhere while edited here
};
