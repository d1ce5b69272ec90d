#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What one run of the built program printed, and how it ended.
struct ProgramOutput
{
    int status = -1;        // the exit status; -1 when it crashed or did not finish
    QString out;
    QString err;
};

// The program's environment for a run: this process's (the settings folders and the password
// as the test set them), without a display of any kind, so that a run that tried to open a
// window would end with Qt's error instead of the status the test waits for.
QProcessEnvironment ProgramEnvironment();

// Runs the built program with the arguments and standard input closed, to its end.
ProgramOutput RunMagazin(const QStringList &arguments, const QProcessEnvironment &environment = ProgramEnvironment());
// How a run ended and what it printed, for a failure's message.
QString Describe(const ProgramOutput &run);

// The built program on a terminal of its own (a pseudo-terminal), answering its questions.
class TerminalSession
{
public:
    explicit TerminalSession(const QStringList &arguments, const QProcessEnvironment &environment = ProgramEnvironment());
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Reads what the program shows until the text has appeared since the last answer; false
    // when the program ended (or a minute passed) first.
    bool WaitFor(const QString &text);
    // Types a line and Enter.
    void Type(const QString &line);
    // Reads to the end and returns the exit status (-1 when it crashed).
    int Finish();
    // Everything the terminal showed, the echo of what was typed included.
    QString Transcript() const { return QString::fromUtf8(m_transcript); }
    int Pid() const { return m_pid; }

private:
    bool ReadSome();

    int m_terminal = -1;
    int m_pid = -1;
    bool m_closed = false;
    QByteArray m_transcript;
    qsizetype m_seenUpTo = 0;
};
