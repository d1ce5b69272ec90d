// magazin_bench_generate FOLDER N...: writes the benchmark database and keystroke script for
// each N into FOLDER.
#include "TBenchDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s FOLDER N...\n", argv[0]);
        return 2;
    }
    try {
        for (qsizetype i = 2; i < args.size(); ++i) {
            bool ok = false;
            const int goods = args[i].toInt(&ok);
            if (!ok || goods < 0) {
                std::fprintf(stderr, "not a row count: %s\n", qPrintable(args[i]));
                return 2;
            }
            QElapsedTimer timer;
            timer.start();
            TBenchDatabase::Generate(args[1], goods);
            std::printf("generated %s in %.1f s\n", qPrintable(TBenchDatabase::DatabasePath(args[1], goods)),
                        double(timer.elapsed()) / 1000.0);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "magazin_bench_generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
