#pragma once

#include "platform/db/drivers/TSqlDialect.h"

#include <QBitArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class TADOConnection;
class TField;
class TStatementBatch;
class TResultReader;
class QSqlQuery;
class QSqlRecord;

// Writes a dataset's rows to its table and reads single rows back: one statement per call,
// values bound, the key and the original values in the WHERE clause of an update or delete
// (optimistic locking). A row is one value per store column, as the dataset's edit buffer.
// The dataset decides whether it may write at all; this class only talks to the database.
class TRowWriter
{
public:
    // fields: the dataset's fields in store column order; columns: the table's catalog (what
    // the optimistic check compares, the row version, the key's type); keyColumn: the store
    // column of the table's key, -1 when it has none; sharedKeyTables: tables whose rows share
    // the table's key space, so that a new row takes a key none of them holds
    // (TDataSet::SetSharedKeyTables, with onlyFirstTableTakesKeys).
    TRowWriter(TADOConnection &connection, const QString &table, const QList<TField *> &fields,
               const TColumnList &columns, int keyColumn, const QStringList &sharedKeyTables = {},
               bool onlyFirstTableTakesKeys = false);

    // Whether any field that can be written is marked changed.
    bool HasChanges(const QBitArray &changed) const;

    // Inserts the changed values of row, and the key at its column when explicitKey (a detail
    // row carrying its master's key). Returns the row as stored (defaults and the assigned key
    // included), or nothing when the database added no row (a trigger dropped it).
    // reservedKey belongs to the pending row and is kept with it by the caller: the key its
    // first attempt was sent with or given (where the backend takes a key ahead, or never gives
    // a key twice). A later attempt for the same row first looks for that key, and when the
    // server stored the row (its answer was lost) takes that row, with the values changed since
    // applied to it, instead of adding the row a second time; where the row found may be
    // another's, it is taken only when it holds exactly the values written, and otherwise the
    // save fails saying that the row may have been stored (the next save stores it anew).
    // storedBefore, where given, tells whether an earlier attempt's row was found and taken.
    std::optional<QVariantList> Insert(const QVariantList &row, const QBitArray &changed, bool explicitKey,
                                       QVariant &reservedKey, bool *storedBefore = nullptr) const;
    // Inserts a row carrying a key given to it (a detail row with its master's key, written in
    // the master's unit of work) once it is sure the key is free: a row that holds the key
    // already is refused (KeyTaken) before this row writes anything, unless mayBeStored (an
    // earlier attempt of the unit stored its master row, and so this row with it): then that row
    // is taken, with the values changed since written to it.
    // In a batch (TADOConnection::Batch) and unless mayBeStored, the look for the key and the
    // insert join the batch and row is returned as given (see QueueInsertKeyed).
    std::optional<QVariantList> InsertKeyed(const QVariantList &row, const QBitArray &changed, bool mayBeStored) const;

    // A first attempt of Insert, gathered in batch so that taking the key and the insert go to
    // the server with the rows written with it: returns the key as the server will know it (a
    // value for the rows that carry it); when the batch runs, reservedKey takes the key and stored
    // the row as stored. Nothing, with nothing added, where the backend cannot name the key it
    // takes within a batch: then Insert is the way.
    // notAdded runs (and throws) when the database adds no row.
    std::optional<QVariant> QueueInsert(TStatementBatch &batch, const QVariantList &row, const QBitArray &changed,
                                        QVariantList &stored, QVariant &reservedKey,
                                        const std::function<void()> &notAdded) const;
    // InsertKeyed of a row that no earlier attempt may have stored, gathered in batch: the look
    // for its key (a row holding it refuses the unit) and the insert; stored, where given, takes
    // the row as stored when the batch runs, and notAdded, where given, runs when the database
    // adds no row.
    void QueueInsertKeyed(TStatementBatch &batch, const QVariantList &row, const QBitArray &changed,
                          QVariantList *stored, const std::function<void()> &notAdded = {}) const;
    // Updates the changed values of the row that still holds the original values (exactly one
    // row must be touched) and returns the row as stored, where the backend hands it back, or
    // row; throws EDatabaseError when no row does, unless the row already holds exactly the
    // values written (the same save, repeated after its answer was lost).
    QVariantList Update(const QVariantList &row, const QVariantList &original, const QBitArray &changed) const;
    // Deletes the row that still holds every one of these values; throws when none does but a
    // row with its key is there (changed since it was read). No row with its key is a row
    // deleted already (by this delete, when its answer was lost).
    // In a batch the delete joins it, and what it touched is looked at when the batch runs.
    void Delete(const QVariantList &row) const;
    // The table's row with this key, or nothing when there is none.
    std::optional<QVariantList> Fetch(const QVariant &key) const;

    QString KeyName() const;

private:
    // The number of rows a write touched and, where the backend hands it back, the row now.
    struct TTouched
    {
        qint64 rows = -1;
        std::optional<QVariantList> stored;
    };

    TColumnValues ChangedValues(const QVariantList &row, const QBitArray &changed) const;
    // The values the optimistic check compares: key and row version where the table has one,
    // else the compared columns (only the changed ones when changed is given).
    TColumnValues Originals(const QVariantList &original, const QBitArray *changed) const;
    std::optional<QVariantList> InsertNew(const QVariantList &row, const QBitArray &changed, bool explicitKey,
                                          bool reserves, QVariant &reservedKey) const;
    std::optional<QVariantList> InsertValues(const TColumnValues &values, const QVariantList &row, bool explicitKey,
                                             bool moveSequence) const;
    QVariant ReserveKey() const;
    // The tables of the key space, the first one's generator serving it; empty when the table's
    // key is its own.
    QStringList KeyTables() const;
    TTouched Write(const TSqlStatement &statement, const QVariantList &row) const;
    TTouched Touched(QSqlQuery &query, const QVariantList &row) const;
    void CheckDeleted(const QVariantList &row, qint64 rows) const;
    // The row an insert handed back: the row as stored, remembered for showing after the commit.
    std::optional<QVariantList> StoredByInsert(QSqlQuery &query, const QVariantList &row) const;
    // Whether stored holds row's value in every changed field that can be written.
    bool HoldsChangedValues(const QVariantList &stored, const QVariantList &row, const QBitArray &changed) const;
    // row with the columns of the result's current row that are fields of the dataset.
    QVariantList RowFromResult(const QSqlRecord &returned, const TResultReader &reader, QVariantList row) const;
    QVariantList RowFromRecord(const QSqlRecord &record, QVariantList row) const;
    // The result's current row with its values.
    static QSqlRecord RecordOf(const QSqlRecord &returned, const TResultReader &reader);

    TADOConnection &m_connection;
    QString m_table;
    const QList<TField *> &m_fields;
    QList<TColumnInfo> m_columns;     // by store column
    int m_keyColumn;
    int m_rowVersionColumn = -1;
    QStringList m_sharedKeyTables;
    bool m_onlyFirstTableTakesKeys = false;
};
