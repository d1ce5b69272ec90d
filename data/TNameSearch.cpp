#include "TNameSearch.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/lookup/TLookupCursor.h"

#include <algorithm>
#include <optional>

TNameSearch::TNameSearch(TDataSet &dataSet, const QString &fieldName)
    : m_dataSet(dataSet), m_fieldName(fieldName), m_cursor(std::make_unique<TLookupCursor>(dataSet))
{
    // Ordered by the field from the start: the order is built off the event loop as soon as
    // the rows are read, before the first search needs it.
    m_cursor->SetIndexFieldNames(fieldName);
}

TNameSearch::~TNameSearch() = default;

QString TNameSearch::Criterion(const QString &fieldName, const QString &text)
{
    if (text.isEmpty())
        return fieldName + QStringLiteral(" = ''");
    const QChar delimiter = text.contains(u'\'') ? u'#' : u'\'';
    QString criterion;
    criterion.reserve(fieldName.size() + text.size() + 9);   // built on every keystroke: one allocation
    criterion.append(fieldName).append(QLatin1String(" LIKE ")).append(delimiter).append(text).append(u'*').append(delimiter);
    return criterion;
}

std::optional<TCriterion> TNameSearch::CriterionFor(const QString &fieldName, const QString &text)
{
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'*' || c == u'%'; }))
        return std::nullopt;   // a wildcard only ends a pattern
    if (text.contains(u'\'') && text.contains(u'#'))
        return std::nullopt;   // no delimiter left for it
    if (text.isEmpty())
        return TCriterion::Equals(fieldName, text);
    return TCriterion::BeginsWith(fieldName, text);
}

const std::optional<TCriterion> &TNameSearch::CriterionOf(const QString &text)
{
    if (!m_criterionMade || text != m_criterionText) {
        m_criterion = CriterionFor(m_fieldName, text);
        m_criterionText = text;
        m_criterionMade = true;
    }
    return m_criterion;
}

void TNameSearch::Run(const QString &text)
{
    m_dataSet.CheckBrowseMode();
    const std::optional<TCriterion> &criterion = CriterionOf(text);
    if (!criterion)
        return;
    std::optional<TRowStore::Record> found;
    try {
        m_cursor->SetIndexFieldNames(m_fieldName);
        m_cursor->ClearFilter();
        if (m_cursor->Find(*criterion))
            found = m_cursor->CurrentRecord();
    } catch (...) {
        return; // anything after settling fails silently
    }
    if (found)
        m_dataSet.GotoSettledRecord(*found, true);   // settled above, and the find changes nothing
}
