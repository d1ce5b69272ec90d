/*
 * Copies a dataset's values into plain lists by record index, so that a test can compare them with
 * rows written out by hand.
 */
#include "support/DataSetRows.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"

QList<QVariantList> DataSetRows(const TDataSet &dataSet, const QStringList &fields, NullAs nulls)
{
    QList<const TField *> shown;
    for (const QString &name : fields)
        shown << dataSet.FieldByName(name);
    // Runs only when no names were given, so named fields keep the caller's order.
    for (int f = 0; fields.isEmpty() && f < dataSet.FieldCount(); ++f)
        shown << dataSet.Fields(f);
    QList<QVariantList> rows;
    for (int r = 0; r < dataSet.RecordCount(); ++r) {
        QVariantList row;
        for (const TField *field : shown) {
            const QVariant value = dataSet.RowValue(r, field);
            // An invalid QVariant has no type, so expected rows can write NULL as QVariant()
            // whatever the field's type.
            row << (value.isNull() && nulls == NullAs::Invalid ? QVariant() : value);
        }
        rows << row;
    }
    return rows;
}

QList<QVariantList> AsTexts(const QList<QVariantList> &rows)
{
    QList<QVariantList> texts;
    for (const QVariantList &row : rows) {
        QVariantList values;
        for (const QVariant &value : row)
            values << (value.isNull() ? QString() : value.toString());
        texts << values;
    }
    return texts;
}
