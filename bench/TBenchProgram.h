#pragma once

#include "TKeystrokeScript.h"

#include <QString>

#include <memory>
#include <string>

class TApplication;

// The frame of every benchmark program: reads --data=FOLDER and --rows=N (the database made by
// magazin_bench_generate), makes the application object on the offscreen platform (any error
// box of the program ends the run instead), hands the rest of the command line to Google
// Benchmark and runs what was registered.
class TBenchProgram
{
public:
    TBenchProgram(int argc, char **argv);
    ~TBenchProgram();

    int Rows() const { return m_rows; }
    QString DatabasePath() const;
    QString ConnectionString() const;
    const TKeystrokeScript &Keystrokes() const { return m_keystrokes; }
    // "group/variant/rows:N", the name the results writer looks for.
    std::string Name(const char *group, const char *variant) const;

    int Run();

private:
    std::unique_ptr<TApplication> m_application;
    QString m_folder;
    int m_rows = 0;
    TKeystrokeScript m_keystrokes;
};
