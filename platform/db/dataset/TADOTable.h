/*
 * Answers with one stored name both where edits are written back and which table is read whole, so
 * changes made elsewhere can be followed row by row; an empty name makes the dataset read-only.
 */
#pragma once

#include "platform/db/dataset/TDataSet.h"

// A dataset over one table, opened by name.
class TADOTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TADOTable(QObject *parent = nullptr);
    const QString &TableName() const { return m_tableName; }
    void SetTableName(const QString &name) { m_tableName = name; }

protected:
    QString SelectStatement() const override;
    QString UpdateTable() const override { return m_tableName; }
    QString WholeTable() const override { return m_tableName; }

private:
    QString m_tableName;
};
