#pragma once

#include "TRowSink.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One table's rows into a SQLite database: one prepared INSERT, bound column by column and
// stepped once per row.
class TSqliteRowSink : public TRowSink
{
public:
    TSqliteRowSink(sqlite3 *db, const QString &table, int columns);
    ~TSqliteRowSink() override;
    TSqliteRowSink(const TSqliteRowSink &) = delete;
    TSqliteRowSink &operator=(const TSqliteRowSink &) = delete;

    TRowSink &Add(int value) override;
    TRowSink &Add(const std::string &text) override;
    void Row() override;
    void Finish() override {}

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    int m_column = 0;
};
