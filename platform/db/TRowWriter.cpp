#include "TRowWriter.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TField.h"
#include "TResultReader.h"
#include "TTransaction.h"

#include <QSqlQuery>
#include <QSqlRecord>

TRowWriter::TRowWriter(TADOConnection &connection, const QString &table, const QList<TField *> &fields, int keyColumn,
                       const QStringList &sharedKeyTables)
    : m_connection(connection), m_table(table), m_fields(fields), m_keyColumn(keyColumn),
      m_sharedKeyTables(keyColumn >= 0 ? sharedKeyTables : QStringList())
{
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

// Empty when no field stands at the key column, as when m_keyColumn is -1.
QString TRowWriter::KeyName() const
{
    for (const TField *field : m_fields) {
        if (field->StoreColumn() == m_keyColumn)
            return field->FieldName();
    }
    return QString();
}

std::optional<QVariantList> TRowWriter::Insert(const QVariantList &row, const QBitArray &changed, bool explicitKey,
                                               QVariant &reservedKey) const
{
    m_connection.BeforeWrite();
    TColumnValues values = ChangedValues(row, changed);
    if (explicitKey) {
        values.append({KeyName(), row[m_keyColumn]});
        return InsertValues(values, row, true, true);
    }
    const bool retry = !reservedKey.isNull();
    if (!retry)
        reservedKey = ReserveKey();
    if (reservedKey.isNull() && !m_sharedKeyTables.isEmpty())
        return InsertWithSharedKey(values, row);
    if (reservedKey.isNull())
        return InsertValues(values, row, false, false);
    QVariantList keyed = row;
    keyed[m_keyColumn] = reservedKey;
    if (retry) {
        if (std::optional<QVariantList> stored = Fetch(reservedKey)) {
            if (!HoldsChangedValues(*stored, keyed, changed)) {
                Update(keyed, *stored, changed);
                stored = Fetch(reservedKey);
            }
            return stored;
        }
    }
    values.append({KeyName(), reservedKey});
    // The key came from the table's own generator, which has moved past it already.
    return InsertValues(values, keyed, true, false);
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
    QSqlQuery query = m_connection.Execute(dialect.InsertRow(m_table, values, explicitKey));
    TResultReader reader(query);
    const bool readBack = reader.SkipToRows() && reader.Next();
    if (reader.Error().isValid())
        m_connection.Raise(reader.Error());
    // The row handed back is the only news that the row was added. A master's key is known
    // anyway, and SQL Server's batch around such an insert may not hand its row back first.
    if (!readBack && !moveSequence)
        return std::nullopt;
    const QVariantList stored = readBack ? RowFromResult(query.record(), reader, row) : row;
    query.finish();
    if (moveSequence) {
        for (const TSqlStatement &statement : dialect.AfterExplicitKeyInsert(m_table, KeyName()))
            m_connection.Execute(statement);
    }
    transaction.Commit();
    return stored;
}

std::optional<QVariantList> TRowWriter::InsertWithSharedKey(TColumnValues values, const QVariantList &row) const
{
    // The key is not reserved: it is taken and stored in one unit of work, and a save repeated
    // after a failure takes a key afresh.
    TTransaction transaction(m_connection);
    QSqlQuery greatest = m_connection.Execute(m_connection.Dialect().GreatestKey(QStringList(m_sharedKeyTables) << m_table, KeyName()));
    // A greatest key of 41 gives 42; with no rows in the tables the value counts as 0 and the
    // first key is 1.
    const QVariant key = (greatest.next() ? greatest.value(0).toLongLong() : 0) + 1;
    greatest.finish();
    QVariantList keyed = row;
    keyed[m_keyColumn] = int(key.toLongLong());
    values.append({KeyName(), keyed[m_keyColumn]});
    const std::optional<QVariantList> stored = InsertValues(values, keyed, true, true);
    transaction.Commit();
    return stored;
}

QVariant TRowWriter::ReserveKey() const
{
    const std::optional<TSqlStatement> statement = m_connection.Dialect().ReserveKey(m_table, KeyName(), m_sharedKeyTables);
    if (!statement || m_keyColumn < 0)
        return QVariant();
    QSqlQuery query = m_connection.Execute(*statement);
    return query.next() ? query.value(0) : QVariant();
}

// Tells whether an earlier write already reached the row: it looks at the changed, writable fields
// alone, so other columns may differ.
bool TRowWriter::HoldsChangedValues(const QVariantList &stored, const QVariantList &row, const QBitArray &changed) const
{
    for (const TField *field : m_fields) {
        const int c = field->StoreColumn();
        if (!changed.testBit(c) || field->ReadOnly())
            continue;
        // Nulls are settled before the values are compared, because converting to text would make
        // a null equal to an empty string.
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

void TRowWriter::Update(const QVariantList &row, const QVariantList &original, const QBitArray &changed) const
{
    m_connection.BeforeWrite();
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? original[m_keyColumn] : QVariant()};
    const TSqlStatement statement
        = m_connection.Dialect().UpdateRow(m_table, ChangedValues(row, changed), key, ChangedValues(original, changed));
    if (m_connection.Execute(statement).numRowsAffected() != 0)
        return;
    const std::optional<QVariantList> now = m_keyColumn >= 0 ? Fetch(key.value) : std::nullopt;
    if (!now || !HoldsChangedValues(*now, row, changed))
        throw EDatabaseError(DbMessages::RowChangedForUpdate());
}

void TRowWriter::Delete(const QVariantList &row) const
{
    m_connection.BeforeWrite();
    TColumnValues originals;
    for (const TField *field : m_fields) {
        if (field->StoreColumn() != m_keyColumn)
            originals.append({field->FieldName(), row[field->StoreColumn()]});
    }
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? row[m_keyColumn] : QVariant()};
    if (m_connection.Execute(m_connection.Dialect().DeleteRow(m_table, key, originals)).numRowsAffected() == 0)
        throw EDatabaseError(DbMessages::RowChangedForDelete());
}

std::optional<QVariantList> TRowWriter::Fetch(const QVariant &key) const
{
    QSqlQuery query = m_connection.Execute(m_connection.Dialect().SelectRow(m_table, {KeyName(), key}));
    TResultReader reader(query);
    if (!reader.Next()) {
        if (reader.Error().isValid())
            m_connection.Raise(reader.Error());
        return std::nullopt;
    }
    // Starting from each field's null value gives the row its full length, so it can be indexed by
    // store column, and a field the result lacks stays null.
    QVariantList row;
    for (const TField *field : m_fields)   // in store column order
        row.append(field->NullValue());
    return RowFromResult(query.record(), reader, row);
}

// Columns the result does not contain keep the value they had in row, so a partial result still
// yields a complete row.
QVariantList TRowWriter::RowFromResult(const QSqlRecord &returned, const TResultReader &reader, QVariantList row) const
{
    for (const TField *field : m_fields) {
        const int index = returned.indexOf(field->FieldName());
        if (index < 0)
            continue;
        const int column = field->StoreColumn();
        // Values are brought to the forms a row holds: the field's own null, a number through
        // NumericValue, or text.
        const QVariant v = reader.Value(index);
        if (v.isNull())
            row[column] = field->NullValue();
        else if (field->IsNumeric())
            row[column] = TField::NumericValue(v);
        else
            row[column] = v.toString();
    }
    return row;
}
