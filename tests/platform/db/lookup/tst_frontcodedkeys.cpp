// The folded keys beside a lookup order, against the keys themselves: the first place not below
// a text, after a build and through inserts, erases and changes in place, where keys share long
// beginnings, hold zero bytes or multibyte characters cut by the bytes held, or are NULL.
#include "platform/db/lookup/TFrontCodedKeys.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Key = std::optional<std::string>;   // nullopt: NULL

// The order's keys as the order holds them: NULLs first, then ascending.
struct Model
{
    std::vector<Key> keys;

    TFrontCodedKeys::KeyReader Reader() const
    {
        return [this](std::size_t position, std::size_t, std::string &out) {
            if (!keys[position])
                return false;
            out += *keys[position];   // all of it: at least as much as asked for
            return true;
        };
    }

    static bool Below(const std::string &key, const std::string &wanted)
    {
        return key.compare(0, wanted.size(), wanted) < 0;
    }

    std::size_t Expected(const std::string &wanted) const
    {
        for (std::size_t p = 0; p < keys.size(); ++p) {
            if (keys[p] && !Below(*keys[p], wanted))
                return p;
        }
        return keys.size();
    }

    // Where key goes: after the NULLs and every key not above it.
    std::size_t PlaceOf(const Key &key) const
    {
        std::size_t p = 0;
        while (p < keys.size() && (!keys[p] || (key && *keys[p] <= *key)))
            ++p;
        if (!key) {
            p = 0;
            while (p < keys.size() && !keys[p])
                ++p;
        }
        return p;
    }
};

// Pieces whose joins make long shared beginnings, keys that begin others, a multibyte
// character on every byte boundary and zero bytes.
std::string RandomKey(QRandomGenerator &random)
{
    static const std::vector<std::string> pieces{
        "a", "b", "ab", "\xd1\x82", "\xd0\xb5\xd0\xbb", " ", "\xe2\x82\xac", std::string(1, '\0'), "z", "\xd1\x84\xd0\xbe\xd0\xbd",
    };
    std::string key;
    if (random.bounded(8) == 0)
        key = std::string(240 + random.bounded(40), 'x');   // around the longest shared part held
    else if (random.bounded(3) == 0)
        key = "\xd1\x82\xd0\xb5\xd0\xbb\xd0\xb5\xd1\x84\xd0\xbe\xd0\xbd ";   // one long common beginning
    for (int n = random.bounded(0, 12); n > 0; --n) {
        const std::size_t pick = std::size_t(random.bounded(int(pieces.size())));
        if (pick == 7 && random.bounded(6) != 0)
            continue;   // zero bytes now and then
        key += pieces[pick];
    }
    return key;
}

// Texts to look for: beginnings of held keys cut anywhere, one byte changed up or down, texts
// longer than any key, the empty text, random texts.
std::vector<std::string> Wanted(const Model &model, QRandomGenerator &random)
{
    std::vector<std::string> wanted{std::string(), std::string(300, 'x'), "\xff", std::string(1, '\0')};
    for (int i = 0; i < 12; ++i) {
        wanted.push_back(RandomKey(random));
        if (model.keys.empty())
            continue;
        const Key &key = model.keys[std::size_t(random.bounded(int(model.keys.size())))];
        if (!key)
            continue;
        std::string cut = key->substr(0, std::size_t(random.bounded(int(key->size()) + 1)));
        wanted.push_back(cut);
        if (!cut.empty()) {
            cut.back() = char(static_cast<unsigned char>(cut.back()) + (random.bounded(2) ? 1 : -1));
            wanted.push_back(cut);
        }
        wanted.push_back(*key + "a");
    }
    return wanted;
}

void CheckAll(const TFrontCodedKeys &coded, const Model &model, QRandomGenerator &random)
{
    QCOMPARE(coded.Size(), model.keys.size());
    for (const std::string &wanted : Wanted(model, random)) {
        const std::size_t expected = model.Expected(wanted);
        const std::size_t found = coded.LowerBound(wanted, model.Reader());
        if (found != expected)
            QFAIL(qPrintable(QStringLiteral("looking for %1 (%2 bytes): found %3, expected %4")
                                 .arg(QString::fromUtf8(wanted.data(), qsizetype(wanted.size())))
                                 .arg(wanted.size())
                                 .arg(found)
                                 .arg(expected)));
    }
}

Model RandomModel(QRandomGenerator &random, int size, int nulls)
{
    Model model;
    for (int i = 0; i < size; ++i)
        model.keys.push_back(i < nulls ? Key() : Key(RandomKey(random)));
    std::sort(model.keys.begin(), model.keys.end(), [](const Key &a, const Key &b) {
        return a.has_value() != b.has_value() ? !a.has_value() : (a && *a < *b);
    });
    return model;
}

} // namespace

class TestFrontCodedKeys : public QObject
{
    Q_OBJECT
private slots:
    void findsAsTheKeysDo_data();
    void findsAsTheKeysDo();
    void followsInsertsErasesAndChanges();
};

void TestFrontCodedKeys::findsAsTheKeysDo_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("nulls");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("NULLs only") << 5 << 5;
    QTest::newRow("one key") << 1 << 0;
    QTest::newRow("one anchor's run") << int(TFrontCodedKeys::AnchorEvery) << 0;
    QTest::newRow("many runs, in parts") << 120000 << 3;
}

void TestFrontCodedKeys::findsAsTheKeysDo()
{
    QFETCH(int, size);
    QFETCH(int, nulls);
    QRandomGenerator random(20261221);
    const Model model = RandomModel(random, size, nulls);
    TFrontCodedKeys coded;
    coded.Build(model.keys.size(), model.Reader());
    for (int round = 0; round < 40; ++round)
        CheckAll(coded, model, random);
}

void TestFrontCodedKeys::followsInsertsErasesAndChanges()
{
    QRandomGenerator random(12);
    Model model = RandomModel(random, 300, 2);
    TFrontCodedKeys coded;
    coded.Build(model.keys.size(), model.Reader());
    for (int step = 0; step < 4000; ++step) {
        const int action = random.bounded(10);
        if (action < 4 || model.keys.empty()) {
            // Inserts gather where one key is, so that one anchor's run grows long.
            const Key key = random.bounded(30) == 0 ? Key() : Key(step % 2 ? RandomKey(random) : std::string("ab") + RandomKey(random));
            const std::size_t p = model.PlaceOf(key);
            model.keys.insert(model.keys.begin() + std::ptrdiff_t(p), key);
            coded.Inserted(p, !key, model.Reader());
        } else if (action < 7) {
            const std::size_t p = std::size_t(random.bounded(int(model.keys.size())));
            const bool wasNull = !model.keys[p];
            model.keys.erase(model.keys.begin() + std::ptrdiff_t(p));
            coded.Erased(p, wasNull, model.Reader());
        } else {
            // A change where the key keeps its place: between its neighbours, or NULL at the border.
            const std::size_t p = std::size_t(random.bounded(int(model.keys.size())));
            Key key = random.bounded(8) == 0 ? Key() : Key(RandomKey(random));
            if (random.bounded(3) == 0 && model.keys[p])
                key = *model.keys[p] + RandomKey(random);
            const Key *before = p > 0 ? &model.keys[p - 1] : nullptr;
            const Key *after = p + 1 < model.keys.size() ? &model.keys[p + 1] : nullptr;
            const bool fits = key ? (!before || !*before || **before <= *key) && (!after || (*after && *key <= **after))
                                  : (!before || !*before);
            if (!fits)
                continue;
            const bool wasNull = !model.keys[p];
            model.keys[p] = key;
            coded.Replaced(p, wasNull, !key, model.Reader());
        }
        if (step % 20 == 0)
            CheckAll(coded, model, random);
    }
    CheckAll(coded, model, random);
}

QTEST_GUILESS_MAIN(TestFrontCodedKeys)
#include "tst_frontcodedkeys.moc"
