#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What one run of the program showed.
struct ProgramRunResult
{
    QStringList errors;              // the error boxes' texts, in order
    bool mainWindowShown = false;    // the main window was on the screen once the loop ran
};

// Starts the whole program the way its entry does (the main window, the data module, the six
// other windows), with its error boxes caught, runs the event loop, calls whileRunning (with the
// error texts so far, kept up to date) once the main window is up, then closes the main window,
// which ends the run and releases everything. The settings come from the environment (see
// ProgramFolders).
ProgramRunResult RunProgram(const std::function<void(const QStringList &errors)> &whileRunning = {});
