#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

class TDataSet;

// How a NULL stands in the rows: as the dataset gives it (a null of the field's type), or as an
// invalid QVariant.
enum class NullAs { Given, Invalid };

// The rows a dataset shows, as its grid reads them (without moving the current row): the
// values of the named fields, or of every field in field order when none are named.
QList<QVariantList> DataSetRows(const TDataSet &dataSet, const QStringList &fields = {}, NullAs nulls = NullAs::Given);
// The same values as text, NULL as the empty text (as a query's rows read back as text).
QList<QVariantList> AsTexts(const QList<QVariantList> &rows);
