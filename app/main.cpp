#include "app/Startup.h"
#include "app/TCommandLine.h"
#include "app/TConnectionCheck.h"
#include "app/TSetupCommand.h"
#include "data/TPasswordStore.h"
#include "platform/ui/TApplication.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

int RunWindows(int argc, char *argv[])
{
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        UseProgramIcon();
        CreateAllForms();
        Application->Run();
    } catch (...) {
        // A window that cannot be created ends the program after its error box.
        Application->HandleException();
        return 1;
    }
    return 0;
}

// An administrator's command, without a window; nothing when the command line asks for the
// windows after all.
std::optional<int> RunCommand(int &argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("magazin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MAGAZIN_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const TCommandLine commandLine(QCoreApplication::arguments());
    switch (commandLine.WhatToDo()) {
    case TCommandLine::Command::Windows:
        return std::nullopt;
    case TCommandLine::Command::Help:
        out << commandLine.HelpText();
        return 0;
    case TCommandLine::Command::Version:
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return 0;
    case TCommandLine::Command::Check:
        return TConnectionCheck::Run(out, err) ? 0 : 1;
    case TCommandLine::Command::Setup:
        return TSetupCommand(commandLine.Setup(), out, err).Run();
    case TCommandLine::Command::Mistake:
        break;
    }
    err << commandLine.Mistake();
    return TCommandLine::UsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything can start a process that would inherit the password.
    TPasswordStore::TakeFromEnvironment();
    // Without arguments the program starts as it always has; the switches are for administrators.
    if (argc > 1) {
        if (const std::optional<int> status = RunCommand(argc, argv))
            return *status;
    }
    return RunWindows(argc, argv);
}
