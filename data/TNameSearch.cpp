#include "TNameSearch.h"

#include "platform/db/lookup/TCriterion.h"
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

const TCriterion &TNameSearch::CriterionOf(const QString &text)
{
    if (m_criterion && text == m_criterionText)
        return *m_criterion;
    m_criterion.reset();
    // The criterion as Criterion writes it; a plain text needs no writing and parsing.
    const bool plain = !text.isEmpty()
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\'' || c == u'*' || c == u'%'; });
    m_criterion = std::make_unique<const TCriterion>(plain ? TCriterion::BeginsWith(m_fieldName, text)
                                                           : TCriterion(Criterion(m_fieldName, text)));
    m_criterionText = text;
    return *m_criterion;
}

void TNameSearch::Run(const QString &text)
{
    m_dataSet.CheckBrowseMode();
    std::optional<TRowStore::Record> found;
    try {
        const TCriterion &criterion = CriterionOf(text);
        m_cursor->SetIndexFieldNames(m_fieldName);
        m_cursor->ClearFilter();
        if (m_cursor->Find(criterion))
            found = m_cursor->CurrentRecord();
    } catch (...) {
        return; // a criterion the data layer refuses finds nothing
    }
    if (found)
        m_dataSet.GotoSettledRecord(*found, true);   // settled above, and the find changes nothing
}
