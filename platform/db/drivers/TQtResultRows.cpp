/*
 * Moves a Qt query to its first result with columns and copies out each row, so Value answers from
 * the copy.
 */
#include "platform/db/drivers/TQtResultRows.h"

#include <QSqlRecord>

bool TQtResultRows::SkipToRows()
{
    while (m_query.record().isEmpty()) {
        if (!m_query.nextResult()) {
            // Running out of results is no error in itself; only a valid one is kept.
            if (m_query.lastError().isValid())
                m_error = m_query.lastError();
            return false;
        }
    }
    return true;
}

bool TQtResultRows::Next()
{
    m_row.clear();
    if (!m_query.next()) {
        if (m_query.lastError().isValid())
            m_error = m_query.lastError();
        return false;
    }
    const int count = m_query.record().count();
    for (int c = 0; c < count; ++c)
        m_row.append(m_query.value(c));
    return true;
}
