// The rows a dataset shows (TRowView) and a detail's key index (TDetailKeyIndex) against plain
// lists doing the same by brute force, through runs of random changes: whole tables read in
// order (held without a list of records) and shuffled ones, rows typed in, posted, erased and
// removed, keys spanning more than 32 bits, NULL keys, and a record whose stored key changed
// after it was indexed; what either shared with a reader on another thread stays as it was.
#include "platform/db/rows/TDetailKeyIndex.h"
#include "platform/db/rows/TRowView.h"

#include <QTest>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace {
using Record = TRowStore::Record;
constexpr std::int64_t Null = std::numeric_limits<std::int64_t>::min();

// A store of one integer column (the key); Null stands for NULL.
struct KeyStore
{
    TRowStore store;
    KeyStore() { store.SetColumns({TRowStore::ColumnKind::Integer}); }
    Record Add(std::int64_t key) { return store.Append({key == Null ? QVariant() : QVariant(qlonglong(key))}); }
    void Set(Record record, std::int64_t key) { store.Replace(record, {key == Null ? QVariant() : QVariant(qlonglong(key))}); }
};

std::vector<Record> Shuffled(std::size_t count, bool shuffle, std::mt19937 &random)
{
    std::vector<Record> records(count);
    std::iota(records.begin(), records.end(), Record(0));
    if (shuffle)
        std::shuffle(records.begin(), records.end(), random);
    return records;
}
} // namespace

class TstRowIndexes : public QObject
{
    Q_OBJECT
private slots:
    void detailKeyIndex_data()
    {
        QTest::addColumn<std::int64_t>("low");
        QTest::addColumn<std::int64_t>("high");
        QTest::addColumn<bool>("shuffled");
        QTest::addColumn<int>("nullEvery");   // 0: no NULL keys
        QTest::newRow("keys in order, as read") << std::int64_t(1) << std::int64_t(400) << false << 0;
        QTest::newRow("shuffled, with NULLs") << std::int64_t(-50) << std::int64_t(50) << true << 7;
        QTest::newRow("keys spanning more than 32 bits") << std::int64_t(-5000000000LL) << std::int64_t(5000000000LL) << true << 0;
        QTest::newRow("only NULL keys at first") << std::int64_t(0) << std::int64_t(0) << false << 1;
    }

    void detailKeyIndex()
    {
        QFETCH(std::int64_t, low);
        QFETCH(std::int64_t, high);
        QFETCH(bool, shuffled);
        QFETCH(int, nullEvery);
        std::mt19937 random(12);
        std::uniform_int_distribution<std::int64_t> anyKey(low, high);
        KeyStore keys;
        std::vector<std::pair<std::int64_t, Record>> model;   // what the index must hold, sorted
        std::int64_t next = low;
        for (int i = 0; i < 300; ++i) {
            const std::int64_t key = nullEvery && i % nullEvery == 0 ? Null : (shuffled ? anyKey(random) : next++);
            model.emplace_back(key, keys.Add(key));
        }
        TDetailKeyIndex index;
        index.Build(keys.store, Shuffled(model.size(), shuffled, random), 0);
        std::sort(model.begin(), model.end());

        const auto check = [&](const char *after) {
            std::vector<Record> records;
            for (const auto &entry : model)
                records.push_back(entry.second);
            QVERIFY2(index.Records() == records, after);
            QVERIFY2(index.Share().ToVector() == records, after);
            for (std::int64_t key : {low, high, (low + high) / 2, Null, low - 1, high + 1, std::int64_t(1) << 40}) {
                std::vector<Record> range;
                for (const auto &[value, record] : model) {
                    if (value == key)
                        range.push_back(record);
                }
                QVERIFY2(index.Range(key) == range, after);
            }
        };
        check("build");
        // New rows above, below and among the others (below the least key and far above the
        // greatest: the compact values have to give way).
        for (std::int64_t key : {high + 1, low - 3, anyKey(random), Null, high + (std::int64_t(1) << 33), anyKey(random)}) {
            const Record record = keys.Add(key);
            index.Insert(keys.store, record);
            model.insert(std::lower_bound(model.begin(), model.end(), std::make_pair(key, record)), {key, record});
        }
        check("inserts");
        // Removed by its stored key; and one whose stored key changed after it was indexed.
        for (int i = 0; i < 40; ++i) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(random);
            const Record record = model[at].second;
            if (i % 5 == 0)
                keys.Set(record, high + 17);
            index.Remove(keys.store, record);
            model.erase(model.begin() + std::ptrdiff_t(at));
        }
        index.Remove(keys.store, keys.Add(low));   // not indexed: nothing happens
        check("removals");
    }

    // An index of records 0, 1, 2... stays one while rows are added at its end and the last one
    // goes, and becomes a list as soon as anything else happens, with the same records.
    void detailKeyIndexOfATableAsRead()
    {
        KeyStore keys;
        for (int i = 0; i < 5; ++i)
            keys.Add(10 * i);
        TDetailKeyIndex index;
        index.Build(keys.store, {0, 1, 2, 3, 4}, 0);
        index.Insert(keys.store, keys.Add(50));
        index.Remove(keys.store, 5);
        index.Remove(keys.store, 2);
        QCOMPARE(index.Records(), (std::vector<Record>{0, 1, 3, 4}));
        index.Insert(keys.store, keys.Add(15));
        QCOMPARE(index.Records(), (std::vector<Record>{0, 1, 6, 3, 4}));
        QCOMPARE(index.Range(15), std::vector<Record>{6});
        // Keys 1, 2, 3... are held as the least key alone while they stay so.
        KeyStore dense;
        for (int i = 1; i <= 4; ++i)
            dense.Add(i);
        TDetailKeyIndex consecutive;
        consecutive.Build(dense.store, {0, 1, 2, 3}, 0);
        consecutive.Insert(dense.store, dense.Add(5));
        consecutive.Remove(dense.store, 4);
        QCOMPARE(consecutive.Range(4), std::vector<Record>{3});
        QVERIFY(consecutive.Range(5).empty());
        consecutive.Remove(dense.store, 1);
        consecutive.Insert(dense.store, dense.Add(2));
        QCOMPARE(consecutive.Records(), (std::vector<Record>{0, 5, 2, 3}));
        QCOMPARE(consecutive.Range(2), std::vector<Record>{5});
        QCOMPARE(consecutive.Range(3), std::vector<Record>{2});
        TDetailKeyIndex none;
        none.Build(keys.store, {3, 1}, -1);
        QCOMPARE(none.Records(), (std::vector<Record>{1, 3}));
        QVERIFY(none.Range(10).empty());
    }

    void rowView_data()
    {
        QTest::addColumn<bool>("shuffled");
        QTest::addColumn<bool>("searched");
        QTest::newRow("a table as read") << false << false;
        QTest::newRow("rows in another order") << true << false;
        QTest::newRow("a detail's restriction") << false << true;
    }

    void rowView()
    {
        QFETCH(bool, shuffled);
        QFETCH(bool, searched);
        std::mt19937 random(7);
        KeyStore keys;
        for (int i = 0; i < 200; ++i)
            keys.Add(2 * i);
        std::vector<Record> model = Shuffled(200, shuffled, random);
        TRowView view;
        view.SetSearched(searched);
        view.Assign(model, keys.store, 0);
        // What the view shared with a reader at each step stays as it was then.
        std::vector<std::pair<TRecordList, std::vector<Record>>> shared;
        const auto check = [&](const char *after) {
            QCOMPARE(view.Size(), int(model.size()));
            QVERIFY2(view.Records() == model, after);
            shared.emplace_back(view.Share(), model);
            for (int row = 0; row < int(model.size()); ++row) {
                QCOMPARE(view.At(row), model[std::size_t(row)]);
                QCOMPARE(view.RowOf(model[std::size_t(row)]), row);
            }
            QCOMPARE(view.RowOf(Record(keys.store.RecordCount() + 5)), -1);
            bool ascending = true;
            for (std::size_t i = 0; i < model.size(); ++i)
                ascending = ascending && (i == 0 || keys.store.IntegerValue(model[i - 1], 0) < keys.store.IntegerValue(model[i], 0));
            // Known at Assign; afterwards only ever claimed while true.
            QVERIFY2(view.AscendByKey() ? ascending : !ascending || std::string_view(after) != "assign", after);
            if (view.AscendByKey() && !model.empty()) {
                const Record some = model[model.size() / 2];
                QCOMPARE(view.FindByKey(keys.store, 0, keys.store.IntegerValue(some, 0)), std::optional<Record>(some));
                QCOMPARE(view.FindByKey(keys.store, 0, 1), std::nullopt);   // keys are even
            }
        };
        check("assign");
        const Record appended = keys.Add(1000);   // read in after the others
        view.Append(appended, keys.store, 0);
        model.push_back(appended);
        check("append");
        view.Erase(view.Size() - 1);
        model.pop_back();
        check("erasing the last row");
        const Record typed = keys.Add(2000);      // a new row typed in part way, then posted
        view.Insert(3, typed);
        model.insert(model.begin() + 3, typed);
        view.Posted(typed, keys.store, 0);
        check("a row typed in part way");
        for (int i = 0; i < 20; ++i) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(random);
            if (i % 2)
                view.Remove(model[at]);
            else
                view.Erase(int(at));
            model.erase(model.begin() + std::ptrdiff_t(at));
        }
        view.Remove(Record(99999));
        check("removals");
        for (const auto &[list, records] : shared)
            QVERIFY(list.ToVector() == records);
    }
};

QTEST_APPLESS_MAIN(TstRowIndexes)
#include "tst_rowindexes.moc"
