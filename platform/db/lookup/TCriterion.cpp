/*
 * Turns the text of one find criterion into a field name, an operator and a value, and tests field
 * values against it. The constructor asks the parser for the three parts in that order, since each
 * call goes on from where the last one stopped. The value then becomes either a number or a folded
 * key, and that choice decides how matching compares. BeginsWith and Equals set the same members
 * directly, without the parser.
 */
#include "platform/db/lookup/TCriterion.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/lookup/TLookupRule.h"
#include "platform/db/lookup/TextFold.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>

namespace {

// Letters and digits are Unicode ones, so Наименование needs no brackets. The same test tells
// where the word LIKE ends.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool IsWildcard(QChar c)
{
    return c == u'*' || c == u'%';
}

// The result is a view into the caller's bytes and lives no longer than they do.
std::string_view TrimmedAscii(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A decimal number: optional sign, digits, optionally "." and more digits.
bool ParseNumber(std::string_view text, double &number)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    // A digit must come before the point: "-" and ".5" are refused here, as "5." is below.
    if (i == digitsStart)
        return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == fractionStart)
            return false;
    }
    // The whole text must have been scanned, which keeps out forms that from_chars would take by
    // itself, such as "1e5".
    if (i != text.size())
        return false;
    // from_chars takes a leading minus but no plus, so the plus is stepped over. text[0] exists,
    // as a digit was found. A number out of double's range gives false.
    const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
    return std::from_chars(begin, text.data() + text.size(), number).ec == std::errc();
}

std::string Utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Reads one criterion from left to right; every refusal names its reason.
class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    QString FieldName()
    {
        SkipSpaces();
        if (At(u'[')) {
            // The first "]" ends the name, so a bracketed name may hold spaces but no "]".
            const qsizetype close = m_text.indexOf(u']', m_pos + 1);
            if (close < 0)
                Fail(DbMessages::CriterionUnclosedFieldName());
            const QString name = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            if (name.isEmpty())
                Fail(DbMessages::CriterionEmptyFieldName());
            m_pos = close + 1;
            return name;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            Fail(DbMessages::CriterionFieldExpected());
        return m_text.mid(start, m_pos - start);
    }

    TCriterion::Operator Operator()
    {
        using Op = TCriterion::Operator;
        SkipSpaces();
        // The longer signs are tried first: were "<" tried before "<=", then "<=5" would give Less
        // and leave "=5" as the value.
        if (Take(u"<=")) return Op::LessOrEqual;
        if (Take(u">=")) return Op::GreaterOrEqual;
        if (Take(u"<>")) return Op::NotEqual;
        if (Take(u"=")) return Op::Equal;
        if (Take(u"<")) return Op::Less;
        if (Take(u">")) return Op::Greater;
        const qsizetype end = m_pos + 4;
        // LIKE must end as a word: "LIKE'a'" passes, "LIKEx" does not. With fewer than four
        // characters left the comparison fails, so m_text[end] is not reached.
        if (m_text.mid(m_pos, 4).compare(u"LIKE", Qt::CaseInsensitive) == 0
            && (end == m_text.size() || !IsNameChar(m_text[end]))) {
            m_pos = end;
            return Op::Like;
        }
        Fail(DbMessages::CriterionOperatorExpected());
    }

    // The value's text; quoted tells whether it was delimited.
    QString Value(bool &quoted)
    {
        SkipSpaces();
        if (m_pos >= m_text.size())
            Fail(DbMessages::CriterionValueExpected());
        const QChar delimiter = m_text[m_pos];
        quoted = delimiter == u'\'' || delimiter == u'#';
        if (!quoted) {
            const QString rest = m_text.mid(m_pos).trimmed();
            m_pos = m_text.size();
            return rest;
        }
        // Only the delimiter that opened the value closes it: #O'Brien# gives O'Brien, while
        // 'O'Brien' stops at O and is refused for the text after it.
        const qsizetype close = m_text.indexOf(delimiter, m_pos + 1);
        if (close < 0)
            Fail(DbMessages::CriterionUnclosedValue().arg(delimiter));
        const QString value = m_text.mid(m_pos + 1, close - m_pos - 1);
        m_pos = close + 1;
        SkipSpaces();
        if (m_pos < m_text.size())
            Fail(DbMessages::CriterionTextAfterValue().arg(delimiter));
        return value;
    }

    [[noreturn]] void Fail(const QString &reason) const
    {
        // One arg call fills both places, so a "%2" typed in the criterion is not taken for a
        // placeholder.
        throw EDatabaseError(DbMessages::InvalidCriterion().arg(m_text, reason));
    }

private:
    bool At(QChar c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    bool Take(QStringView token)
    {
        // On a mismatch the position stays put, so Operator can try the next sign.
        if (!QStringView(m_text).mid(m_pos).startsWith(token))
            return false;
        m_pos += token.size();
        return true;
    }

    void SkipSpaces()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

TCriterion::TCriterion(const QString &text)
{
    Parser parser(text);
    m_fieldName = parser.FieldName();
    m_op = parser.Operator();
    bool quoted = false;
    m_value = parser.Value(quoted);

    if (!quoted) {
        // Tested before the number, so LIKE 5 is refused for its missing delimiters.
        if (m_op == Operator::Like)
            parser.Fail(DbMessages::CriterionLikeNeedsText());
        if (!ParseNumber(Utf8(m_value), m_number))
            parser.Fail(DbMessages::CriterionBadValue());
        m_isNumber = true;
        return;
    }
    if (m_op == Operator::Like) {
        // Just one wildcard is cut: 'Тел*' leaves Тел, but 'a**' leaves "a*" and is refused below.
        // Other operators take these characters literally.
        m_prefix = !m_value.isEmpty() && IsWildcard(m_value.back());
        if (m_prefix)
            m_value.chop(1);
        if (std::any_of(m_value.cbegin(), m_value.cend(), IsWildcard))
            parser.Fail(DbMessages::CriterionWildcardNotLast());
    }
    m_foldedKey = TLookupRule::Key(m_value);
}

TCriterion TCriterion::BeginsWith(const QString &fieldName, const QString &text)
{
    // Written out as a criterion, such a text would be refused; the assertion checks this in debug
    // builds.
    Q_ASSERT(!text.contains(u'\'') && std::none_of(text.cbegin(), text.cend(), IsWildcard));
    TCriterion criterion;
    criterion.m_fieldName = fieldName;
    criterion.m_op = Operator::Like;
    criterion.m_value = text;
    criterion.m_prefix = true;
    criterion.m_foldedKey = TLookupRule::Key(text);
    return criterion;
}

TCriterion TCriterion::Equals(const QString &fieldName, const QString &text)
{
    // Wildcards are allowed here, because = gives them no meaning.
    Q_ASSERT(!text.contains(u'\''));
    TCriterion criterion;
    criterion.m_fieldName = fieldName;
    criterion.m_op = Operator::Equal;
    criterion.m_value = text;
    criterion.m_foldedKey = TLookupRule::Key(text);
    return criterion;
}

bool TCriterion::IsExactMatch() const
{
    return !m_isNumber && (m_op == Operator::Equal || (m_op == Operator::Like && !m_prefix));
}

bool TCriterion::Matches(const QString &fieldValue, bool isNull) const
{
    if (isNull)
        return false;
    const QByteArray bytes = fieldValue.toUtf8();
    return MatchesUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())), false);
}

bool TCriterion::MatchesUtf8(std::string_view fieldValue, bool isNull) const
{
    if (isNull)
        return false;
    if (m_isNumber) {
        double number = 0;
        // A field that does not read as a number matches no numeric criterion, not even <>.
        if (!ParseNumber(TrimmedAscii(fieldValue), number))
            return false;
        return Holds(number < m_number ? -1 : (number > m_number ? 1 : 0));
    }
    // This settles = and LIKE for text; <> and the orderings go on to Holds.
    if (IsPrefixMatch() || IsExactMatch())
        return TLookupRule::Meets(fieldValue, m_foldedKey, IsPrefixMatch());
    // By the folded form, as the lookup cursor's order goes (byte order of UTF-8 is code point
    // order).
    return Holds(std::string_view(TextFold::Folded(fieldValue)).compare(m_foldedKey));
}

// comparison is the field's value against the criterion's: for >= 10 a field of 12 gives 1, which
// holds.
bool TCriterion::Holds(int comparison) const
{
    switch (m_op) {
    case Operator::Equal:
    case Operator::Like:
        return comparison == 0;
    case Operator::NotEqual:
        return comparison != 0;
    case Operator::Less:
        return comparison < 0;
    case Operator::Greater:
        return comparison > 0;
    case Operator::LessOrEqual:
        return comparison <= 0;
    case Operator::GreaterOrEqual:
        return comparison >= 0;
    }
    return false;
}
