#pragma once

class QSqlDatabase;

// How the program notices that another program changed the database, asked on a thread of its
// own a few times a second (TChangeWatcher). A driver with nothing to ask has none
// (TSqlDialect::NewChangeProbe): its rows are then read again at the interval.
class TChangeProbe
{
public:
    virtual ~TChangeProbe() = default;
    // On the watcher's thread, on a connection of the probe's own: whether the database changed
    // since the last ask, or since the probe was made.
    virtual bool Changed() = 0;
    // On the program's thread, after Changed said yes: whether a connection other than the
    // program's own db made the change (the program's own commits need no reading again).
    virtual bool ChangedByOthers(const QSqlDatabase &db) = 0;
};
