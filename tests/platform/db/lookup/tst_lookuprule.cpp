// Where a row stands in a lookup order and whether it meets a find, on every path that sorts or
// finds, against one plain model (ICU's own UTF-8 folding and a sort of tuples): the rule by
// itself, a criterion on one row, the find through every row before the order is built, the
// binary search through the order before its folded keys are made, and the search through the
// keys. The names are the ones where a fast path could part from the rule: ё and е, case, ß,
// final sigma, letters just outside the fast Cyrillic range, mixed scripts, trailing blanks,
// names equal but for case, long shared beginnings, the empty name and NULL.
#include "LookupTableFixture.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/lookup/TFrontCodedKeys.h"
#include "platform/db/lookup/TLookupRule.h"
#include "support/IcuFold.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char *const Null = nullptr;

// In an order unlike the sorted one, so that the record number decides nothing by chance.
const std::vector<const char *> Names{
    "Иванов",  "ёлка",     "Елка",      "ИВАНОВ",         "Иванов ",        Null,
    "елка",    "Ёлка",     "иванов",    "Straße",         "STRASSE",        "strasse",
    "Cola",    "Сola",     "Tелефон",   "Телефон",        "ΣΊΣΥΦΟΣ",        "σίσυφος",
    "Ґудзик",  "ґудзик",   "Ѐжик",      "ѐжик",           "\u212Aelvin",    "kelvin",
    "ﬁle",     "file",     "İstanbul",  "istanbul",       "",               "Иванов  ",
    "123",     "O'Brien",  Null,        "Телевизор Рубин 714 цветной с пультом ДУ",
    "Телевизор Рубин 714 цветной с пультом ду", "Телевизор Рубин 714 цветной с пультом",
};

// What is looked for: the empty text, letters of each kind, a text equal to a whole name, one
// with trailing blanks, one longer than any name, one past every name.
const std::vector<const char *> Texts{
    "",        "ё",        "Ё",         "е",              "Е",              "иванов",
    "ИВАНОВ ", "Иванов  ", "Иванов   ", "strass",         "STRASSE",        "straße",
    "ss",      "c",        "С",         "t",              "Т",              "σ",
    "Σ",       "ς",        "ΣΊΣΥΦΟΣ",   "ґ",              "Ґудзик",         "ѐ",
    "k",       "\u212A",   "fi",        "ﬁ",              "i\u0307",        "İ",
    "i",       "1",        "o",         "Телевизор Рубин 714 цветной с пультом",
    "телевизор рубин 714 цветной с пультом ду", "Телевизор Рубин 714 цветной с пультом ДУ и антенной",
    "я",       "\u00FF",
};

// A row of the model: NULL or not, ICU's folded text, the text, the record.
struct Row
{
    bool null;
    std::string folded;
    std::string text;
    TRowStore::Record record;

    bool operator<(const Row &other) const
    {
        if (null != other.null)
            return null;
        return std::tie(folded, text, record) < std::tie(other.folded, other.text, other.record);
    }
    bool Meets(const std::string &wanted, bool prefix) const
    {
        return !null && (prefix ? folded.starts_with(wanted) : folded == wanted);
    }
};

int Sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Fixture : LookupTableFixture
{
    Fixture()
    {
        QSqlQuery insert(connection.Database());
        insert.prepare(R"(INSERT INTO "T"("Код","Имя","Цена") VALUES (?,?,0))");
        for (std::size_t i = 0; i < Names.size(); ++i) {
            insert.addBindValue(int(i + 1));
            insert.addBindValue(Names[i] ? QVariant(QString::fromUtf8(Names[i])) : QVariant(QMetaType(QMetaType::QString)));
            if (!insert.exec())
                qFatal("fixture: the insert failed");
        }
        OpenTable();
    }

    // The rows as stored, in the model's order.
    std::vector<Row> Model() const
    {
        const TRowStore &store = table.Store();
        std::vector<Row> rows;
        for (TRowStore::Record record : table.AllRecords()) {
            const bool null = store.IsNull(record, name->StoreColumn());
            const std::string text(null ? std::string_view() : store.TextBytes(record, name->StoreColumn()));
            rows.push_back({null, null ? std::string() : IcuFolded(text), text, record});
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The first row of the model that meets the find.
    QString Expected(const std::vector<Row> &model, const std::string &wanted, bool prefix) const
    {
        for (const Row &row : model) {
            if (row.Meets(wanted, prefix))
                return Describe(row.record);
        }
        return {};
    }

    QString Found(const TCriterion &criterion)
    {
        lookup.SetIndexFieldNames(QStringLiteral("Имя"));
        lookup.ClearFilter();
        return lookup.Find(criterion) ? Describe(lookup.CurrentRecord()) : QString();
    }
};

// Every text as a prefix find and as an exact one.
std::vector<TCriterion> Criteria()
{
    std::vector<TCriterion> criteria;
    for (const char *text : Texts) {
        criteria.push_back(TCriterion::BeginsWith(QStringLiteral("Имя"), QString::fromUtf8(text)));
        criteria.push_back(TCriterion::Equals(QStringLiteral("Имя"), QString::fromUtf8(text)));
    }
    return criteria;
}

QString Name(const TCriterion &criterion)
{
    return (criterion.IsPrefixMatch() ? QStringLiteral("begins with \"") : QStringLiteral("equals \"")) + criterion.Value() + u'"';
}

} // namespace

class TestLookupRule : public QObject
{
    Q_OBJECT
private slots:
    void ruleAgreesWithTheModel();
    void everyPathFindsTheModelsRow();
};

// The rule by itself and a criterion on one row: the order of every two names, and how every
// name compares with every text as a prefix and whether it meets it; the folded keys' search.
void TestLookupRule::ruleAgreesWithTheModel()
{
    Fixture f;
    const TRowStore &store = f.table.Store();
    const int column = f.name->StoreColumn();
    const std::vector<Row> model = f.Model();
    const std::vector<TCriterion> criteria = Criteria();
    std::string scratchA;
    std::string scratchB;
    for (std::size_t i = 0; i < model.size(); ++i) {
        for (std::size_t j = 0; j < model.size(); ++j) {
            const Row &a = model[i];
            const Row &b = model[j];
            const bool less = TLookupRule::Less(a.null, a.record, b.null, b.record, [&] {
                return TLookupRule::CompareTexts(store.TextBytes(a.record, column), store.TextBytes(b.record, column), scratchA,
                                                 scratchB);
            });
            QVERIFY2(less == (i < j), qPrintable(f.Describe(a.record) + u'/' + f.Describe(b.record)));
        }
    }
    for (const TCriterion &criterion : criteria) {
        const std::string &wanted = criterion.FoldedKey();
        QCOMPARE(wanted, IcuFolded(criterion.Value().toUtf8().toStdString()));
        for (const Row &row : model) {
            const QString what = Name(criterion) + QStringLiteral(" on ") + f.Describe(row.record);
            const bool meets = row.Meets(wanted, criterion.IsPrefixMatch());
            QVERIFY2(criterion.MatchesUtf8(row.text, row.null) == meets, qPrintable(what));
            if (row.null)
                continue;
            QVERIFY2(TLookupRule::Meets(row.text, wanted, criterion.IsPrefixMatch()) == meets, qPrintable(what));
            QVERIFY2(TLookupRule::KeyMeets(row.folded, wanted, criterion.IsPrefixMatch()) == meets, qPrintable(what));
            const int sign = Sign(row.folded.compare(0, wanted.size(), wanted));
            std::size_t shared = 0;
            QVERIFY2(TLookupRule::ComparePrefix(row.text, wanted) == sign, qPrintable(what));
            QVERIFY2(Sign(TLookupRule::CompareKeyPrefix(row.folded, wanted, shared)) == sign, qPrintable(what));
            QVERIFY2(row.folded.compare(0, shared, wanted, 0, shared) == 0 && (shared == wanted.size() || shared == row.folded.size()
                                                                                || row.folded[shared] != wanted[shared]),
                     qPrintable(what));
        }
    }
    // The binary search through the folded keys, with each name once the first of them (an
    // anchor, whose key is held cut short when it is long).
    for (std::size_t first = 0; first < model.size(); ++first) {
        const std::vector<Row> rows(model.begin() + std::ptrdiff_t(first), model.end());
        const TFrontCodedKeys::KeyReader reader = [&](std::size_t position, std::size_t count, std::string &out) {
            if (rows[position].null)
                return false;
            TLookupRule::AppendKeyPrefix(rows[position].text, count, out);
            return true;
        };
        TFrontCodedKeys keys;
        keys.Build(rows.size(), reader);
        for (const TCriterion &criterion : criteria) {
            const std::string &wanted = criterion.FoldedKey();
            const auto notBelow = std::find_if(rows.begin(), rows.end(), [&](const Row &row) {
                return !row.null && row.folded.compare(0, wanted.size(), wanted) >= 0;
            });
            QVERIFY2(keys.LowerBound(wanted, reader) == std::size_t(notBelow - rows.begin()),
                     qPrintable(Name(criterion) + QStringLiteral(" from ") + f.Describe(model[first].record)));
        }
    }
}

// The first row of a find, the same on each way the cursor finds it, and the model's.
void TestLookupRule::everyPathFindsTheModelsRow()
{
    TBackgroundTasks::Hold(true);
    auto release = qScopeGuard([] { TBackgroundTasks::Hold(false); });
    Fixture f;
    const std::vector<Row> model = f.Model();
    const std::vector<TCriterion> criteria = Criteria();
    std::vector<QString> expected;
    for (const TCriterion &criterion : criteria)
        expected.push_back(f.Expected(model, criterion.FoldedKey(), criterion.IsPrefixMatch()));

    const auto check = [&](const char *path) {
        for (std::size_t i = 0; i < criteria.size(); ++i)
            QVERIFY2(f.Found(criteria[i]) == expected[i], qPrintable(QString::fromLatin1(path) + u' ' + Name(criteria[i])));
    };
    check("through every row, the order not built:");
    QVERIFY(!f.lookup.Ready());
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(f.lookup.RecordCount(), int(model.size()));   // built here and now, its keys held back
    check("by the order, its keys not made:");
    if (QTest::currentTestFailed())
        return;

    release.dismiss();
    TBackgroundTasks::Hold(false);
    TBackgroundTasks::WaitForAll();
    f.lookup.Ready();   // takes up the keys
    check("by the folded keys:");

    QStringList order;
    QStringList modelOrder;
    for (f.lookup.ClearFilter(); !f.lookup.Eof(); f.lookup.Next())
        order << f.Describe(f.lookup.CurrentRecord());
    for (const Row &row : model)
        modelOrder << f.Describe(row.record);
    QCOMPARE(order, modelOrder);
}

QTEST_GUILESS_MAIN(TestLookupRule)
#include "tst_lookuprule.moc"
