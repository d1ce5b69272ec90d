#pragma once

#include "TRowSink.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// One table's rows into PostgreSQL through QPSQL: rows are held back and sent a batch at a time
// as one multi-row INSERT ... VALUES with bound values, prepared once for a whole batch.
class TPostgresRowSink : public TRowSink
{
public:
    TPostgresRowSink(const QSqlDatabase &db, const QString &table, int columns, int batchRows = 250);

    TRowSink &Add(int value) override;
    TRowSink &Add(const std::string &text) override;
    void Row() override;
    void Finish() override;

private:
    QString InsertStatement(int rows) const;
    void Send(QSqlQuery &query, int rows);

    QSqlDatabase m_db;
    QString m_table;
    int m_columns;
    int m_batchRows;
    int m_rows = 0;              // rows held back
    QVariantList m_values;       // their values, row after row
    QSqlQuery m_batch;           // the INSERT of a whole batch, prepared when first needed
    bool m_batchPrepared = false;
};
