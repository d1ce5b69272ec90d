#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>

class QSqlDatabase;

// How the program notices that another program changed the database, asked on a thread of its
// own a few times a second (TChangeWatcher). A driver with nothing to ask has none
// (TSqlDialect::NewChangeProbe): its rows are then read again at the interval.
class TChangeProbe
{
public:
    // What another program changed: every table (the driver cannot tell which rows), or by
    // table as the server names it the keys of the rows inserted, changed or deleted (none:
    // every row of the table).
    struct Changes
    {
        bool everything = false;
        std::map<QString, std::set<std::int64_t>> keys;
    };

    virtual ~TChangeProbe() = default;
    // On the watcher's thread, before the first ask: connects to what tells of changes. Empty
    // when changes will be told; else why they cannot be (part of a line for the administrator,
    // such as what is not set up on the server), and the probe is not asked.
    virtual QString Start(const QStringList &tables)
    {
        Q_UNUSED(tables);
        return QString();
    }
    // On the watcher's thread, on a connection of the probe's own: whether the database changed
    // since the last ask, or since the probe was made.
    virtual bool Changed() = 0;
    // On the program's thread, after Changed said yes: whether a connection other than the
    // program's own db made the change (the program's own commits need no reading again).
    virtual bool ChangedByOthers(const QSqlDatabase &db) = 0;
    // On the program's thread, after ChangedByOthers said yes: what the others changed since
    // the last take; every table where the driver tells no rows (the default).
    virtual Changes TakeChanges() { return Changes{true, {}}; }
};
