#include "platform/db/dataset/TADOQuery.h"

#include <QRegularExpression>

TADOQuery::TADOQuery(QObject *parent)
    : TDataSet(parent)
{
}

QString TADOQuery::UpdateTable() const
{
    // "SELECT ... FROM <one table>" with nothing after it but a WHERE or ORDER BY writes back
    // to that table; anything else (joins, several tables) is read-only.
    static const QRegularExpression single(
        QStringLiteral(R"(^\s*select\s+.+?\s+from\s+([\[\"]?)([^\s,\[\]\"();]+)\1\s*(?:(?:where|order\s+by)\b.*)?;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = single.match(m_sql);
    if (!match.hasMatch())
        return QString();
    const QString table = match.captured(2);
    if (table.compare(QStringLiteral("join"), Qt::CaseInsensitive) == 0)
        return QString();
    return table;
}

QString TADOQuery::WholeTable() const
{
    static const QRegularExpression whole(QStringLiteral(R"(^\s*select\s+\*\s+from\s+([\[\"]?)([^\s,\[\]\"();]+)\1\s*;?\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = whole.match(m_sql);
    return match.hasMatch() ? match.captured(2) : QString();
}
