// The row store: values read back as written across block boundaries and for oversized rows,
// and a snapshot keeps showing the records as they were when it was taken, whatever the store
// does afterwards (a reader on another thread relies on that).
#include "platform/db/TRowStore.h"

#include <QTest>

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
};

QTEST_APPLESS_MAIN(TstRowStore)
#include "tst_rowstore.moc"
