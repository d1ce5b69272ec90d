/*
 * Asks questions on the terminal and reads each answer as one line of standard input. For a
 * secret, an EchoOff object surrounds the read: it saves the terminal state, installs signal
 * handlers, turns the echo off and undoes this when destroyed. The saved state and the flag are
 * globals shared with the handler, so only one EchoOff may live at a time.
 */
#include "TTerminal.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

// Global because a signal handler receives nothing but the signal's number.
termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

void RestoreEchoAndDie(int signalNumber)
{
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    // With the default action back, raising the signal again ends the program as that signal
    // normally would.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Turns the terminal's echo off while it lives (the line end is still echoed).
class EchoOff
{
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        // Handlers go in before the echo goes off; otherwise a signal in between could leave the
        // terminal silent.
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            m_previous[i] = std::signal(Signals[i], RestoreEchoAndDie);
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        g_echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        m_active = true;
    }
    ~EchoOff()
    {
        if (!m_active)
            return;
        if (g_echoOff)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            std::signal(Signals[i], m_previous[i]);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    void (*m_previous[std::size(Signals)])(int) = {};
    bool m_active = false;
};

std::optional<QString> ReadLine(const QString &prompt)
{
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

} // namespace

bool TTerminal::InputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> TTerminal::Ask(const QString &prompt)
{
    return ReadLine(prompt);
}

std::optional<QString> TTerminal::AskSecret(const QString &prompt)
{
    // Lives until the return, so the echo comes back after the line is read.
    const EchoOff echoOff;
    return ReadLine(prompt);
}
