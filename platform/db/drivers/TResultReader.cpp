/*
 * Leaves the choice of row reader to the dialect and lists a result's column names.
 */
#include "platform/db/drivers/TResultReader.h"

#include "platform/db/drivers/TSqlDialect.h"

#include <QSqlRecord>

TResultReader::TResultReader(QSqlQuery &query, const TSqlDialect &dialect) : m_rows(dialect.ResultRows(query))
{
}

TResultReader::~TResultReader() = default;

// Repeated names stay, so list positions match column indexes.
QStringList TResultReader::ColumnNames(const QSqlRecord &result)
{
    QStringList names;
    for (int c = 0; c < result.count(); ++c)
        names.append(result.fieldName(c));
    return names;
}
