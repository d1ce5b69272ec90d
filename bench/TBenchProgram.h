#pragma once

#include "TKeystrokeScript.h"

#include <QString>

#include <memory>
#include <string>

class TApplication;

// The frame of every benchmark program: reads --data=FOLDER and --rows=N (the database made by
// magazin_bench_generate) and --postgresql (the same rows on the PostgreSQL server instead of
// the SQLite file; see TBenchPostgres), makes the application object on the offscreen platform
// (any error box of the program ends the run instead), hands the rest of the command line to
// Google Benchmark and runs what was registered.
class TBenchProgram
{
public:
    TBenchProgram(int argc, char **argv);
    ~TBenchProgram();

    int Rows() const { return m_rows; }
    bool OnPostgreSQL() const { return m_postgres; }
    // The SQLite file, which holds the rows also when the program runs on PostgreSQL.
    QString DatabasePath() const;
    // The data layer's connection string: the SQLite file's, or the PostgreSQL database's.
    QString ConnectionString() const;
    const TKeystrokeScript &Keystrokes() const { return m_keystrokes; }
    QString KeystrokesPath() const;
    // "group/variant/rows:N" ("group/variant_pg/rows:N" on PostgreSQL), the name the results
    // writer looks for.
    std::string Name(const char *group, const char *variant) const;

    int Run();

private:
    std::unique_ptr<TApplication> m_application;
    QString m_folder;
    int m_rows = 0;
    bool m_postgres = false;
    TKeystrokeScript m_keystrokes;
};
