#include "platform/db/dataset/TRowWriter.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/connection/TStatementBatch.h"
#include "platform/db/connection/TTransaction.h"

#include <QSqlQuery>
#include <QSqlRecord>

TRowWriter::TRowWriter(TADOConnection &connection, const QString &table, const QList<TField *> &fields,
                       const TColumnList &columns, int keyColumn, const QStringList &sharedKeyTables,
                       bool onlyFirstTableTakesKeys)
    : m_connection(connection), m_table(table), m_fields(fields), m_keyColumn(keyColumn),
      m_sharedKeyTables(keyColumn >= 0 ? sharedKeyTables : QStringList()),
      m_onlyFirstTableTakesKeys(onlyFirstTableTakesKeys)
{
    for (const TField *field : m_fields) {
        TColumnInfo column;
        column.name = field->FieldName();
        for (const TColumnInfo &c : columns) {
            if (c.name.compare(column.name, Qt::CaseInsensitive) == 0)
                column = c;
        }
        if (column.rowVersion)
            m_rowVersionColumn = field->StoreColumn();
        m_columns.append(column);
    }
}

bool TRowWriter::HasChanges(const QBitArray &changed) const
{
    for (const TField *field : m_fields) {
        if (changed.testBit(field->StoreColumn()) && !field->ReadOnly())
            return true;
    }
    return false;
}

TColumnValues TRowWriter::ChangedValues(const QVariantList &row, const QBitArray &changed) const
{
    TColumnValues values;
    for (const TField *field : m_fields) {
        const int c = field->StoreColumn();
        if (changed.testBit(c) && !field->ReadOnly())
            values.append({field->FieldName(), row[c]});
    }
    return values;
}

QString TRowWriter::KeyName() const
{
    for (const TField *field : m_fields) {
        if (field->StoreColumn() == m_keyColumn)
            return field->FieldName();
    }
    return QString();
}

TColumnValues TRowWriter::Originals(const QVariantList &original, const QBitArray *changed) const
{
    if (m_rowVersionColumn >= 0) {
        // Held as its "0x..." text, compared as its bytes.
        const QString text = original[m_rowVersionColumn].toString();
        return {{m_columns[m_rowVersionColumn].name, QByteArray::fromHex(text.mid(2).toLatin1())}};
    }
    TColumnValues originals;
    for (const TField *field : m_fields) {
        const int c = field->StoreColumn();
        if (c == m_keyColumn || !m_columns[c].compared || (changed && (!changed->testBit(c) || field->ReadOnly())))
            continue;
        const bool text = field->DataType() == TFieldType::ftWideString;
        // Bytes another program stored that are no UTF-8 are held with U+FFFD in their place: the
        // value held is not the value stored, and would match no row.
        if (text && original[c].toString().contains(QChar::ReplacementCharacter))
            continue;
        originals.append({field->FieldName(), original[c], text});
    }
    return originals;
}

QStringList TRowWriter::KeyTables() const
{
    if (m_sharedKeyTables.isEmpty())
        return {};
    QStringList tables = m_sharedKeyTables;
    if (!tables.contains(m_table, Qt::CaseInsensitive))
        tables.append(m_table);
    return tables;
}

std::optional<QVariantList> TRowWriter::Insert(const QVariantList &row, const QBitArray &changed, bool explicitKey,
                                               QVariant &reservedKey, bool *storedBefore) const
{
    if (storedBefore)
        *storedBefore = false;
    m_connection.BeforeWrite();
    const TSqlDialect &dialect = m_connection.Dialect();
    const bool reserves = !explicitKey && m_keyColumn >= 0 && !dialect.ReserveKey(m_table, KeyName(), KeyTables(), m_onlyFirstTableTakesKeys).isEmpty();
    // A key that a rolled-back attempt took may be handed out again: it is nobody's to look for.
    if (!dialect.KeysNeverGivenTwice())
        reservedKey = QVariant();
    if (!reservedKey.isNull()) {
        QVariantList keyed = row;
        keyed[m_keyColumn] = reservedKey;
        if (const std::optional<QVariantList> stored = Fetch(reservedKey)) {
            if (storedBefore)
                *storedBefore = true;
            if (HoldsChangedValues(*stored, keyed, changed))
                return stored;
            // A key its generator gave the first attempt alone (kept only where it never gives
            // one twice): the row is that attempt's.
            if (!explicitKey) {
                Update(keyed, *stored, changed);
                return Fetch(reservedKey);
            }
            reservedKey = QVariant();
            throw EDatabaseError(DbMessages::MayHaveBeenStored());
        }
        if (!reserves)
            reservedKey = QVariant();
    }
    const std::optional<QVariantList> stored = InsertNew(row, changed, explicitKey, reserves, reservedKey);
    if (!dialect.KeysNeverGivenTwice())
        reservedKey = QVariant();
    else if (stored && m_keyColumn >= 0)
        reservedKey = (*stored)[m_keyColumn];
    return stored;
}

std::optional<QVariantList> TRowWriter::InsertNew(const QVariantList &row, const QBitArray &changed, bool explicitKey,
                                                  bool reserves, QVariant &reservedKey) const
{
    TColumnValues values = ChangedValues(row, changed);
    if (explicitKey) {
        values.append({KeyName(), row[m_keyColumn]});
        return InsertValues(values, row, true, true);
    }
    // The key is taken in the unit of work of the insert (a key table moves with it).
    TTransaction transaction(m_connection);
    if (reserves && reservedKey.isNull())
        reservedKey = ReserveKey();
    if (reservedKey.isNull()) {
        const std::optional<QVariantList> stored = InsertValues(values, row, false, false);
        transaction.Commit();
        return stored;
    }
    QVariantList keyed = row;
    keyed[m_keyColumn] = reservedKey;
    values.append({KeyName(), reservedKey});
    // A key of the table's own generator, which has moved past it already; a shared space's
    // generator is another table's, and this table's own is moved past the key.
    const bool ownGenerator = m_sharedKeyTables.isEmpty() || KeyTables().first().compare(m_table, Qt::CaseInsensitive) == 0;
    const std::optional<QVariantList> stored = InsertValues(values, keyed, true, !ownGenerator);
    transaction.Commit();
    return stored;
}

std::optional<QVariantList> TRowWriter::InsertKeyed(const QVariantList &row, const QBitArray &changed,
                                                    bool mayBeStored) const
{
    m_connection.BeforeWrite();
    if (TStatementBatch *batch = m_connection.Batch(); batch && !mayBeStored) {
        QueueInsertKeyed(*batch, row, changed, nullptr);
        return row;
    }
    const QVariant key = row[m_keyColumn];
    if (const std::optional<QVariantList> stored = Fetch(key)) {
        if (!mayBeStored)
            throw EDatabaseError(DbMessages::KeyTaken().arg(m_table, key.toString()));
        if (HoldsChangedValues(*stored, row, changed))
            return stored;
        // The row the earlier attempt stored with its master, which nobody else was given the
        // key of: the values changed since go to it.
        Update(row, *stored, changed);
        return Fetch(key);
    }
    QVariant noReservedKey;
    return Insert(row, changed, true, noReservedKey);
}

std::optional<QVariant> TRowWriter::QueueInsert(TStatementBatch &batch, const QVariantList &row, const QBitArray &changed,
                                                QVariantList &stored, QVariant &reservedKey,
                                                const std::function<void()> &notAdded) const
{
    const TSqlDialect &dialect = m_connection.Dialect();
    const QStringList keyTables = KeyTables();
    // The key comes from the table's own generator (the first of a shared space).
    const bool ownGenerator = keyTables.isEmpty() || keyTables.first().compare(m_table, Qt::CaseInsensitive) == 0;
    if (m_keyColumn < 0 || !m_columns[m_keyColumn].autoIncrement || !ownGenerator || !reservedKey.isNull())
        return std::nullopt;
    const QList<TSqlStatement> reserve = dialect.ReserveKey(m_table, KeyName(), keyTables, m_onlyFirstTableTakesKeys);
    const std::optional<TSqlStatement> key = dialect.ReservedKey(m_table, KeyName(), keyTables);
    if (reserve.isEmpty() || !key)
        return std::nullopt;
    m_connection.BeforeWrite();
    for (qsizetype i = 0; i + 1 < reserve.size(); ++i)
        batch.Add(reserve[i]);
    // The writer is often a temporary: what runs later holds a copy.
    const TRowWriter writer = *this;
    batch.Add(reserve.last(), [writer, &reservedKey](QSqlQuery &query) {
        TResultReader reader(query, writer.m_connection.Dialect());
        if (reader.SkipToRows() && reader.Next() && !reader.Value(0).isNull())
            reservedKey = reader.Value(0).toLongLong();
    });
    const QVariant serverKey = QVariant::fromValue(*key);
    TColumnValues values = ChangedValues(row, changed);
    values.append({KeyName(), serverKey});
    batch.Add(dialect.InsertRow(m_table, values, true, m_columns[m_keyColumn]),
              [writer, row, &stored, notAdded](QSqlQuery &query) {
                  const std::optional<QVariantList> inserted = writer.StoredByInsert(query, row);
                  if (!inserted)
                      notAdded();
                  stored = inserted.value_or(row);
              });
    return serverKey;
}

void TRowWriter::QueueInsertKeyed(TStatementBatch &batch, const QVariantList &row, const QBitArray &changed,
                                  QVariantList *stored, const std::function<void()> &notAdded) const
{
    const TSqlDialect &dialect = m_connection.Dialect();
    // The writer is often a temporary: what runs later holds a copy.
    const TRowWriter writer = *this;
    batch.Add(dialect.SelectRow(m_table, {KeyName(), row[m_keyColumn]}), [writer](QSqlQuery &query) {
        TResultReader reader(query, writer.m_connection.Dialect());
        if (reader.Next()) {
            const QVariant held = reader.Value(query.record().indexOf(writer.KeyName()));
            throw EDatabaseError(DbMessages::KeyTaken().arg(writer.m_table, held.toString()));
        }
        if (reader.Error().isValid())
            writer.m_connection.Raise(reader.Error());
    });
    TColumnValues values = ChangedValues(row, changed);
    values.append({KeyName(), row[m_keyColumn]});
    batch.Add(dialect.InsertRow(m_table, values, true, m_columns[m_keyColumn]),
              [writer, row, stored, notAdded](QSqlQuery &query) {
                  const std::optional<QVariantList> inserted = writer.StoredByInsert(query, row);
                  if (!inserted && notAdded)
                      notAdded();
                  if (inserted && stored)
                      *stored = *inserted;
              });
    for (const TSqlStatement &statement : dialect.AfterExplicitKeyInsert(m_table, KeyName()))
        batch.Add(statement);
}

std::optional<QVariantList> TRowWriter::StoredByInsert(QSqlQuery &query, const QVariantList &row) const
{
    TResultReader reader(query, m_connection.Dialect());
    const bool readBack = reader.SkipToRows() && reader.Next();
    if (reader.Error().isValid())
        m_connection.Raise(reader.Error());
    if (!readBack)
        return std::nullopt;
    const QSqlRecord stored = RecordOf(query.record(), reader);
    const QVariantList values = RowFromRecord(stored, row);
    if (m_keyColumn >= 0)
        m_connection.RememberStored(m_table, values[m_keyColumn], stored);
    return values;
}

std::optional<QVariantList> TRowWriter::InsertValues(const TColumnValues &values, const QVariantList &row,
                                                     bool explicitKey, bool moveSequence) const
{
    const TSqlDialect &dialect = m_connection.Dialect();
    // The row read back is not stored until the commit, which may still fail (SQLite commits
    // an insert that hands its row back only when the statement ends, and a lock or a
    // constraint checked at commit refuses it there); an explicit key and the move of the
    // key's sequence past it are stored together.
    TTransaction transaction(m_connection);
    const TColumnInfo key = m_keyColumn >= 0 ? m_columns[m_keyColumn] : TColumnInfo();
    QSqlQuery query = m_connection.Execute(dialect.InsertRow(m_table, values, explicitKey, key));
    TResultReader reader(query, m_connection.Dialect());
    const bool readBack = reader.SkipToRows() && reader.Next();
    if (reader.Error().isValid())
        m_connection.Raise(reader.Error());
    // The row handed back is the only news that the row was added. A master's key is known
    // anyway, and SQL Server's batch around such an insert may not hand its row back first.
    if (!readBack && !moveSequence)
        return std::nullopt;
    const QVariantList stored = readBack ? RowFromResult(query.record(), reader, row) : row;
    // Shown in the other datasets after the commit as the server handed it back here.
    if (readBack && m_keyColumn >= 0)
        m_connection.RememberStored(m_table, stored[m_keyColumn], RecordOf(query.record(), reader));
    query.finish();
    if (moveSequence) {
        for (const TSqlStatement &statement : dialect.AfterExplicitKeyInsert(m_table, KeyName()))
            m_connection.Execute(statement);
    }
    transaction.Commit();
    return stored;
}

QVariant TRowWriter::ReserveKey() const
{
    const QList<TSqlStatement> statements = m_connection.Dialect().ReserveKey(m_table, KeyName(), KeyTables(), m_onlyFirstTableTakesKeys);
    if (statements.isEmpty() || m_keyColumn < 0)
        return QVariant();
    for (qsizetype i = 0; i + 1 < statements.size(); ++i)
        m_connection.Execute(statements[i]);
    QSqlQuery query = m_connection.Execute(statements.last());
    TResultReader reader(query, m_connection.Dialect());
    const bool answered = reader.SkipToRows() && reader.Next();
    if (reader.Error().isValid())
        m_connection.Raise(reader.Error());
    return answered && !reader.Value(0).isNull() ? QVariant(reader.Value(0).toLongLong()) : QVariant();
}

bool TRowWriter::HoldsChangedValues(const QVariantList &stored, const QVariantList &row, const QBitArray &changed) const
{
    for (const TField *field : m_fields) {
        const int c = field->StoreColumn();
        if (!changed.testBit(c) || field->ReadOnly())
            continue;
        if (stored[c].isNull() != row[c].isNull())
            return false;
        if (row[c].isNull())
            continue;
        // Numbers compare by value whatever their width; what is not a number only to the same.
        if (field->IsNumeric() ? stored[c] != row[c] : stored[c].toString() != row[c].toString())
            return false;
    }
    return true;
}

QVariantList TRowWriter::Update(const QVariantList &row, const QVariantList &original, const QBitArray &changed) const
{
    m_connection.BeforeWrite();
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? original[m_keyColumn] : QVariant()};
    const TSqlStatement statement
        = m_connection.Dialect().UpdateRow(m_table, ChangedValues(row, changed), key, Originals(original, &changed));
    const TTouched touched = Write(statement, row);
    if (touched.rows == 1)
        return touched.stored.value_or(row);
    if (touched.rows == 0) {
        const std::optional<QVariantList> now = touched.stored ? touched.stored
                                                : m_keyColumn >= 0 ? Fetch(key.value) : std::nullopt;
        if (now && HoldsChangedValues(*now, row, changed))
            return *now;
    }
    throw EDatabaseError(DbMessages::RowChangedForUpdate());
}

void TRowWriter::Delete(const QVariantList &row) const
{
    m_connection.BeforeWrite();
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? row[m_keyColumn] : QVariant()};
    const TSqlStatement statement = m_connection.Dialect().DeleteRow(m_table, key, Originals(row, nullptr));
    if (TStatementBatch *batch = m_connection.Batch()) {
        batch->Add(statement, [writer = *this, row](QSqlQuery &query) { writer.CheckDeleted(row, writer.Touched(query, row).rows); });
        return;
    }
    CheckDeleted(row, Write(statement, row).rows);
}

void TRowWriter::CheckDeleted(const QVariantList &row, qint64 rows) const
{
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? row[m_keyColumn] : QVariant()};
    if (rows == 1)
        return;
    // No row with the key any more: the row is gone, whether by an earlier attempt of this
    // delete whose answer was lost or by another user; what the user asked for is done.
    if (rows == 0 && m_keyColumn >= 0 && !key.value.isNull() && !Fetch(key.value))
        return;
    throw EDatabaseError(DbMessages::RowChangedForDelete());
}

TRowWriter::TTouched TRowWriter::Write(const TSqlStatement &statement, const QVariantList &row) const
{
    QSqlQuery query = m_connection.Execute(statement);
    return Touched(query, row);
}

TRowWriter::TTouched TRowWriter::Touched(QSqlQuery &query, const QVariantList &row) const
{
    if (!m_connection.Dialect().CountsInResult())
        return {query.numRowsAffected(), std::nullopt};
    // One row: the row as stored now (where the statement hands it back), then the count.
    TResultReader reader(query, m_connection.Dialect());
    if (!reader.SkipToRows() || !reader.Next()) {
        if (reader.Error().isValid())
            m_connection.Raise(reader.Error());
        return {};
    }
    const QSqlRecord record = query.record();
    TTouched touched{reader.Value(record.count() - 1).toLongLong(), std::nullopt};
    const int keyIndex = record.count() > 1 ? record.indexOf(KeyName()) : -1;
    if (keyIndex >= 0 && keyIndex < record.count() - 1 && !reader.Value(keyIndex).isNull())
        touched.stored = RowFromResult(record, reader, row);
    return touched;
}

std::optional<QVariantList> TRowWriter::Fetch(const QVariant &key) const
{
    if (const std::optional<QSqlRecord> stored = m_connection.TakeStored(m_table, key)) {
        QVariantList row;
        for (const TField *field : m_fields)
            row.append(field->NullValue());
        return RowFromRecord(*stored, row);
    }
    QSqlQuery query = m_connection.Execute(m_connection.Dialect().SelectRow(m_table, {KeyName(), key}));
    TResultReader reader(query, m_connection.Dialect());
    if (!reader.Next()) {
        if (reader.Error().isValid())
            m_connection.Raise(reader.Error());
        return std::nullopt;
    }
    QVariantList row;
    for (const TField *field : m_fields)   // in store column order
        row.append(field->NullValue());
    return RowFromResult(query.record(), reader, row);
}

QVariantList TRowWriter::RowFromResult(const QSqlRecord &returned, const TResultReader &reader, QVariantList row) const
{
    return RowFromRecord(RecordOf(returned, reader), std::move(row));
}

QSqlRecord TRowWriter::RecordOf(const QSqlRecord &returned, const TResultReader &reader)
{
    QSqlRecord record = returned;
    for (int i = 0; i < record.count(); ++i)
        record.setValue(i, reader.Value(i));
    return record;
}

QVariantList TRowWriter::RowFromRecord(const QSqlRecord &record, QVariantList row) const
{
    for (const TField *field : m_fields) {
        const int index = record.indexOf(field->FieldName());
        if (index < 0)
            continue;
        const int column = field->StoreColumn();
        const QVariant v = record.value(index);
        if (v.isNull())
            row[column] = field->NullValue();
        else if (field->IsNumeric())
            row[column] = TField::NumericValue(v);
        else
            row[column] = v.toString();
    }
    return row;
}
