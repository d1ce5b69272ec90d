/*
 * Drives the program through a chain of single-shot timers, so that the event loop runs freely
 * between the steps and the stall probes can watch it. The main window's first paint starts the
 * chain; each step does its action and schedules the next, until Finish ends the application loop
 * and Run returns the result. The sequence list must not be empty, as the steps take their keys
 * from its first entry.
 */
#include "TProgramRun.h"

#include "TBackgroundWork.h"
#include "TKeystrokeScript.h"
#include "TMemoryProbe.h"

#include "app/Main.h"
#include "app/Startup.h"
#include "data/DM.h"
#include "goods/Tovary.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TextFold.h"
#include "platform/ui/TApplication.h"

#include <QEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// How long a person takes between two actions.
constexpr int kPauseMs = 150;
// Keys 0 to 2 of the sequence are typed before the Refresh; key 3, if there is one, after it.
constexpr int kFirstKeys = 3;

// Has to read the steady clock, because the start time it is subtracted from is a reading of that
// clock.
qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TProgramRun::TProgramRun(const QString &connectionString, const QStringList &sequences, qint64 startNs)
    : m_connectionString(connectionString), m_sequences(sequences), m_startNs(startNs)
{
}

TProgramRun::Result TProgramRun::Run()
{
    TFDM::SetConnectionString(m_connectionString);
    CreateAllForms();
    // Installed once the main form exists and before the loop runs, so the first paint is not
    // missed.
    Application->MainForm()->installEventFilter(this);
    Application->Run();
    return m_result;
}

bool TProgramRun::eventFilter(QObject *, QEvent *event)
{
    // The filter sees the event before the window handles it, and m_shown lets only the first
    // paint start the scenario.
    if (event->type() == QEvent::Paint && !m_shown) {
        m_shown = true;
        // Measured once this paint is done.
        QTimer::singleShot(0, this, [this] { MainWindowShown(); });
    }
    return false;
}

void TProgramRun::MainWindowShown()
{
    // Taken before anything else here, so the later steps do not count. A difference of
    // 1,234,500,000 ns gives 1234.5 ms.
    m_result.startMs = double(NowNs() - m_startNs) / 1e6;
    m_result.rssProgram = TMemoryProbe::ResidentBytes();
    // Starts as true; a search that lands on a wrong row turns it false, and nothing sets it back.
    m_result.found = true;
    m_probe.Start();
    QTimer::singleShot(kPauseMs, this, [this] {
        // Runs inside the span of m_probe, so a freeze while the list opens falls within both
        // figures.
        m_openProbe.Start();
        QTest::mouseClick(FMain->Button1, Qt::LeftButton);
        QTimer::singleShot(kPauseMs, this, [this] {
            m_result.openListStallMs = m_openProbe.Stop();
            // Into the search box, as a user clicks: a box without the focus shows the start of
            // its text, so keys sent to it unfocused would land before what was typed.
            FTovary->activateWindow();
            QTest::mouseClick(FTovary->Edit1, Qt::LeftButton);
            TypeFirstKeys(0);
        });
    });
}

void TProgramRun::TypeFirstKeys(int typed)
{
    const QString &sequence = m_sequences.front();
    // Each call types one key and schedules the next. A sequence of five characters gets keys 0, 1
    // and 2, and the call with typed = 3 goes on to the settling.
    if (typed < kFirstKeys && typed < sequence.size()) {
        Type(sequence[typed]);
        QTimer::singleShot(kPauseMs, this, [this, typed] { TypeFirstKeys(typed + 1); });
        return;
    }
    WhenSettled([this] {
        m_result.firstKeyStallMs = m_probe.Stop();
        RefreshGoods();
    });
}

void TProgramRun::RefreshGoods()
{
    m_probe.Start();
    Guard([] { FDM->ADOTovary->BeginRefresh(); });   // as the navigator's and the grid's Refresh
    // Waits only the pause, not for idle background work, so the next key may arrive while the
    // refresh is still going on.
    QTimer::singleShot(kPauseMs, this, [this] { TypeAfterRefresh(); });
}

void TProgramRun::TypeAfterRefresh()
{
    const QString &sequence = m_sequences.front();
    // A sequence of no more letters takes its last one back: typed again, it could make a
    // beginning no name has.
    if (sequence.size() > kFirstKeys)
        Type(sequence[kFirstKeys]);
    else
        TypeBackspace();
    WhenSettled([this] {
        m_result.refreshStallMs = m_probe.Stop();
        Finish();
    });
}

void TProgramRun::Finish()
{
    m_result.rssAfter = TMemoryProbe::ResidentBytes();
    Application->Terminate();
}

void TProgramRun::WhenSettled(std::function<void()> next)
{
    // The pause comes before the first check, so next runs no sooner than 150 ms after the call,
    // and a busy check waits another 150 ms. The copy of next in the timer's closure keeps it
    // alive between checks.
    QTimer::singleShot(kPauseMs, this, [this, next] {
        if (TBackgroundWork::Idle())
            next();
        else
            WhenSettled(next);
    });
}

void TProgramRun::Type(QChar character)
{
    if (!FTovary->Edit1->hasFocus())
        std::fprintf(stderr, "TProgramRun: the search box lost the focus\n");
    QTest::sendKeyEvent(QTest::Click, FTovary->Edit1, Qt::Key_unknown, QString(character), Qt::NoModifier);
    // m_typed mirrors the box's text. The row is checked as soon as the key event returns, so the
    // search must have moved the dataset by then. Once a wrong letter is in the text no name can
    // match, and the check is skipped.
    m_typed += character;
    if (!m_typed.contains(QChar(TKeystrokeScript::WrongLetter)) && !CurrentNameBegins(m_typed))
        m_result.found = false;
}

void TProgramRun::TypeBackspace()
{
    QTest::sendKeyEvent(QTest::Click, FTovary->Edit1, Qt::Key_Backspace, QString(), Qt::NoModifier);
    m_typed.chop(1);
    if (!m_typed.contains(QChar(TKeystrokeScript::WrongLetter)) && !CurrentNameBegins(m_typed))
        m_result.found = false;
}

bool TProgramRun::CurrentNameBegins(const QString &text) const
{
    const QString name = FDM->ADOTovary->FieldByName(QStringLiteral("Наименование"))->AsString();
    return TextFold::Folded(name).startsWith(TextFold::Folded(text));
}
