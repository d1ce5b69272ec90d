#pragma once

#include "platform/db/drivers/TSqlDialect.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <utility>

class TADOConnection;
class TDataSet;

// The rows that belong to a master's row: the rows of its details' tables (of every dataset on
// the master's table) whose link field carries the row's value. Deleting the master's row
// deletes them in the same unit of work, and every open dataset on those tables lets them go.
class TOwnedRows
{
public:
    TOwnedRows(const TDataSet &master, const QVariantList &row);

    // Deletes the rows, inside the unit of work that deletes the master's row.
    void Delete(TADOConnection &connection) const;
    // Once that is committed: every open dataset on those tables lets them go.
    void LetGo(TADOConnection &connection) const;

private:
    void Add(const QString &table, const TColumnValue &rows);

    QList<std::pair<QString, TColumnValue>> m_rows;   // table, the detail's link field and value
};
