#pragma once

#include <QString>

class TDataSet;

// Search as you type: makes current the row that sorts first by the field among those whose
// field begins with the text. Settling the dataset comes first and its errors reach the user;
// anything after that fails silently, and without a match nothing moves.
class TNameSearch
{
public:
    static void Run(TDataSet &dataSet, const QString &fieldName, const QString &text);
    // The find criterion for a text: "<field> LIKE '<text>*'", "#" delimiters when the text
    // holds an apostrophe, "<field> = ''" for the empty text. The text is used verbatim.
    static QString Criterion(const QString &fieldName, const QString &text);
};
