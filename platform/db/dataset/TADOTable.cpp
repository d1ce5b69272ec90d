/*
 * Leaves the wording of the SELECT to the connection's dialect, so a connection must be set first.
 */
#include "platform/db/dataset/TADOTable.h"

#include "platform/db/connection/TADOConnection.h"

TADOTable::TADOTable(QObject *parent)
    : TDataSet(parent)
{
}

QString TADOTable::SelectStatement() const
{
    return Connection()->Dialect().SelectAll(m_tableName);
}
