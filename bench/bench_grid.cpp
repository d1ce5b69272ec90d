// The goods grid over the benchmark database (offscreen):
//   grid/page   a jump of ADOTovary to a row near the middle (the grid follows it), then the
//               event loop's paint of the grid's new page: titles, marker column and cells
// Reports the median of single jumps with their paint as the counter "us"; paints_per_jump
// tells that every jump was painted.
#include "TBenchProgram.h"
#include "TPaintCounter.h"
#include "TSamples.h"

#include "data/DM.h"
#include "platform/ui/TDBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct World
{
    std::unique_ptr<TFDM> dataModule;
    std::unique_ptr<TDBGrid> grid;
};

void GridPage(benchmark::State &state, World &world)
{
    TDataSet &goods = *world.dataModule->ADOTovary;
    TDBGrid &grid = *world.grid;
    const int middle = goods.RecordCount() / 2;
    for (int i = 0; i < 5; ++i) {   // fonts and glyphs are cached by the first paints
        goods.SetRecNo(middle + i * 1000);
        QCoreApplication::processEvents();
    }
    TSamples samples;
    TPaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    int jump = 0;
    for (auto _ : state) {
        // Each jump lands on another page: rows about a page apart, around the middle. The
        // event loop then paints the page, as it would on the screen.
        const int target = middle + (jump++ % 64 - 32) * 41;
        const auto start = TSamples::Clock::now();
        goods.SetRecNo(target);
        QCoreApplication::processEvents();
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    grid.viewport()->removeEventFilter(&counter);
    samples.Report(state);
    state.counters["paints_per_jump"] = double(counter.paints) / double(state.iterations());
    state.counters["rows"] = goods.RecordCount();
    state.counters["page_rows"] = grid.rowAt(grid.viewport()->height() - 1) - grid.rowAt(0) + 1;
}

std::unique_ptr<World> OpenWorld(const TBenchProgram &program)
{
    auto world = std::make_unique<World>();
    QElapsedTimer timer;
    timer.start();
    TFDM::SetConnectionString(program.ConnectionString());
    world->dataModule = std::make_unique<TFDM>();
    const double opened = double(timer.elapsed()) / 1000.0;
    world->grid = std::make_unique<TDBGrid>();
    world->grid->resize(800, 600);
    world->grid->SetDataSource(world->dataModule->DSTovary);
    world->grid->show();
    if (!QTest::qWaitForWindowExposed(world->grid.get()))
        std::fprintf(stderr, "the grid was not shown\n");
    std::fprintf(stderr, "data module opened on %d goods in %.2f s; grid shown after %.2f s\n", program.Rows(), opened,
                 double(timer.elapsed()) / 1000.0);
    return world;
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    const std::unique_ptr<World> world = OpenWorld(program);
    benchmark::RegisterBenchmark(program.Name("grid", "page").c_str(),
                                 [&](benchmark::State &state) { GridPage(state, *world); })
        ->Iterations(300)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const int rc = program.Run();
    world->grid.reset();
    return rc;
}
