#pragma once

#include <QString>

class QSqlDatabase;
class TConnectionString;

// What became of a connection's database behind the program's back, looked at before a write
// (a SQLite file deleted, replaced or made writable). A driver with nothing to notice has none
// (TSqlDialect::NewWatch).
class TDatabaseWatch
{
public:
    enum class Change { None, Gone, Replaced, NowWritable };

    virtual ~TDatabaseWatch() = default;
    // The connection was just opened.
    virtual void Opened(const QSqlDatabase &db, const TConnectionString &cs) = 0;
    // The connection was closed: nothing is watched until it is opened again.
    virtual void Forget() = 0;
    virtual Change Check() const = 0;
    // Where the database is, for the messages (a file's path).
    virtual QString Path() const = 0;
};
