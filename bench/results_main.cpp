// magazin_bench_results OUT.json BENCH.json...: the table of figures on standard output and
// the figures as one JSON object in OUT.json.
#include "TBenchResults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <exception>

// Merges every benchmark file named after the first argument into one TBenchResults and prints the
// table before the figures are saved, so the table is still seen when the save fails. The exit
// status is 2 for wrong usage and 1 when loading or writing fails.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s OUT.json BENCH.json...\n", argv[0]);
        return 2;
    }
    const QString out = args[1];
    TBenchResults results;
    try {
        results.Load(args.mid(2));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "magazin_bench_results: %s\n", e.what());
        return 1;
    }
    std::fputs(results.Table().toUtf8().constData(), stdout);
    QDir().mkpath(QFileInfo(out).absolutePath());
    // QSaveFile collects the text in a temporary file and replaces the target only in commit(), so
    // a failed write keeps the earlier figures.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(results.Figures()).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        std::fprintf(stderr, "magazin_bench_results: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("\nwritten %s\n", qPrintable(QFileInfo(out).absoluteFilePath()));
    return 0;
}
