/*
 * Runs the built program for tests, either to its end with its output collected, or on a
 * pseudo-terminal where a test answers its questions. In a TerminalSession, ReadSome appends what
 * the terminal shows to the transcript; WaitFor searches that transcript, Type writes an answer,
 * and Finish reads the rest and collects the exit status. A test alternates WaitFor and Type, then
 * calls Finish once.
 */
#include "support/ProgramProcess.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 60000;   // a run that hangs fails the test instead of hanging it

} // namespace

QProcessEnvironment ProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

ProgramOutput RunMagazin(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(QStringLiteral(MAGAZIN_PROGRAM), arguments);
    ProgramOutput output;
    // A killed program does not count as a normal exit, so status keeps its -1; what it printed
    // until then is still returned.
    if (!program.waitForFinished(kWaitMs)) {
        program.kill();
        program.waitForFinished();
    }
    output.out = QString::fromUtf8(program.readAllStandardOutput());
    output.err = QString::fromUtf8(program.readAllStandardError());
    if (program.exitStatus() == QProcess::NormalExit)
        output.status = program.exitCode();
    return output;
}

TerminalSession::TerminalSession(const QStringList &arguments, const QProcessEnvironment &environment)
{
    std::vector<QByteArray> texts{QByteArray(MAGAZIN_PROGRAM)};
    for (const QString &argument : arguments)
        texts.push_back(argument.toUtf8());
    std::vector<QByteArray> variables;
    for (const QString &entry : environment.toStringList())
        variables.push_back(entry.toUtf8());
    std::vector<char *> argv;
    std::vector<char *> envp;
    // The pointers lead into the byte arrays above, so they are taken once both lists are
    // complete. All this happens before the fork, leaving the child nothing to allocate.
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    m_pid = forkpty(&m_terminal, nullptr, nullptr, nullptr);
    if (m_pid == 0) {
        // Returns only on failure. _exit then ends the child without running the test program's
        // exit handlers or flushing its copied buffers.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

TerminalSession::~TerminalSession()
{
    // Finish sets m_pid to -1 once it has waited, so a number the system may have given to another
    // process is not killed.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_terminal >= 0)
        close(m_terminal);
}

bool TerminalSession::ReadSome()
{
    pollfd ready{m_terminal, POLLIN, 0};
    // A timeout also returns false but leaves m_closed unset, which is how Finish tells a silent
    // program from an ending one.
    if (m_terminal < 0 || poll(&ready, 1, kWaitMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = read(m_terminal, buffer, sizeof buffer);
    if (got <= 0) {
        m_closed = true;   // EIO: the program closed the terminal, it is ending
        return false;
    }
    m_transcript.append(buffer, got);
    return true;
}

bool TerminalSession::WaitFor(const QString &text)
{
    // Compared as bytes, since a read may end inside a UTF-8 character.
    const QByteArray wanted = text.toUtf8();
    for (;;) {
        const qsizetype at = m_transcript.indexOf(wanted, m_seenUpTo);
        if (at >= 0) {
            // The next search starts behind this match, so the same question must appear again to
            // be found again.
            m_seenUpTo = at + wanted.size();
            return true;
        }
        if (!ReadSome())
            return false;
    }
}

void TerminalSession::Type(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (write(m_terminal, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qWarning("could not type on the terminal: %s", strerror(errno));
}

int TerminalSession::Finish()
{
    while (ReadSome()) {
    }
    // The terminal closes when the program ends; a program still running waits for an answer
    // the test did not give.
    int status = 0;
    if (m_pid <= 0)
        return -1;
    // A program that is still running would make waitpid block forever. After this kill the result
    // is -1.
    if (!m_closed)
        kill(m_pid, SIGKILL);
    const bool ended = waitpid(m_pid, &status, 0) == m_pid;
    m_pid = -1;
    if (!ended || !m_closed)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString Describe(const ProgramOutput &run)
{
    // Both texts go into one arg call, so a "%3" within the program's output is not taken for a
    // placeholder.
    return QStringLiteral("status %1\n--- out:\n%2\n--- err:\n%3").arg(run.status).arg(run.out, run.err);
}
