// libFuzzer target: arbitrary bytes as a find criterion, matched against a few names. Besides
// crashes and sanitizer reports it checks what the lookup cursor relies on: folding UTF-8 and
// folding the decoded text agree, NULL matches nothing, a prefix or exact criterion matches
// exactly the names whose folded text begins with or equals its folded key, and a parsed
// criterion written out again parses to the same criterion.
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/lookup/TextFold.h"
#include "support/IcuFold.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Aborts in every build, unlike assert(), which NDEBUG removes. libFuzzer treats the abort as a
// crash and keeps the input that caused it.
void Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Copies by length, so zero bytes inside the text are kept.
std::string Utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The switch has no default, so a compiler can warn when an operator is added without its text
// here.
const char *OperatorText(TCriterion::Operator op)
{
    switch (op) {
    case TCriterion::Operator::Equal: return "=";
    case TCriterion::Operator::NotEqual: return "<>";
    case TCriterion::Operator::Less: return "<";
    case TCriterion::Operator::Greater: return ">";
    case TCriterion::Operator::LessOrEqual: return "<=";
    case TCriterion::Operator::GreaterOrEqual: return ">=";
    case TCriterion::Operator::Like: return "LIKE";
    }
    return "?";
}

// Rebuilds source text from the parsed parts. A prefix match on Тел in the field Name with LIKE
// gives [Name] LIKE 'Тел*'; the star is added back because Value() comes without it.
QString WrittenOut(const TCriterion &c)
{
    QString value = c.Value();
    if (c.IsPrefixMatch())
        value += u'*';
    if (!c.IsNumber()) {
        // A value with an apostrophe is put between # signs instead, as in #O'Brien#, so that the
        // apostrophe does not end it early. Numbers get no delimiters, or they would be parsed as
        // text.
        const QChar delimiter = value.contains(u'\'') ? u'#' : u'\'';
        value = delimiter + value + delimiter;
    }
    return u'[' + c.FieldName() + QStringLiteral("] ") + QLatin1String(OperatorText(c.Op())) + u' ' + value;
}

// The second argument of both match calls says whether the field is NULL; the name must then be
// ignored.
void CheckMatching(const TCriterion &c, const QString &name)
{
    const std::string utf8 = Utf8(name);
    const bool matches = c.Matches(name, false);
    Check(matches == c.MatchesUtf8(utf8, false), "Matches and MatchesUtf8 agree");
    Check(!c.Matches(name, true) && !c.MatchesUtf8(utf8, true), "NULL matches nothing");
    // Folds with ICU as an independent reference, so an error in the criterion's own folding shows
    // up as a disagreement.
    const std::string folded = IcuFolded(utf8);
    if (c.IsPrefixMatch())
        Check(matches == std::string_view(folded).starts_with(c.FoldedKey()), "prefix match is a folded prefix");
    if (c.IsExactMatch())
        Check(matches == (folded == c.FoldedKey()), "exact match is folded equality");
}

// A refused text is a valid outcome as long as the exception carries a message. Other exception
// types are not caught and end the run.
void CheckCriterion(const QString &text)
{
    static const QString names[] = {
        QString(),           QStringLiteral("Телевизор"), QStringLiteral("телефон"), QStringLiteral("O'Brien"),
        QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("İstanbul"), QStringLiteral("ﬁle"),
        QStringLiteral("µ"), QStringLiteral("a*b"),     QStringLiteral("#x'"),    QStringLiteral("10"),
        QStringLiteral(" 12 "), QStringLiteral("-3.5"), QStringLiteral("𐐀"),
    };
    try {
        const TCriterion c(text);
        for (const QString &name : names)
            CheckMatching(c, name);
        // Random input seldom matches the fixed names, so the text itself and the parsed value are
        // tried as names too, which makes real matches far more likely.
        CheckMatching(c, text);
        CheckMatching(c, c.Value());

        const TCriterion again(WrittenOut(c));
        Check(again.FieldName() == c.FieldName() && again.Op() == c.Op() && again.Value() == c.Value()
                  && again.IsNumber() == c.IsNumber() && again.IsPrefixMatch() == c.IsPrefixMatch()
                  && again.FoldedKey() == c.FoldedKey(),
              "a criterion written out parses to the same criterion");
    } catch (const EDatabaseError &e) {
        Check(!e.Message().isEmpty(), "a refusal says why");
    }
}

} // namespace

// Called by libFuzzer for each input, and by the replay test for each stored one. A failed check
// aborts, so returning at all means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // The data has no terminating zero, so the size is passed on. Invalid UTF-8 is decoded to
    // replacement characters, and the check below demands that folding the raw bytes gives the
    // same result.
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(size));
    Check(TextFold::Folded(bytes) == Utf8(TextFold::Folded(text)), "folding UTF-8 equals folding the decoded text");
    CheckCriterion(text);
    return 0;
}
