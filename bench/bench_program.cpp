// The whole program as a user meets it, each run in a process of its own (see TProgramRun),
// side by side with the plain sqlite3 C API reading the eight tables once into reserved
// storage (TRawTables), one after the other and each on a thread of its own at once, turn about:
//   program/ours  "us": the median time from the process's start to the main window painted;
//                 "raw_us": the raw read's median, "raw_parallel_us" the read at once's; the resident memory at the main window and
//                 at the end (after the first keystrokes and a Refresh of the goods); the raw
//                 data bytes of the eight tables; the longest freeze of the event loop through
//                 the first keystrokes (and while the goods list opens) and through the Refresh and the keystroke after it (the
//                 longest of every run, and the median run's)
// With --postgresql the program opens the PostgreSQL database; the raw bytes are the SQLite
// file's, which holds the same rows, and no raw read is timed.
#include "TBenchDatabase.h"
#include "TBenchPostgres.h"
#include "TBenchProgram.h"
#include "TKeystrokeScript.h"
#include "TProgramRun.h"
#include "TRawPostgres.h"
#include "TRawTables.h"
#include "TSamples.h"

#include "platform/ui/TApplication.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The connections the program reads the eight tables on at the start (one a table).
constexpr int kProgramConnections = 8;

const char *const kStartVariable = "MAGAZIN_BENCH_T0_NS";
const char *const kResultPrefix = "result ";

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// magazin_bench_program --child CONNECTION_STRING KEYSTROKES_FILE: one run of the program;
// prints one line "result {json}".
int ChildMain(int argc, char **argv)
{
    const char *start = std::getenv(kStartVariable);
    if (argc != 4 || !start)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(1, argv);
    Application->Initialize();
    Application->SetErrorSink([](const QString &text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        std::exit(1);
    });
    const TKeystrokeScript script = TKeystrokeScript::Load(QString::fromLocal8Bit(argv[3]));
    TProgramRun run(QString::fromLocal8Bit(argv[2]), script.Sequences(), std::atoll(start));
    const TProgramRun::Result result = run.Run();
    const QJsonObject json{{"start_ms", result.startMs},
                           {"rss_program", double(result.rssProgram)},
                           {"rss_after", double(result.rssAfter)},
                           {"first_key_stall_ms", result.firstKeyStallMs},
                           {"open_list_stall_ms", result.openListStallMs},
                           {"refresh_stall_ms", result.refreshStallMs},
                           {"found", result.found}};
    std::printf("%s%s\n", kResultPrefix, QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return 0;
}

QJsonObject RunChild(const TBenchProgram &program, const char *self)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments{QStringLiteral("--child"), program.ConnectionString(), program.KeystrokesPath()};
    environment.insert(QString::fromLatin1(kStartVariable), QString::number(NowNs()));
    child.setProcessEnvironment(environment);
    child.start(QString::fromLocal8Bit(self), arguments);
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(kResultPrefix))
            return QJsonDocument::fromJson(line.mid(int(std::strlen(kResultPrefix)))).object();
    }
    return {};
}

void Program(benchmark::State &state, const TBenchProgram &program, const char *self)
{
    TRawTables raw(program.DatabasePath());
    raw.ReadAll();
    const double rawBytes = double(raw.RawBytes());
    raw.Release();
    TSamples start, rawRead, rawParallelRead, rssProgram, rssAfter, firstKeyStall, openListStall, refreshStall;
    // On PostgreSQL, turn about with libpq alone reading the eight tables, connecting first as
    // a start does: on as many connections as the program reads them on, and on one; in its
    // text format and as a binary COPY.
    std::optional<TRawPostgres> libpq;
    if (program.OnPostgreSQL())
        libpq.emplace(program.Rows());
    struct TLibpqRead
    {
        int connections;
        TRawPostgres::Format format;
        const char *prefix;
        TSamples samples;
    };
    std::vector<TLibpqRead> libpqReads{{kProgramConnections, TRawPostgres::Format::Text, "libpq_many_text_", {}},
                                       {kProgramConnections, TRawPostgres::Format::BinaryCopy, "libpq_many_copy_", {}},
                                       {1, TRawPostgres::Format::Text, "libpq_one_text_", {}},
                                       {1, TRawPostgres::Format::BinaryCopy, "libpq_one_copy_", {}}};
    bool found = true;
    for (auto _ : state) {
        for (TLibpqRead &read : libpqReads) {
            if (!libpq)
                break;
            const auto rawStart = TSamples::Clock::now();
            if (libpq->Read(TRawTables::TableNames(), read.connections, read.format) == 0) {
                state.SkipWithError("the libpq read failed");
                return;
            }
            read.samples.Add(rawStart, TSamples::Clock::now());
        }
        if (!program.OnPostgreSQL()) {
            const auto rawStart = TSamples::Clock::now();
            raw.ReadAll();
            rawRead.Add(rawStart, TSamples::Clock::now());
            raw.Release();
            const auto parallelStart = TSamples::Clock::now();
            raw.ReadAllAtOnce();
            rawParallelRead.Add(parallelStart, TSamples::Clock::now());
            raw.Release();
        }
        const QJsonObject result = RunChild(program, self);
        if (result.isEmpty()) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        start.AddMicros(result.value("start_ms").toDouble() * 1000);
        state.SetIterationTime(result.value("start_ms").toDouble() / 1000);
        rssProgram.AddMicros(result.value("rss_program").toDouble());
        rssAfter.AddMicros(result.value("rss_after").toDouble());
        firstKeyStall.AddMicros(result.value("first_key_stall_ms").toDouble());
        openListStall.AddMicros(result.value("open_list_stall_ms").toDouble());
        refreshStall.AddMicros(result.value("refresh_stall_ms").toDouble());
        found = found && result.value("found").toBool();
    }
    start.Report(state);
    for (const TLibpqRead &read : libpqReads) {
        if (read.samples.Count())
            read.samples.Report(state, read.prefix);
    }
    state.counters["libpq_many_connections"] = kProgramConnections;
    if (rawRead.Count())
        rawRead.Report(state, "raw_");
    if (rawParallelRead.Count())
        rawParallelRead.Report(state, "raw_parallel_");
    state.counters["raw_bytes"] = rawBytes;
    state.counters["rss_program"] = rssProgram.MedianMicros();
    state.counters["rss_after"] = rssAfter.MedianMicros();
    state.counters["first_key_stall_ms"] = firstKeyStall.MaxMicros();
    state.counters["first_key_stall_median_ms"] = firstKeyStall.MedianMicros();
    state.counters["open_list_stall_ms"] = openListStall.MaxMicros();
    state.counters["open_list_stall_median_ms"] = openListStall.MedianMicros();
    state.counters["refresh_stall_ms"] = refreshStall.MaxMicros();
    state.counters["refresh_stall_median_ms"] = refreshStall.MedianMicros();
    state.counters["start_min_us"] = start.PercentileMicros(0);
    state.counters["start_max_us"] = start.MaxMicros();
    state.counters["found"] = found ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return ChildMain(argc, argv);
    TBenchProgram program(argc, argv);
    benchmark::RegisterBenchmark(program.Name("program", "ours").c_str(),
                                 [&](benchmark::State &state) { Program(state, program, argv[0]); })
        ->Iterations(program.OnPostgreSQL() ? 3 : 5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return program.Run();
}
