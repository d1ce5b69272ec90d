#pragma once

#include "platform/db/drivers/TResultReader.h"

#include <QSqlQuery>
#include <QVariantList>

// The rows of a query read through Qt's driver: each value as the driver gives it.
class TQtResultRows : public TResultReader::Rows
{
public:
    explicit TQtResultRows(QSqlQuery &query) : m_query(query) {}

    bool SkipToRows() override;
    bool Next() override;
    QVariant Value(int column) const override { return m_row.value(column); }
    const QSqlError &Error() const override { return m_error; }

private:
    QSqlQuery &m_query;
    QVariantList m_row;
    QSqlError m_error;
};
