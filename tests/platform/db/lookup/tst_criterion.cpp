// The find criterion language (parsing, refusals, matching) and the case folding it shares with
// the lookup cursor.
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/lookup/TextFold.h"
#include "support/IcuFold.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

// Lets Operator be the type of a test data column and be read back by QFETCH. It has to stand at
// global scope, before the first use of the type in addColumn.
Q_DECLARE_METATYPE(TCriterion::Operator)

namespace {

// Passes the size along, so a zero byte inside the text does not end the copy; the loop over all
// characters starts with U+0000 and relies on this.
std::string Utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Turns a refusal into an empty result, so that a test can check for it without its own try block.
// The error text is written only on refusal, and exceptions other than EDatabaseError pass through
// to the test.
std::optional<TCriterion> Parse(const QString &text, QString *error = nullptr)
{
    try {
        return TCriterion(text);
    } catch (const EDatabaseError &e) {
        if (error)
            *error = e.Message();
        return std::nullopt;
    }
}

} // namespace

// Qt Test runs a slot ending in _data first to fill a table, then calls the slot of the same name
// once for each row. The pairs must therefore keep matching names, and the columns the names and
// types that QFETCH asks for.
class TestCriterion : public QObject
{
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void matches_data();
    void matches();
    void foldedKeyIsTheFoldedPrefix();
    void foldingAgreesWithIcuForEveryCharacter();
    void foldsFully_data();
    void foldsFully();
    void comparesFoldedPrefixAsTheWholeFolding();
};

// Each row gives a criterion and what the parser must report for it. Prefix is expected for LIKE
// with a wildcard at the end, exact for a text compared by = or by LIKE without a wildcard. The
// other comparisons expect neither.
void TestCriterion::parses_data()
{
    using Op = TCriterion::Operator;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<bool>("exact");

    // The wildcard sets the prefix flag and is dropped from the value: 'Тел*' leaves "Тел".
    QTest::newRow("cyrillic prefix") << "Наименование LIKE 'Тел*'" << "Наименование" << Op::Like << "Тел" << false << true << false;
    QTest::newRow("apostrophe in #") << "Name LIKE #O'Brien*#" << "Name" << Op::Like << "O'Brien" << false << true << false;
    QTest::newRow("empty text") << "ФИО = ''" << "ФИО" << Op::Equal << "" << false << false << true;
    QTest::newRow("bracketed") << "[Name] = 'x'" << "Name" << Op::Equal << "x" << false << false << true;
    QTest::newRow("bracketed blank") << "[Full name]<>'x'" << "Full name" << Op::NotEqual << "x" << false << false << false;
    // The operator is read in either case, and % at the end means the same as *.
    QTest::newRow("like lower case, %") << "Наименование_отдела like 'Отд%'" << "Наименование_отдела" << Op::Like << "Отд" << false << true << false;
    QTest::newRow("blanks around") << "  Name   LIKE\t'a*'  " << "Name" << Op::Like << "a" << false << true << false;
    QTest::newRow("no blank before value") << "Name LIKE'a*'" << "Name" << Op::Like << "a" << false << true << false;
    QTest::newRow("wildcard alone") << "Name LIKE '*'" << "Name" << Op::Like << "" << false << true << false;
    QTest::newRow("like without wildcard") << "Name LIKE 'abc'" << "Name" << Op::Like << "abc" << false << false << true;
    QTest::newRow("like empty") << "Name LIKE ''" << "Name" << Op::Like << "" << false << false << true;
    // Blanks inside the quotes belong to the value, so "Иван " keeps its blank and does not stand
    // for "Иванов".
    QTest::newRow("blank in pattern") << "ФИО LIKE 'Иван *'" << "ФИО" << Op::Like << "Иван " << false << true << false;
    QTest::newRow("# inside apostrophes") << "Name LIKE 'a#b*'" << "Name" << Op::Like << "a#b" << false << true << false;
    // The asterisk is a wildcard only under LIKE; after = it stays in the value and the match is
    // exact.
    QTest::newRow("wildcard literal for =") << "Name = 'a*b'" << "Name" << Op::Equal << "a*b" << false << false << true;
    QTest::newRow(">= number") << "Цена >= 10" << "Цена" << Op::GreaterOrEqual << "10" << true << false << false;
    QTest::newRow("<= no blanks") << "Цена<=10" << "Цена" << Op::LessOrEqual << "10" << true << false << false;
    // A number's value stays as typed, sign included: "-5" here and "+3" below.
    QTest::newRow("<> negative") << "Цена <> -5" << "Цена" << Op::NotEqual << "-5" << true << false << false;
    QTest::newRow("< decimal") << "Цена < 2.5" << "Цена" << Op::Less << "2.5" << true << false << false;
    QTest::newRow("> plus") << "Цена > +3" << "Цена" << Op::Greater << "+3" << true << false << false;
    // The quotes decide the kind, not the digits: '10' is compared as text, a bare 10 as a number.
    QTest::newRow("= quoted number is text") << "Цена = '10'" << "Цена" << Op::Equal << "10" << false << false << true;
}

void TestCriterion::parses()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(TCriterion::Operator, op);
    QFETCH(QString, value);
    QFETCH(bool, number);
    QFETCH(bool, prefix);
    QFETCH(bool, exact);

    QString error;
    const std::optional<TCriterion> c = Parse(text, &error);
    // The result is dereferenced below, so a refused criterion has to end the row here, showing
    // the parser's message.
    QVERIFY2(c, qPrintable(error));
    QCOMPARE(c->FieldName(), field);
    QCOMPARE(c->Op(), op);
    QCOMPARE(c->Value(), value);
    QCOMPARE(c->IsNumber(), number);
    QCOMPARE(c->IsPrefixMatch(), prefix);
    QCOMPARE(c->IsExactMatch(), exact);
}

// The reason is a fragment of the message, enough to tell that the parser stopped for the expected
// cause and not for some other one.
void TestCriterion::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << "" << "field name is expected";
    QTest::newRow("blanks") << "   " << "field name is expected";
    QTest::newRow("no field") << "= 'x'" << "field name is expected";
    QTest::newRow("open bracket") << "[Name = 'x'" << "\"]\"";
    QTest::newRow("empty bracket") << "[] = 'x'" << "field name is empty";
    QTest::newRow("no operator") << "Name 'x'" << "operator";
    // LIKE needs a boundary on the name's side; without one the row expects a missing operator. On
    // the value's side a quote is boundary enough, as "LIKE'a*'" among the accepted criteria
    // shows.
    QTest::newRow("LIKE glued to name") << "NameLIKE 'x'" << "operator";
    QTest::newRow("LIKE glued to word") << "Name LIKEx 'x'" << "operator";
    QTest::newRow("no value") << "Name =" << "value is expected";
    QTest::newRow("no value after LIKE") << "Name LIKE   " << "value is expected";
    // A wildcard is accepted once and only as the last character, since the language knows
    // prefixes and no general patterns.
    QTest::newRow("wildcard inside") << "Name LIKE 'a*b'" << "wildcard";
    QTest::newRow("wildcard first") << "Name LIKE '*a'" << "wildcard";
    QTest::newRow("two wildcards") << "Name LIKE '**'" << "wildcard";
    // Both % and * count as wildcards, so the percent sign here is not taken literally and is
    // refused for not being last.
    QTest::newRow("% then *") << "Name LIKE '50%*'" << "wildcard";
    QTest::newRow("* then % ") << "Name LIKE 'a*%'" << "wildcard";
    // The text ends at the next mark of the kind that opened it. Here that is right after O, which
    // leaves "Brien*'" as text that follows. Such a name has to be written between # marks.
    QTest::newRow("apostrophe inside apostrophes") << "Name LIKE 'O'Brien*'" << "text follows";
    QTest::newRow("apostrophe and #") << "Name LIKE #x'#y*#" << "text follows";
    QTest::newRow("# inside #") << "Name LIKE #a#b#" << "text follows";
    QTest::newRow("unterminated apostrophe") << "Name LIKE 'abc" << "closing '";
    QTest::newRow("unterminated #") << "Name LIKE #abc" << "closing #";
    // A criterion is a single condition; nothing may come after its value.
    QTest::newRow("second condition") << "Name = 'x' AND Age = 3" << "text follows";
    QTest::newRow("LIKE number") << "Цена LIKE 10" << "LIKE needs a text";
    QTest::newRow("bare word") << "Name = abc" << "neither a number";
    QTest::newRow("double =") << "Name == 'x'" << "neither a number";
    // Together with the accepted rows these fix the number format: an optional sign, digits, and a
    // point only with digits on both sides. So 2.5 passes, while 1e5, "1.", ".5" and inf do not.
    QTest::newRow("exponent") << "Цена >= 1e5" << "neither a number";
    QTest::newRow("trailing point") << "Цена = 1." << "neither a number";
    QTest::newRow("leading point") << "Цена = .5" << "neither a number";
    QTest::newRow("inf") << "Цена = inf" << "neither a number";
}

void TestCriterion::refuses()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!Parse(text, &error));
    // The message quotes the criterion exactly as given, with its blanks: the row of three blanks
    // expects all three between the quotes.
    QVERIFY2(error.startsWith(QStringLiteral("Invalid find criterion \"%1\": ").arg(text)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

// When isNull is set the value column is only a filler. NULL is expected to match no criterion
// here, not even '*', = '' or <>, while an empty text that is not NULL matches the first two.
void TestCriterion::matches_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<bool>("expected");

    const QString tel = QStringLiteral("Наименование LIKE 'Тел*'");
    QTest::newRow("prefix") << tel << "Телевизор" << false << true;
    QTest::newRow("prefix, lower case row") << tel << "телефон" << false << true;
    QTest::newRow("prefix, upper case row") << tel << "ТЕЛЕГА" << false << true;
    QTest::newRow("prefix, whole name") << tel << "Тел" << false << true;
    QTest::newRow("prefix elsewhere") << tel << "Мотель" << false << false;
    QTest::newRow("shorter than prefix") << tel << "Те" << false << false;
    QTest::newRow("prefix, NULL") << tel << "" << true << false;
    QTest::newRow("lower case pattern") << "ФИО LIKE 'ив*'" << "Иванов" << false << true;
    QTest::newRow("ё and Ё") << "ФИО LIKE 'ёл*'" << "ЁЛКИН" << false << true;
    QTest::newRow("latin case") << "Name LIKE 'ob*'" << "OBrien" << false << true;
    QTest::newRow("apostrophe") << "Name LIKE #O'Brien*#" << "o'brien and sons" << false << true;
    QTest::newRow("apostrophe missing") << "Name LIKE #O'Brien*#" << "OBrien" << false << false;
    // The fifth character decides: a blank in the prefix against "о" in the row.
    QTest::newRow("blank in prefix") << "ФИО LIKE 'Иван *'" << "Иванов" << false << false;
    QTest::newRow("* matches empty") << "Name LIKE '*'" << "" << false << true;
    QTest::newRow("* matches any") << "Name LIKE '*'" << "x" << false << true;
    QTest::newRow("* not NULL") << "Name LIKE '*'" << "" << true << false;
    QTest::newRow("like without wildcard is equality") << "Name LIKE 'abc'" << "ABC" << false << true;
    QTest::newRow("like without wildcard, longer") << "Name LIKE 'abc'" << "abcd" << false << false;
    // Folding can change the length: "Straße 5" becomes "strasse 5", which begins with the typed
    // prefix. Comparing character by character would miss it.
    QTest::newRow("full folding ß") << "Name LIKE 'strasse*'" << "Straße 5" << false << true;
    // The pattern is folded in the same way as the row, so ẞ on the typed side also becomes "ss".
    QTest::newRow("full folding ẞ in pattern") << "Name LIKE 'STRAẞ*'" << "strasse" << false << true;
    QTest::newRow("full folding ligature") << "Name LIKE 'fi*'" << "ﬁle" << false << true;
    QTest::newRow("final sigma") << "Name LIKE 'σ*'" << "ς" << false << true;
    QTest::newRow("= '' empty") << "ФИО = ''" << "" << false << true;
    // Stored blanks are not trimmed in a text comparison, so a single blank is not the empty text.
    QTest::newRow("= '' blank") << "ФИО = ''" << " " << false << false;
    QTest::newRow("= '' text") << "ФИО = ''" << "a" << false << false;
    QTest::newRow("= '' NULL") << "ФИО = ''" << "" << true << false;
    QTest::newRow("= ignores case") << "Name = 'abc'" << "ABC" << false << true;
    QTest::newRow("= longer") << "Name = 'abc'" << "abcd" << false << false;
    QTest::newRow("= wildcard literal") << "Name = 'a*b'" << "a*b" << false << true;
    QTest::newRow("= wildcard not a pattern") << "Name = 'a*b'" << "aXb" << false << false;
    QTest::newRow("<> other") << "Name <> 'abc'" << "abd" << false << true;
    QTest::newRow("<> same but case") << "Name <> 'abc'" << "ABC" << false << false;
    QTest::newRow("<> NULL") << "Name <> 'abc'" << "" << true << false;
    QTest::newRow("< text") << "Name < 'b'" << "ab" << false << true;
    // B folds to b, which is equal and therefore not less.
    QTest::newRow("< text, case folded") << "Name < 'b'" << "B" << false << false;
    QTest::newRow(">= text") << "Name >= 'б'" << "Б" << false << true;
    QTest::newRow(">= text, below") << "Name >= 'б'" << "а" << false << false;
    QTest::newRow(">= number equal") << "Цена >= 10" << "10" << false << true;
    // Tells number order from text order: as text "9" stands above "10", as a number it is below
    // and must not match.
    QTest::newRow(">= number below") << "Цена >= 10" << "9" << false << false;
    QTest::newRow(">= number is not text order") << "Цена >= 10" << "100" << false << true;
    // For a number, blanks around the stored text are ignored, unlike in a text comparison.
    QTest::newRow("number with blanks") << "Цена >= 10" << " 12 " << false << true;
    // A stored text that is no number does not match a numeric criterion and raises no error.
    QTest::newRow("number against text") << "Цена >= 10" << "abc" << false << false;
    QTest::newRow("number against NULL") << "Цена >= 10" << "" << true << false;
    // Values are compared, not spellings: 2.50 equals 2.5.
    QTest::newRow("= decimal") << "Цена = 2.5" << "2.50" << false << true;
    QTest::newRow("< negative") << "Цена < -5" << "-6" << false << true;
    QTest::newRow("<> number") << "Цена <> 3" << "3" << false << false;
    // Text order because of the quotes: "1" comes before "9", so "10" matches, though 10 is not
    // less than 9.
    QTest::newRow("quoted number is text") << "Цена < '9'" << "10" << false << true;
}

void TestCriterion::matches()
{
    QFETCH(QString, criterion);
    QFETCH(QString, value);
    QFETCH(bool, isNull);
    QFETCH(bool, expected);
    QString error;
    const std::optional<TCriterion> c = Parse(criterion, &error);
    QVERIFY2(c, qPrintable(error));
    QCOMPARE(c->Matches(value, isNull), expected);
    // The UTF-8 entry point must give the same answer as the QString one on each row.
    QCOMPARE(c->MatchesUtf8(Utf8(value), isNull), expected);
}

void TestCriterion::foldedKeyIsTheFoldedPrefix()
{
    QCOMPARE(TCriterion(QStringLiteral("ФИО LIKE 'ИВ*'")).FoldedKey(), Utf8(QStringLiteral("ив")));
    QCOMPARE(TCriterion(QStringLiteral("Name LIKE 'Straße*'")).FoldedKey(), std::string("strasse"));
    QCOMPARE(TCriterion(QStringLiteral("Name = 'AbC'")).FoldedKey(), std::string("abc"));
    // Made without parsing, the same criterion as parsed.
    for (const QString &text : {QStringLiteral("ИВ"), QStringLiteral("Straße #1 [x] ]"), QStringLiteral(" a b ")}) {
        // The text is pasted between apostrophes, so a sample added to the list must hold no
        // apostrophe, * or %. The marks #, [ and ] and blanks at the ends are ordinary characters
        // there.
        const TCriterion parsed(QStringLiteral("Имя LIKE '") + text + QStringLiteral("*'"));
        const TCriterion made = TCriterion::BeginsWith(QStringLiteral("Имя"), text);
        QCOMPARE(made.FieldName(), parsed.FieldName());
        QCOMPARE(made.Op(), parsed.Op());
        QCOMPARE(made.Value(), parsed.Value());
        QCOMPARE(made.FoldedKey(), parsed.FoldedKey());
        QCOMPARE(made.IsPrefixMatch(), parsed.IsPrefixMatch());
        QCOMPARE(made.IsExactMatch(), parsed.IsExactMatch());
        QCOMPARE(made.IsNumber(), parsed.IsNumber());
        // The probe begins with the folded second sample and not with the other two, so both a
        // match and a miss are compared.
        QCOMPARE(made.MatchesUtf8("straSSE #1 [X] ]!", false), parsed.MatchesUtf8("straSSE #1 [X] ]!", false));
    }
}

// The index folds stored UTF-8 (mostly on the fast path), the criterion folds typed text: both
// must agree with Unicode's full folding on every character, or a search would miss rows.
void TestCriterion::foldingAgreesWithIcuForEveryCharacter()
{
    // Mismatches are counted and the first few printed, so one run shows a pattern of failures and
    // not just the first character.
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are halves of a UTF-16 pair, not characters, and have no valid UTF-8 form of
        // their own.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // The neighbours need folding too, one on each side, so a folding that loses its place
        // after an unusual character shows up in the Ж.
        const QString text = QStringLiteral("Яz") + QString::fromUcs4(&c, 1) + QStringLiteral("Ж");
        const std::string expected = IcuFolded(Utf8(text));
        const std::string viaUtf8 = TextFold::Folded(Utf8(text));
        const std::string viaQString = Utf8(TextFold::Folded(text));
        std::string viaUtf16 = "x";   // appended to what is there
        TextFold::AppendFolded(QStringView(text), viaUtf16);
        // The count goes up only when one of the three results differs, because && skips the
        // increment otherwise. The x in front checks that AppendFolded keeps what the string
        // already held.
        if ((viaUtf8 != expected || viaQString != expected || viaUtf16 != 'x' + expected) && ++mismatches <= 5)
            qWarning("U+%04X: \"%s\", \"%s\" and \"%s\", ICU \"%s\"", unsigned(c), viaUtf8.c_str(), viaQString.c_str(),
                     viaUtf16.c_str(), expected.c_str());
    }
    QCOMPARE(mismatches, 0);
}

// The columns are raw bytes, not QString, so that rows can hold malformed UTF-8.
void TestCriterion::foldsFully_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("folded");

    QTest::newRow("ascii and russian") << QByteArray("ПРИВЕТ, World 42") << QByteArray("привет, world 42");
    QTest::newRow("Ё Ђ Џ") << QByteArray("ЁЂЏ") << QByteArray("ёђџ");
    QTest::newRow("Ѣ beyond the fast range") << QByteArray("ѢЖ") << QByteArray("ѣж");
    QTest::newRow("ß") << QByteArray("Straße") << QByteArray("strasse");
    QTest::newRow("ẞ") << QByteArray("ẞ") << QByteArray("ss");
    // The result can be longer than the input: two bytes become three, an i and a combining dot
    // above. A buffer sized by the input would be too small.
    QTest::newRow("İ") << QByteArray("İ") << QByteArray("i\xCC\x87");
    QTest::newRow("ﬃ") << QByteArray("ﬃ") << QByteArray("ffi");
    QTest::newRow("µ") << QByteArray("µЖ") << QByteArray("μж");
    QTest::newRow("Kelvin sign") << QByteArray("K") << QByteArray("k");
    QTest::newRow("Deseret, outside the BMP") << QByteArray("𐐀") << QByteArray("𐐨");
    // The explicit length of 4 counts A, the zero byte and the two bytes of Б; without it the
    // array would end at the zero.
    QTest::newRow("embedded NUL") << QByteArray("A\0Б", 4) << QByteArray("a\0б", 4);
    // Malformed input folds as Qt decodes it (with replacement characters), never past the end.
    QTest::newRow("cut Cyrillic") << QByteArray("Ж\xD0") << QByteArray("ж\xEF\xBF\xBD");
    // The literal is split because A is a hex digit and would be read as part of the escape. The
    // stray lead byte becomes a replacement character, and the A after it is kept and folded.
    QTest::newRow("bad continuation") << QByteArray("\xD0" "A") << QByteArray("\xEF\xBF\xBD" "a");
}

void TestCriterion::foldsFully()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, folded);
    const std::string expected(folded.constData(), std::size_t(folded.size()));
    QCOMPARE(TextFold::Folded(std::string_view(utf8.constData(), std::size_t(utf8.size()))), expected);
    QCOMPARE(Utf8(TextFold::Folded(QString::fromUtf8(utf8))), expected);
}

// The lookup order compares stored text with a typed, folded text by folding only as far as it
// takes: it must say what comparing the whole folded text would, for keys that end part way
// through a character, keys longer than the text, and texts off the fast path.
void TestCriterion::comparesFoldedPrefixAsTheWholeFolding()
{
    const QList<QByteArray> texts{"ПРИВЕТ, World 42", "ЁЂЏ", "ѢЖ", "Straße", "İx", "µЖ", "𐐀a", QByteArray("A\0Б", 4),
                                  "Ж\xD0", "\xD0" "A", "", "Телевизор Samsung UE"};
    // Only the sign of a comparison has a meaning; the two sides may return different magnitudes.
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    int checked = 0;
    for (const QByteArray &utf8 : texts) {
        const std::string_view text(utf8.constData(), std::size_t(utf8.size()));
        const std::string folded = TextFold::Folded(text);
        // One key goes past the end of the folded text, the other ends in the lead byte of a
        // character that never comes.
        std::vector<std::string> keys{folded + "x", folded + "\xD0"};
        for (const QByteArray &other : texts)
            keys.push_back(TextFold::Folded(std::string_view(other.constData(), std::size_t(other.size()))));
        // Cuts after every byte, so some keys end inside a multibyte character. Starting at 1
        // keeps key.back() valid, and an empty text skips the loop.
        for (std::size_t length = 1; length <= folded.size(); ++length) {
            std::string key = folded.substr(0, length);
            keys.push_back(key);
            // Moves the last byte one up to get a key just above the cut one. The unsigned cast
            // keeps bytes from 0x80 on from being taken as negative.
            key.back() = char(static_cast<unsigned char>(key.back()) + 1);
            keys.push_back(key);
            // Two down from the raised byte is one below the original: b gave c and now gives a. A
            // zero byte wraps round to 0xFF and so makes a high key.
            key.back() = char(static_cast<unsigned char>(key.back()) - 2);
            keys.push_back(key);
        }
        for (const std::string &key : keys) {
            // Compares at most key.size() bytes of the folded text, so a text that begins with the
            // key counts as equal and one that runs out first as less. "strasse" gives 0 against
            // "str" and a negative result against "strassex".
            const int expected = sign(folded.compare(0, key.size(), key));
            if (sign(TextFold::CompareFoldedPrefix(text, key)) != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" against \"%2\"").arg(QString::fromUtf8(utf8), QString::fromStdString(key))));
            ++checked;
        }
    }
    // Guards against the loops quietly testing too little. Each of the 12 texts has 14 fixed keys,
    // 168 in all, so passing 300 also needs the cut and shifted keys, three for each folded byte.
    QVERIFY(checked > 300);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCriterion)
#include "tst_criterion.moc"
