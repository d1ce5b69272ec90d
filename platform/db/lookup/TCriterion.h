#pragma once

#include <QString>

#include <string>
#include <string_view>

// One find criterion of the data layer: a field, an operator and a value, as in
//   Наименование LIKE 'Тел*'    Name LIKE #O'Brien*#    ФИО = ''    [Name] = 'x'    Цена >= 10
// Field names are bare (letters, digits, "_") or in [brackets]. Operators: = <> < > <= >= LIKE.
// Values: '...' or #...# (nothing is escaped inside; the closing delimiter ends the criterion),
// or a number. A LIKE pattern may end in "*" or "%" (begins with); a wildcard anywhere else is
// refused. Text comparisons ignore letter case (full case folding); NULL matches nothing.
// A criterion is evaluated on the client-side rows and never becomes SQL.
class TCriterion
{
public:
    enum class Operator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Like };

    // Throws EDatabaseError, with the reason, when the text is not a criterion.
    explicit TCriterion(const QString &text);
    // "<field> LIKE '<text>*'" as parsed, made without writing and parsing it (a search as the
    // user types); the text holds no wildcard and no apostrophe.
    static TCriterion BeginsWith(const QString &fieldName, const QString &text);
    // "<field> = '<text>'" as parsed, made the same way; the text holds no apostrophe.
    static TCriterion Equals(const QString &fieldName, const QString &text);

    const QString &FieldName() const { return m_fieldName; }
    Operator Op() const { return m_op; }
    bool IsNumber() const { return m_isNumber; }
    // The value as written, without delimiters (a LIKE pattern without its wildcard).
    const QString &Value() const { return m_value; }

    // A row matches exactly when its folded text begins with FoldedKey() (prefix LIKE) ...
    bool IsPrefixMatch() const { return m_op == Operator::Like && m_prefix; }
    // ... or equals FoldedKey() (= with a text value, or LIKE without a wildcard).
    bool IsExactMatch() const;
    // The folded value, as UTF-8 (see TextFold).
    const std::string &FoldedKey() const { return m_foldedKey; }

    bool Matches(const QString &fieldValue, bool isNull) const;
    // The same for a value held as UTF-8 (the row store's text).
    bool MatchesUtf8(std::string_view fieldValue, bool isNull) const;

private:
    TCriterion() = default;
    bool Holds(int comparison) const;

    QString m_fieldName;
    Operator m_op = Operator::Equal;
    QString m_value;
    bool m_isNumber = false;
    double m_number = 0;
    bool m_prefix = false;
    std::string m_foldedKey;
};
