#pragma once

#include "TSqlDialect.h"

#include <QBitArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TADOConnection;
class TField;
class TResultReader;
class QSqlRecord;

// Writes a dataset's rows to its table and reads single rows back: one statement per call,
// values bound, the key and the original values in the WHERE clause of an update or delete
// (optimistic locking). A row is one value per store column, as the dataset's edit buffer.
// The dataset decides whether it may write at all; this class only talks to the database.
class TRowWriter
{
public:
    // fields: the dataset's fields in store column order; keyColumn: the store column of the
    // table's key, -1 when it has none; sharedKeyTables: tables whose rows share the table's key
    // space, so that a new row takes a key none of them holds (TDataSet::SetSharedKeyTables).
    TRowWriter(TADOConnection &connection, const QString &table, const QList<TField *> &fields, int keyColumn,
               const QStringList &sharedKeyTables = {});

    // Whether any field that can be written is marked changed.
    bool HasChanges(const QBitArray &changed) const;

    // Inserts the changed values of row, and the key at its column when explicitKey (a detail
    // row carrying its master's key). Returns the row as stored (defaults and the assigned key
    // included), or nothing when the database added no row (a trigger dropped it).
    // reservedKey belongs to the pending row and is kept with it by the caller: where the
    // backend can take a key ahead, the first attempt takes one and sends the row with it; a
    // later attempt for the same row first looks for that key, and when the server stored the
    // row (its reply was lost) takes that row, with the values changed since applied to it,
    // instead of adding the row a second time.
    std::optional<QVariantList> Insert(const QVariantList &row, const QBitArray &changed, bool explicitKey,
                                       QVariant &reservedKey) const;
    // Updates the changed values of the row that still holds the original values; throws
    // EDatabaseError when no row does, unless the row already holds exactly the values written
    // (the same save, repeated after its reply was lost).
    void Update(const QVariantList &row, const QVariantList &original, const QBitArray &changed) const;
    // Deletes the row that still holds every one of these values; throws when none does.
    void Delete(const QVariantList &row) const;
    // The table's row with this key, or nothing when there is none.
    std::optional<QVariantList> Fetch(const QVariant &key) const;

    QString KeyName() const;

private:
    TColumnValues ChangedValues(const QVariantList &row, const QBitArray &changed) const;
    std::optional<QVariantList> InsertValues(const TColumnValues &values, const QVariantList &row, bool explicitKey,
                                             bool moveSequence) const;
    QVariant ReserveKey() const;
    // Inserts with the next key after the greatest one of the table and the shared tables.
    std::optional<QVariantList> InsertWithSharedKey(TColumnValues values, const QVariantList &row) const;
    // Whether stored holds row's value in every changed field that can be written.
    bool HoldsChangedValues(const QVariantList &stored, const QVariantList &row, const QBitArray &changed) const;
    // row with the columns of the result's current row that are fields of the dataset.
    QVariantList RowFromResult(const QSqlRecord &returned, const TResultReader &reader, QVariantList row) const;

    TADOConnection &m_connection;
    QString m_table;
    const QList<TField *> &m_fields;
    int m_keyColumn;
    QStringList m_sharedKeyTables;
};
