#pragma once

#include "TStallProbe.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

// One run of the whole program as a user meets it, in this process: the real start-up (the
// data module opening every dataset, every window created, the main window shown by the event
// loop), then the goods list opened from the main window, the first keystrokes typed into its
// search box, a Refresh of the goods and the keystroke after it, each at a person's pace.
// Measures the time from the process's start to the main window painted, the resident memory
// there and at the end, and the longest freeze of the event loop from the main window through
// the first keystrokes (and within that, while the goods list opens), and from the Refresh
// through the keystroke after it.
class TProgramRun : public QObject
{
public:
    struct Result
    {
        double startMs = 0;
        std::size_t rssProgram = 0;
        std::size_t rssAfter = 0;
        double firstKeyStallMs = 0;
        double openListStallMs = 0;   // from the click on the main window's button until the list has shown
        double refreshStallMs = 0;
        bool found = false;         // each search made a goods row current whose name begins with the text
    };

    // startNs: the steady clock when the process was started (by its parent).
    TProgramRun(const QString &connectionString, const QStringList &sequences, qint64 startNs);

    // Runs the program until the scenario ends and returns what was measured.
    Result Run();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MainWindowShown();
    void TypeFirstKeys(int typed);
    void RefreshGoods();
    void TypeAfterRefresh();
    void Finish();
    // Calls next once the background work is done and the user has waited a little.
    void WhenSettled(std::function<void()> next);
    void Type(QChar character);
    void TypeBackspace();
    bool CurrentNameBegins(const QString &text) const;

    QString m_connectionString;
    QStringList m_sequences;
    qint64 m_startNs;
    bool m_shown = false;
    TStallProbe m_probe;
    TStallProbe m_openProbe;
    QString m_typed;
    Result m_result;
};
