#pragma once

#include <QString>

#include <optional>

// Questions on the terminal for the command-line commands: the prompt goes to standard error,
// the answer is one line of standard input.
class TTerminal
{
public:
    // Whether standard input is a terminal someone can answer on.
    static bool InputIsTerminal();

    // The answer without its line end, or nothing at the end of the input.
    static std::optional<QString> Ask(const QString &prompt);
    // The same with the terminal's echo off, so the answer is not shown; the echo comes back
    // also when the program is interrupted while it waits.
    static std::optional<QString> AskSecret(const QString &prompt);
};
