#include "TNameSearch.h"

#include "platform/db/TCriterion.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TLookupCursor.h"

#include <optional>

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

void TNameSearch::Run(TDataSet &dataSet, const QString &fieldName, const QString &text)
{
    dataSet.CheckBrowseMode();
    std::optional<TRowStore::Record> found;
    try {
        const TCriterion criterion(Criterion(fieldName, text));
        TLookupCursor &cursor = dataSet.LookupCursor();
        cursor.SetIndexFieldNames(fieldName);
        cursor.ClearFilter();
        if (cursor.Find(criterion))
            found = cursor.CurrentRecord();
    } catch (...) {
        return; // a criterion the data layer refuses finds nothing
    }
    if (found)
        dataSet.GotoRecord(*found, true);
}
