#pragma once

#include "platform/db/dataset/TDataSet.h"

// A dataset over the result of one SELECT statement. A statement over a single table writes
// back to that table; its key and autoincrement columns are read-only.
class TADOQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TADOQuery(QObject *parent = nullptr);
    const QString &SQL() const { return m_sql; }
    void SetSQL(const QString &sql) { m_sql = sql; }

protected:
    QString SelectStatement() const override { return m_sql; }
    QString UpdateTable() const override;
    // "SELECT * FROM <table>" with nothing after it reads the whole table, as a table dataset does.
    QString WholeTable() const override;

private:
    QString m_sql;
};
