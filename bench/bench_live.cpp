// Other tills' changes, as the program shows them by itself: another connection commits, and the
// open data module shows it without Refresh (the SQLite file's data_version looked at four times
// a second, then the tables read again in the background; on PostgreSQL the tables' triggers
// notify, and only the rows named are read again).
//   live/ours       "latency_us": from another connection's commit of one goods price until
//                   ADOTovary's current row shows it (the event loop running meanwhile), with
//                   p50 and p99; "apply_stall_us": the longest time the event loop did not run
//                   from another connection's commit of 100 goods prices until every one shows
//                   and the background work is done, with p50 and p99 of the runs
//   live/ours_pg    the same on PostgreSQL
#include "TBackgroundWork.h"
#include "TBenchProgram.h"
#include "TSamples.h"
#include "TStallProbe.h"

#include "data/DM.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TField.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kRowsAtOnce = 100;

// Runs the event loop until done() holds; false when it did not within kWaitMs.
template <class Done>
bool RunUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

int Price(TFDM &dm)
{
    return dm.ADOTovary->FieldByName(QStringLiteral("Цена"))->AsInteger();
}

void Live(benchmark::State &state, const TBenchProgram &program)
{
    TFDM::SetConnectionString(program.ConnectionString());
    TFDM dm;
    FDM = &dm;
    if (const QString notTold = dm.LiveUpdatesNotTold(kWaitMs); !notTold.isEmpty()) {
        state.SkipWithError(notTold.toStdString().c_str());
        return;
    }
    TBackgroundWork::Settle();
    TADOConnection other;   // another till
    other.SetConnectionString(program.ConnectionString());
    other.Open();
    const int middle = program.Rows() / 2;
    TSamples latency, stall;
    int price = 500000;
    for (auto _ : state) {
        // One price.
        const int key = middle + int(latency.Count()) * 97;
        dm.ADOTovary->Locate(QStringLiteral("Код"), key);
        const int shown = ++price;
        const auto committed = TSamples::Clock::now();
        other.Execute(QStringLiteral("UPDATE \"Tovary\" SET \"Цена\" = ? WHERE \"Код\" = ?"), {shown, key});
        if (!RunUntil([&] { return Price(dm) == shown; })) {
            state.SkipWithError("the price did not show");
            return;
        }
        latency.Add(committed, TSamples::Clock::now());
        TBackgroundWork::Settle();

        // A hundred prices in one commit; the current row is the last of them.
        const int first = key + 10;
        dm.ADOTovary->Locate(QStringLiteral("Код"), first + kRowsAtOnce - 1);
        const int all = ++price;
        TStallProbe probe;
        probe.Start();
        other.Execute(QStringLiteral("UPDATE \"Tovary\" SET \"Цена\" = ? WHERE \"Код\" BETWEEN ? AND ?"),
                      {all, first, first + kRowsAtOnce - 1});
        if (!RunUntil([&] { return Price(dm) == all && TBackgroundWork::Idle(); })) {
            state.SkipWithError("the prices did not show");
            return;
        }
        QCoreApplication::processEvents();
        stall.AddMicros(probe.Stop() * 1000);
        state.SetIterationTime(std::chrono::duration<double>(TSamples::Clock::now() - committed).count());
    }
    latency.Report(state, "latency_");
    stall.Report(state, "apply_stall_");
    state.counters["apply_stall_max_us"] = stall.MaxMicros();
    FDM = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    benchmark::RegisterBenchmark(program.Name("live", "ours").c_str(),
                                 [&](benchmark::State &state) { Live(state, program); })
        ->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
    return program.Run();
}
