// Replays the fuzz target's committed inputs (the seed corpus and every input that once crashed
// it) as ordinary test cases in the main build; a broken check aborts the test.
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

class TestFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void replays_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *folder : {"corpus", "crashes"}) {
            const QDir dir(QStringLiteral(FUZZ_CASES_DIR "/") + QLatin1String(folder));
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
                QTest::newRow(qPrintable(QLatin1String(folder) + u'/' + file)) << dir.filePath(file);
        }
    }

    void replays()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())), 0);
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzz_replay.moc"
