// The goods list window as a user meets it (offscreen): the whole program created as at start
// (every window, the hidden editors' boxes bound to the goods), the real TFTovary shown, and the
// keystroke script typed into its search box, one key event at a time:
//   window/key_to_paint  from the key event to the window painted (the search, both details
//                        following, every bound control told, the grids' new rows painted);
//                        median, p50 and p99 of single keystrokes
//   "qt_us"              the same key, turn about, into a plain Qt window on the same goods
//                        (TPlainGoodsWindow): its line edit, a binary search over the names
//                        sorted beforehand, the table view's new row painted
// paints_per_key tells how often the goods grid was painted.
#include "TBackgroundWork.h"
#include "TBenchProgram.h"
#include "TPaintCounter.h"
#include "TPlainGoodsWindow.h"
#include "TSamples.h"

#include "app/Startup.h"
#include "data/DM.h"
#include "goods/Tovary.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// One key into a box and the event loop until it has run dry (the search, the paint); the time.
TSamples::Clock::duration KeyAndPaint(QLineEdit *box, QChar key)
{
    const auto start = TSamples::Clock::now();
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(key), Qt::NoModifier);
    QCoreApplication::processEvents();
    return TSamples::Clock::now() - start;
}

void KeyToPaint(benchmark::State &state, const TBenchProgram &program, TPlainGoodsWindow &plain)
{
    const QStringList sequences = program.Keystrokes().Sequences();
    QLineEdit *box = FTovary->Edit1;
    TPaintCounter counter;
    FTovary->DBGrid1->viewport()->installEventFilter(&counter);
    TSamples samples;
    samples.Reserve(std::size_t(state.max_iterations));
    TSamples qtSamples;
    qtSamples.Reserve(std::size_t(state.max_iterations));
    qsizetype sequence = 0;
    qsizetype position = 0;
    // Typed into the box with the focus, as a user types: a box without it puts its cursor back
    // at the start after each search.
    FTovary->activateWindow();
    QTest::mouseClick(box, Qt::LeftButton);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (position == 0) {   // a new sequence starts in an empty box, not timed
            box->clear();
            plain.Box()->clear();
            QCoreApplication::processEvents();
        }
        const QString &text = sequences[sequence];
        const TSamples::Clock::duration ours = KeyAndPaint(box, text[position]);
        samples.AddMicros(std::chrono::duration<double, std::micro>(ours).count());
        state.SetIterationTime(std::chrono::duration<double>(ours).count());
        qtSamples.AddMicros(std::chrono::duration<double, std::micro>(KeyAndPaint(plain.Box(), text[position])).count());
        if (++position == text.size()) {
            position = 0;
            sequence = (sequence + 1) % sequences.size();
        }
    }
    FTovary->DBGrid1->viewport()->removeEventFilter(&counter);
    samples.Report(state);
    qtSamples.Report(state, "qt_");
    state.counters["paints_per_key"] = double(counter.paints) / double(state.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    TFDM::SetConnectionString(program.ConnectionString());
    CreateAllForms();
    FTovary->Show();
    if (!QTest::qWaitForWindowExposed(FTovary))
        std::fprintf(stderr, "the goods list was not shown\n");
    TPlainGoodsWindow plain(program.DatabasePath(), FTovary->size());
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain))
        std::fprintf(stderr, "the plain Qt window was not shown\n");
    // The lookup index is made by the first search; the keystrokes are timed after it.
    FDM->SearchTovary(program.Keystrokes().Keystrokes().front());
    TBackgroundWork::Settle();
    qsizetype keystrokes = 0;
    for (const QString &sequence : program.Keystrokes().Sequences())
        keystrokes += sequence.size();
    benchmark::RegisterBenchmark(program.Name("window", "key_to_paint").c_str(),
                                 [&](benchmark::State &state) { KeyToPaint(state, program, plain); })
        ->Iterations(3 * keystrokes)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return program.Run();
}
