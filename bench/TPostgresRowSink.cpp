/*
 * Collects values in one flat list and sends them as multi-row inserts. The caller adds a row's
 * values in the table's column order, as the statement names no columns, then calls Row(), which
 * sends once a batch is full. Finish() must end the table, or the rows still held back are lost.
 * Send() empties the list and the row count for the next batch, and failures are thrown as
 * std::runtime_error.
 */
#include "TPostgresRowSink.h"

#include <QSqlDriver>
#include <QSqlError>

#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QString &what, const QSqlQuery &query)
{
    throw std::runtime_error((what + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

} // namespace

TPostgresRowSink::TPostgresRowSink(const QSqlDatabase &db, const QString &table, int columns, int batchRows)
    : m_db(db), m_table(table), m_columns(columns), m_batchRows(batchRows), m_batch(db)
{
    m_values.reserve(qsizetype(columns) * batchRows);
}

TRowSink &TPostgresRowSink::Add(int value)
{
    m_values.append(value);
    return *this;
}

TRowSink &TPostgresRowSink::Add(const std::string &text)
{
    m_values.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return *this;
}

void TPostgresRowSink::Row()
{
    if (++m_rows < m_batchRows)
        return;
    // Prepared on the first full batch, so a table smaller than a batch never pays for it.
    if (!m_batchPrepared) {
        if (!m_batch.prepare(InsertStatement(m_batchRows)))
            Fail(QStringLiteral("prepare the insert into ") + m_table, m_batch);
        m_batchPrepared = true;
    }
    Send(m_batch, m_rows);
}

// Sends the remainder with a statement of its own size: 620 rows in batches of 250 leave 120 here,
// while 500 leave nothing to do.
void TPostgresRowSink::Finish()
{
    if (m_rows == 0)
        return;
    QSqlQuery rest(m_db);
    if (!rest.prepare(InsertStatement(m_rows)))
        Fail(QStringLiteral("prepare the insert into ") + m_table, rest);
    Send(rest, m_rows);
}

// INSERT INTO "table" VALUES (?, ...), (?, ...), ... for the given number of rows.
QString TPostgresRowSink::InsertStatement(int rows) const
{
    QString row = QStringLiteral("(?");
    for (int c = 1; c < m_columns; ++c)
        row += QStringLiteral(", ?");
    row += u')';
    QString sql = QStringLiteral("INSERT INTO ") + m_db.driver()->escapeIdentifier(m_table, QSqlDriver::TableName)
                  + QStringLiteral(" VALUES ");
    sql.reserve(sql.size() + rows * (row.size() + 2));
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            sql += QStringLiteral(", ");
        sql += row;
    }
    return sql;
}

void TPostgresRowSink::Send(QSqlQuery &query, int rows)
{
    // Placeholders are numbered from 0 across the whole statement, so with 7 columns the second
    // row starts at 7.
    for (qsizetype i = 0; i < m_values.size(); ++i)
        query.bindValue(int(i), m_values[i]);
    if (!query.exec())
        Fail(QStringLiteral("insert %1 rows into %2").arg(rows).arg(m_table), query);
    m_values.clear();
    m_rows = 0;
}
