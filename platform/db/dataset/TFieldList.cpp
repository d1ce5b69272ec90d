/*
 * Keeps a dataset's fields and ties them to the columns of each query result. Bind is the centre:
 * it makes fields when none are declared and the old ones no longer fit, then numbers the store
 * columns, applies the catalog's limits and finds the key. The owning vector sets the store order,
 * and the other lists hold plain pointers into it, so they must be cleared or rebuilt whenever it
 * is. Column names are matched to the catalog without regard to case.
 */
#include "platform/db/dataset/TFieldList.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"

#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace {

TFieldType TypeOfResultField(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return TFieldType::ftInteger;
    case QMetaType::QString:
        return TFieldType::ftWideString;
    default:
        return TFieldType::ftOther;
    }
}

// The pointer leads into the list passed in and is valid only while that list lives unchanged.
// Null means the catalog does not know the column, as with a computed one.
const TColumnInfo *FindColumn(const TColumnList &columns, const QString &name)
{
    for (const TColumnInfo &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// The type of a result column: the catalog's, or the driver's when the catalog does not know it.
TFieldType TypeOf(const TColumnList &columns, const QSqlField &resultField)
{
    const TColumnInfo *column = FindColumn(columns, resultField.name());
    return column ? column->type : TypeOfResultField(resultField);
}

} // namespace

TFieldList::TFieldList(TDataSet &dataSet) : m_dataSet(dataSet)
{
}

// Defined here because destroying the owned fields needs the complete TField, which the header
// only forward-declares.
TFieldList::~TFieldList() = default;

TField *TFieldList::Declare(const QString &name, TFieldType type, int size, bool visible)
{
    m_owned.push_back(std::make_unique<TField>(&m_dataSet, name, type, size));
    // The field sits on the heap, so this pointer stays good when the vector grows.
    TField *field = m_owned.back().get();
    field->SetVisible(visible);
    m_order.append(field);
    // From now on Bind makes no fields from results, and ReleaseMadeFields does nothing.
    m_declared = true;
    return field;
}

TField *TFieldList::Find(const QString &name) const
{
    for (TField *field : m_order) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

bool TFieldList::Move(TField *field, int newIndex)
{
    const int from = m_order.indexOf(field);
    if (from < 0)
        return false;
    // The field was found, so the list is not empty and the clamp bounds are valid. With four
    // fields, index 9 becomes 3 and -2 becomes 0.
    newIndex = std::clamp(newIndex, 0, int(m_order.size()) - 1);
    if (from == newIndex)
        return false;
    m_order.move(from, newIndex);
    return true;
}

bool TFieldList::FitResult(const TColumnList &columns, const QSqlRecord &result) const
{
    // Compares by position in store order, so a user's reordering of the fields does not count as
    // a difference.
    if (m_owned.size() != std::size_t(result.count()))
        return false;
    for (int i = 0; i < result.count(); ++i) {
        const QSqlField resultField = result.field(i);
        const TField &field = *m_owned[std::size_t(i)];
        // The name must match exactly here: a change of case alone causes the fields to be made
        // anew.
        if (field.FieldName() != resultField.name() || field.DataType() != TypeOf(columns, resultField))
            return false;
    }
    return true;
}

void TFieldList::MakeFields(const TColumnList &columns, const QSqlRecord &result, bool writable)
{
    // The field order goes first because its pointers refer to the fields destroyed on the next
    // line.
    m_order.clear();
    m_owned.clear();
    for (int i = 0; i < result.count(); ++i) {
        const QSqlField resultField = result.field(i);
        const TColumnInfo *column = FindColumn(columns, resultField.name());
        m_owned.push_back(std::make_unique<TField>(&m_dataSet, resultField.name(), TypeOf(columns, resultField),
                                                   column ? column->size : 0));
        TField *field = m_owned.back().get();
        // A column the catalog does not list cannot be written back, so its field is read-only
        // even in a writable dataset.
        field->SetReadOnly(!column || column->autoIncrement || column->readOnly || !writable);
        m_order.append(field);
    }
}

bool TFieldList::Bind(const TColumnList &columns, const QSqlRecord &result, bool writable)
{
    m_resultColumns.clear();
    const bool makeFields = !m_declared && !FitResult(columns, result);
    if (makeFields)
        MakeFields(columns, result, writable);
    // Rebuilt on every bind, since MakeFields may have destroyed the fields the old list pointed
    // to.
    m_storeOrder.clear();
    for (std::unique_ptr<TField> &owned : m_owned)
        m_storeOrder.append(owned.get());
    int storeColumn = 0;
    for (TField *field : m_storeOrder) {
        const int index = result.indexOf(field->FieldName());
        if (index < 0)
            m_dataSet.Raise(DbMessages::FieldNotFound().arg(field->FieldName()));
        if (m_declared)
            CheckDeclaredType(columns, field);
        ApplyColumnLimits(columns, field);
        field->SetStoreColumn(storeColumn++);
        // Entry n is the result column that store column n reads. Declared fields ID and NAME on a
        // result of NAME, AGE, ID give 2 and 0, and AGE is not stored.
        m_resultColumns.append(index);
    }
    // Must follow the loop, because it reads the store columns assigned there.
    FindKeyColumn(columns);
    m_columns = columns;
    return makeFields;
}

void TFieldList::ApplyColumnLimits(const TColumnList &columns, TField *field)
{
    const TColumnInfo *column = FindColumn(columns, field->FieldName());
    field->SetSizeInUtf16(column && column->sizeInUtf16);
    // Runs for kept and declared fields too, so limits from an earlier bind do not linger. Without
    // a catalog entry, SetRange cuts the widest range down to 32 bits.
    if (column)
        field->SetRange(column->minimum, column->maximum);
    else
        field->SetRange(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

void TFieldList::CheckDeclaredType(const TColumnList &columns, const TField *field) const
{
    const TColumnInfo *column = FindColumn(columns, field->FieldName());
    // A column absent from the catalog has nothing to contradict the declaration, so its type goes
    // unchecked.
    if (!column || column->type == field->DataType())
        return;
    // For a type without a field type of its own, the message shows the database's type name if
    // there is one.
    const QString actual = column->type == TFieldType::ftOther && !column->typeName.isEmpty()
                               ? column->typeName
                               : FieldTypeName(column->type);
    m_dataSet.Raise(DbMessages::FieldTypeMismatch().arg(field->FieldName(), FieldTypeName(field->DataType()), actual));
}

void TFieldList::FindKeyColumn(const TColumnList &columns)
{
    m_keyColumn = -1;
    for (const TColumnInfo &column : columns) {
        if (!column.primaryKey)
            continue;
        for (TField *field : m_storeOrder) {
            if (field->FieldName().compare(column.name, Qt::CaseInsensitive) == 0)
                m_keyColumn = field->StoreColumn();
        }
        // Only the first primary key column counts. If no field carries it, the key stays -1 even
        // when a later key column has a field.
        break;
    }
}

void TFieldList::ReleaseMadeFields()
{
    if (m_declared)
        return;
    m_order.clear();
    m_storeOrder.clear();
    m_owned.clear();
}

QVector<TRowStore::ColumnKind> TFieldList::StoreKinds() const
{
    QVector<TRowStore::ColumnKind> kinds;
    // Follows store column order, so entry n describes store column n. Fields that are not
    // numeric, ftOther included, are held as text.
    for (const TField *field : m_storeOrder)
        kinds.append(field->IsNumeric() ? TRowStore::ColumnKind::Integer : TRowStore::ColumnKind::Text);
    return kinds;
}
