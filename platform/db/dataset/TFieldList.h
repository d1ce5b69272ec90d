#pragma once

#include "platform/db/drivers/TColumnInfo.h"
#include "platform/db/core/TFieldType.h"
#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class QSqlRecord;
class TDataSet;
class TField;

// The fields of a dataset and how they meet the rows: declared before opening (then only those
// are offered), or made from the result's columns at each open; bound to the columns of the
// result by name, one store column each. Field order (what grids show) is separate from store
// order (how rows are held).
class TFieldList
{
public:
    explicit TFieldList(TDataSet &dataSet);
    ~TFieldList();
    TFieldList(const TFieldList &) = delete;
    TFieldList &operator=(const TFieldList &) = delete;

    TField *Declare(const QString &name, TFieldType type, int size, bool visible);
    bool Declared() const { return m_declared; }

    int Count() const { return int(m_order.size()); }
    TField *At(int index) const { return m_order[index]; }   // in field order
    TField *Find(const QString &name) const;
    int IndexOf(const TField *field) const { return int(m_order.indexOf(const_cast<TField *>(field))); }
    // Moves a field of this list to another place in the field order; whether it moved.
    bool Move(TField *field, int newIndex);

    // Binds the fields to a result (made anew from its columns unless declared, or unless the
    // ones made last time fit it still: controls hold them). columns: the update table's
    // catalog (empty for a read-only dataset). Returns whether the fields were made anew.
    // Raises for a declared field the result lacks or whose type the catalog contradicts.
    bool Bind(const TColumnList &columns, const QSqlRecord &result, bool writable);
    // Drops fields made from columns (on close); declared ones stay.
    void ReleaseMadeFields();

    // The fields in store column order, and the result column each store column reads.
    const QList<TField *> &StoreOrder() const { return m_storeOrder; }
    const QList<int> &ResultColumns() const { return m_resultColumns; }
    QVector<TRowStore::ColumnKind> StoreKinds() const;
    // The store column of the table's key, -1 when the table has none among the fields.
    int KeyColumn() const { return m_keyColumn; }
    // The update table's catalog the fields were bound with last.
    const TColumnList &Columns() const { return m_columns; }

private:
    // Whether the fields made from the columns at the last open are the result's columns still.
    bool FitResult(const TColumnList &columns, const QSqlRecord &result) const;
    void MakeFields(const TColumnList &columns, const QSqlRecord &result, bool writable);
    void CheckDeclaredType(const TColumnList &columns, const TField *field) const;
    void FindKeyColumn(const TColumnList &columns);
    // The column's limits on what may be typed: length unit and integer range.
    static void ApplyColumnLimits(const TColumnList &columns, TField *field);

    TDataSet &m_dataSet;
    bool m_declared = false;
    std::vector<std::unique_ptr<TField>> m_owned;   // in store order
    QList<TField *> m_order;                        // field order
    QList<TField *> m_storeOrder;
    QList<int> m_resultColumns;
    int m_keyColumn = -1;
    TColumnList m_columns;
};
