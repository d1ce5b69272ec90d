// The row store: values read back as written across block boundaries and for oversized rows,
// and a snapshot keeps showing the records as they were when it was taken, whatever the store
// does afterwards (a reader on another thread relies on that).
#include "platform/db/rows/TRowStore.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <limits>
#include <memory>
#include <string>

namespace {
using Kind = TRowStore::ColumnKind;

QVariantList Row(int number, const QString &text)
{
    return {number, text, QVariant()};
}

TRowStore MakeStore()
{
    TRowStore store;
    store.SetColumns({Kind::Integer, Kind::Text, Kind::Integer});
    return store;
}
} // namespace

class TstRowStore : public QObject
{
    Q_OBJECT
private slots:
    void valuesAcrossBlocks()
    {
        TRowStore store = MakeStore();
        const QString big(700000, QChar(u'ж'));   // 1.4 MB of UTF-8: more than one block
        const int count = 30000;
        for (int i = 0; i < count; ++i) {
            store.Append(Row(i, QStringLiteral("Товар %1").arg(i)));
            if (i == count / 2)
                store.Append(Row(-1, big));
        }
        QCOMPARE(store.RecordCount(), std::size_t(count + 1));
        QCOMPARE(store.IntegerValue(0, 0), 0);
        QCOMPARE(store.Value(TRowStore::Record(count / 2 + 1), 1).toString(), big);
        QCOMPARE(store.Value(TRowStore::Record(count / 2 + 2), 1).toString(), QStringLiteral("Товар %1").arg(count / 2 + 1));
        QCOMPARE(store.Value(TRowStore::Record(count), 1).toString(), QStringLiteral("Товар %1").arg(count - 1));
        QVERIFY(store.IsNull(7, 2));
        QVERIFY(store.Value(7, 2).isNull());
        QCOMPARE(store.Value(7, 2).metaType(), QMetaType::fromType<int>());
    }

    // Integers keep all 64 bits at the edges of each encoding, and what an integer column holds
    // that is not an integer comes back as it was put in; small integers stay small.
    void integerColumnsHoldValuesAsGiven()
    {
        const qint64 big = qint64(1) << 62;
        const QVariantList values{0, -1, 63, -64, 2147483647, std::numeric_limits<int>::min(), 5000000000LL, big - 1, -big, big, -big - 1,
                                  std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), 2.75,
                                  QString("abc"), QString("007"), QByteArray("\0\1", 2), QString("12"), QVariant()};
        TRowStore store;
        store.SetColumns({Kind::Integer, Kind::Text});
        for (const QVariant &value : values)
            store.Append({value, QString("x")});
        for (int i = 0; i < values.size() - 1; ++i) {
            const TRowStore::Record record = TRowStore::Record(i);
            QCOMPARE(store.Value(record, 1).toString(), QString("x"));
            const QVariant expected = i == values.size() - 2 ? QVariant(12) : values[i];
            QCOMPARE(store.Value(record, 0), expected);
            QCOMPARE(store.Value(record, 0).metaType(), expected.metaType());
        }
        QCOMPARE(store.IntegerValue(6, 0), 5000000000LL);
        QCOMPARE(store.TakeSnapshot().IntegerValue(12, 0), std::numeric_limits<qint64>::min());
        QCOMPARE(store.IntegerValue(14, 0), 0);   // text is no integer
        QVERIFY(store.IsNull(18, 0));

        TRowStore small;
        small.SetColumns({Kind::Integer, Kind::Integer, Kind::Integer, Kind::Integer});
        for (int i = 0; i < 100000; ++i)
            small.Append({i % 60, -(i % 60), i % 1000, QVariant()});
        // a bitmap byte and 1 + 1 + 2 bytes of integers a row, where four bytes each took 13
        QVERIFY(small.MemoryBytes() < std::size_t(100000) * (6 + 4) + (std::size_t(1) << 20));
    }

    void snapshotKeepsWhatItSaw()
    {
        TRowStore store = MakeStore();
        for (int i = 0; i < 5000; ++i)
            store.Append(Row(i, QStringLiteral("Имя %1").arg(i)));
        const TRowStore::Snapshot snapshot = store.TakeSnapshot();
        store.Replace(3, Row(333, QStringLiteral("Другое")));
        for (int i = 0; i < 20000; ++i)   // new blocks
            store.Append(Row(i, QString(40, QChar(u'щ'))));
        QCOMPARE(store.Value(3, 1).toString(), QStringLiteral("Другое"));
        QCOMPARE(snapshot.RecordCount(), std::size_t(5000));
        QCOMPARE(snapshot.IntegerValue(3, 0), 3);
        QCOMPARE(snapshot.TextBytes(3, 1), std::string_view(QStringLiteral("Имя 3").toUtf8().constData()));
        store.Clear();
        store = MakeStore();
        QCOMPARE(snapshot.TextBytes(4999, 1), std::string_view(QStringLiteral("Имя 4999").toUtf8().constData()));
        QVERIFY(snapshot.IsNull(4999, 2));
    }

    // A snapshot read on another thread while the store replaces every record and grows reads
    // what the records were when it was taken, and the store reads what it wrote.
    void snapshotReadWhileTheStoreIsWritten()
    {
        TRowStore store = MakeStore();
        const int count = 20000;   // records in several chunks of locations
        for (int i = 0; i < count; ++i)
            store.Append(Row(i, QStringLiteral("Имя %1").arg(i)));
        const TRowStore::Snapshot snapshot = store.TakeSnapshot();
        std::atomic<int> wrong{0};
        std::unique_ptr<QThread> reader(QThread::create([&] {
            for (int pass = 0; pass < 5; ++pass) {
                for (int i = 0; i < count; ++i) {
                    if (snapshot.IntegerValue(TRowStore::Record(i), 0) != i)
                        ++wrong;
                }
            }
        }));
        reader->start();
        for (int i = count - 1; i >= 0; --i)
            store.Replace(TRowStore::Record(i), Row(-i, QStringLiteral("Другое")));
        for (int i = 0; i < count; ++i)
            store.Append(Row(count + i, QString()));
        QVERIFY(reader->wait());
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(snapshot.RecordCount(), std::size_t(count));
        for (int i : {0, 4095, 4096, count - 1}) {
            const TRowStore::Record record = TRowStore::Record(i);
            QCOMPARE(snapshot.TextBytes(record, 1), std::string_view(QStringLiteral("Имя %1").arg(i).toUtf8().constData()));
            QCOMPARE(store.IntegerValue(record, 0), -i);
            QCOMPARE(store.Value(record, 1).toString(), QStringLiteral("Другое"));
        }
        QCOMPARE(store.IntegerValue(TRowStore::Record(2 * count - 1), 0), 2 * count - 1);
    }

    // Texts that repeat are held once: each row still reads its own text back, through the
    // builder and through Append, in the store, a snapshot and after the store moved on; texts
    // that do not repeat stay in their rows; rows written after a Clear read their own texts.
    void repeatedTextsHeldOnce()
    {
        TRowStore store;
        store.SetColumns({Kind::Integer, Kind::Text, Kind::Text, Kind::Text});
        const auto kind = [](int i) { return QStringLiteral("Тип товара номер %1").arg(i % 37); };
        const auto name = [](int i) { return QStringLiteral("Наименование %1").arg(i); };
        const int count = 100000;
        for (int i = 0; i < count; ++i) {
            if (i % 2) {
                store.Append({i, kind(i), name(i), i % 5 ? QVariant(QStringLiteral("ab")) : QVariant()});
                continue;
            }
            TRowStore::RowBuilder row(store);
            row.AddInteger(i);
            const QByteArray kindText = kind(i).toUtf8();
            row.AddText(std::string_view(kindText.constData(), std::size_t(kindText.size())));
            row.AddValue(name(i));
            row.AddValue(i % 5 ? QVariant(QStringLiteral("ab")) : QVariant());
            row.Finish();
        }
        const TRowStore::Snapshot snapshot = store.TakeSnapshot();
        store.Replace(5, {5, QStringLiteral("Тип товара номер 3"), QStringLiteral("Другое"), QString()});
        store.Append({-1, QStringLiteral("Тип товара номер 36"), QStringLiteral("Ещё"), QString()});
        for (int i : {0, 1, 5, 36, 37, 4097, count - 1}) {
            const TRowStore::Record record = TRowStore::Record(i);
            QCOMPARE(QString::fromUtf8(snapshot.TextBytes(record, 1)), kind(i));
            QCOMPARE(QString::fromUtf8(snapshot.TextBytes(record, 2)), name(i));
            QCOMPARE(snapshot.IsNull(record, 3), i % 5 == 0);
            QCOMPARE(store.Values(record), i == 5 ? (QVariantList{5, kind(3), QStringLiteral("Другое"), QString()})
                                                  : (QVariantList{i, kind(i), name(i), i % 5 ? QVariant(QStringLiteral("ab")) : QVariant(QMetaType::fromType<QString>())}));
        }
        QCOMPARE(store.Value(TRowStore::Record(count), 1).toString(), QStringLiteral("Тип товара номер 36"));
        QCOMPARE(store.IntegerValue(TRowStore::Record(count), 0), -1);
        // The kinds took a few bytes a row instead of their 34; the names and "ab" their own.
        std::size_t names = 0;
        for (int i = 0; i < count; ++i)
            names += std::size_t(name(i).toUtf8().size()) + 1;
        QVERIFY(store.MemoryBytes() < names + std::size_t(count) * (1 + 3 + 3 + 3 + 4) + (std::size_t(2) << 20));

        store.Clear();
        store.Append({1, kind(1), name(1), QString()});
        QCOMPARE(store.Values(0), (QVariantList{1, kind(1), name(1), QString()}));
        QCOMPARE(QString::fromUtf8(snapshot.TextBytes(2, 1)), kind(2));
    }
};

QTEST_APPLESS_MAIN(TstRowStore)
#include "tst_rowstore.moc"
