// magazin_bench_generate FOLDER N...: writes the benchmark database and keystroke script for
// each N into FOLDER.
// magazin_bench_generate --postgresql N...: loads the same rows for each N into a database of
// their own on the PostgreSQL server named by MAGAZIN_TEST_PG_* (see TBenchPostgres).
#include "TBenchDatabase.h"
#include "TBenchPostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s FOLDER N...\n       %s --postgresql N...\n", argv[0], argv[0]);
        return 2;
    }
    const bool postgres = args[1] == QLatin1String("--postgresql");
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
            if (postgres)
                TBenchPostgres::Load(goods);
            else
                TBenchDatabase::Generate(args[1], goods);
            const QString made = postgres ? QStringLiteral("PostgreSQL database ") + TBenchPostgres::DatabaseName(goods)
                                          : TBenchDatabase::DatabasePath(args[1], goods);
            std::printf("generated %s in %.1f s\n", qPrintable(made), double(timer.elapsed()) / 1000.0);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "magazin_bench_generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
