/*
 * Gets its SELECT from the connection's dialect, so a connection must be set.
 */
#include "TADOTable.h"

#include "TADOConnection.h"

TADOTable::TADOTable(QObject *parent)
    : TDataSet(parent)
{
}

QString TADOTable::SelectStatement() const
{
    return Connection()->Dialect().SelectAll(m_tableName);
}
