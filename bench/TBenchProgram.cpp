/*
 * Parses the command line, checks that the data is there and starts the application before a
 * benchmark runs. The constructor does this in a fixed order: it takes out its own options, gives
 * the rest to Google Benchmark, then makes the application object and loads the keystrokes. Wrong
 * usage or missing data exits with status 2, an error box with status 1.
 */
#include "TBenchProgram.h"

#include "TBenchDatabase.h"
#include "TBenchPostgres.h"

#include "platform/ui/TApplication.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Usage(const char *program)
{
    std::fprintf(stderr, "usage: %s --data=FOLDER --rows=N [--postgresql] [benchmark options]\n", program);
    std::exit(2);
}

} // namespace

TBenchProgram::TBenchProgram(int argc, char **argv)
{
    // Google Benchmark expects the program name as the first argument.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            m_folder = QString::fromLocal8Bit(argv[i] + 7);
        else if (std::strncmp(argv[i], "--rows=", 7) == 0)
            m_rows = std::atoi(argv[i] + 7);
        else if (std::strcmp(argv[i], "--postgresql") == 0)
            m_postgres = true;
        else
            rest.push_back(argv[i]);
    }
    // atoi gives 0 for text that is no number, so such a --rows ends here too.
    if (m_folder.isEmpty() || m_rows <= 0)
        Usage(argv[0]);
    if (!QFileInfo::exists(DatabasePath())) {
        std::fprintf(stderr, "%s: no database %s (run magazin_bench_generate)\n", argv[0], qPrintable(DatabasePath()));
        std::exit(2);
    }
    if (m_postgres && !TBenchPostgres::Available()) {
        std::fprintf(stderr, "%s: no PostgreSQL server (MAGAZIN_TEST_PG_* are not set)\n", argv[0]);
        std::exit(2);
    }
    int restCount = int(rest.size());
    // Initialize removes the options it knows and lowers restCount; what remains is unknown to
    // both parsers.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        std::exit(2);

    // Qt picks the platform plugin while its application object is constructed, so this must be
    // set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    m_application = std::make_unique<TApplication>(argc, argv);
    Application->Initialize();
    Application->SetErrorSink([](const QString &text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        std::exit(1);
    });
    m_keystrokes = TKeystrokeScript::Load(KeystrokesPath());
}

// Defined here because unique_ptr needs the complete TApplication, which the header only declares.
TBenchProgram::~TBenchProgram() = default;

QString TBenchProgram::DatabasePath() const
{
    return TBenchDatabase::DatabasePath(m_folder, m_rows);
}

QString TBenchProgram::KeystrokesPath() const
{
    return TBenchDatabase::KeystrokesPath(m_folder, m_rows);
}

QString TBenchProgram::ConnectionString() const
{
    return m_postgres ? TBenchPostgres::ConnectionString(m_rows) : TBenchDatabase::ConnectionString(DatabasePath());
}

std::string TBenchProgram::Name(const char *group, const char *variant) const
{
    // For example "search/ours_pg/rows:1000000", the form of key that TBenchResults::Counter
    // builds.
    return std::string(group) + '/' + variant + (m_postgres ? "_pg" : "") + "/rows:" + std::to_string(m_rows);
}

int TBenchProgram::Run()
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
