#pragma once

#include "platform/db/lookup/TCriterion.h"

#include <QString>

#include <memory>
#include <optional>

class TDataSet;
class TLookupCursor;

// Search as you type over one dataset by one field: makes current the row that sorts first by
// the field among those whose field begins with the text. Settling the dataset comes first and
// its errors reach the user; anything after that fails silently, and without a match nothing
// moves. The search owns the dataset's lookup cursor, ordered by the field, which keeps its
// order in step with the dataset's rows.
class TNameSearch
{
public:
    TNameSearch(TDataSet &dataSet, const QString &fieldName);
    ~TNameSearch();
    TNameSearch(const TNameSearch &) = delete;
    TNameSearch &operator=(const TNameSearch &) = delete;

    void Run(const QString &text);
    // The find criterion for a text, made directly: the rows whose field begins with the text,
    // or for the empty text those whose field is empty. Nothing for a text the criterion
    // language cannot hold (a wildcard in it, or both an apostrophe and "#"): it finds nothing.
    static std::optional<TCriterion> CriterionFor(const QString &fieldName, const QString &text);
    // The same criterion in the criterion language: "<field> LIKE '<text>*'", "#" delimiters
    // when the text holds an apostrophe, "<field> = ''" for the empty text. The text is used
    // verbatim.
    static QString Criterion(const QString &fieldName, const QString &text);

private:
    // The criterion of the text, made once for the same text typed again.
    const std::optional<TCriterion> &CriterionOf(const QString &text);

    TDataSet &m_dataSet;
    QString m_fieldName;
    std::unique_ptr<TLookupCursor> m_cursor;
    QString m_criterionText;
    bool m_criterionMade = false;
    std::optional<TCriterion> m_criterion;
};
