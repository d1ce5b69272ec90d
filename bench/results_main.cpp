// magazin_bench_results [--program-run=SUFFIX:ROWS] OUT.json BENCH.json...: the table of
// figures on standard output and the figures as one JSON object in OUT.json. With
// --program-run, only the figures of a second run of the whole program (e.g. _2c:1000000).
#include "TBenchResults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    TBenchResults results;
    const QString option = QStringLiteral("--program-run=");
    if (args.size() > 1 && args[1].startsWith(option)) {
        // "_2c:1000000" splits into "_2c" and "1000000". A missing or an extra colon gives a list
        // that is not two long, so number stays false and the option is refused.
        const QStringList run = args[1].mid(option.size()).split(u':');
        bool number = false;
        const int rows = run.size() == 2 ? run[1].toInt(&number) : 0;
        if (!number || rows <= 0 || run[0].isEmpty()) {
            std::fprintf(stderr, "%s: --program-run=SUFFIX:ROWS, e.g. --program-run=_2c:1000000\n", argv[0]);
            return 2;
        }
        results.SetProgramRun(run[0], rows);
        // With the option taken out, OUT.json is args[1] and the inputs start at args[2] in both
        // forms of the call, which the count check and the lines below rely on.
        args.removeAt(1);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s [--program-run=SUFFIX:ROWS] OUT.json BENCH.json...\n", argv[0]);
        return 2;
    }
    const QString out = args[1];
    try {
        // Loaded before anything is written, so an input that throws leaves an existing OUT.json
        // as it was.
        results.Load(args.mid(2));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "magazin_bench_results: %s\n", e.what());
        return 1;
    }
    std::fputs(results.Table().toUtf8().constData(), stdout);
    QDir().mkpath(QFileInfo(out).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write keeps the earlier figures.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(results.Figures()).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        std::fprintf(stderr, "magazin_bench_results: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("\nwritten %s\n", qPrintable(QFileInfo(out).absoluteFilePath()));
    return 0;
}
