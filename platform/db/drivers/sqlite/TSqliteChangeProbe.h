#pragma once

#include "platform/db/drivers/TChangeProbe.h"
#include "platform/db/drivers/sqlite/TSqliteFetch.h"

#include <QByteArray>

#include <optional>

// SQLite's count of the commits other connections made (PRAGMA data_version): on a read-only
// connection of the probe's own for the watcher, and on the program's connection to tell its own
// commits from another program's.
class TSqliteChangeProbe : public TChangeProbe
{
public:
    explicit TSqliteChangeProbe(const QSqlDatabase &db);

    bool Changed() override;
    bool ChangedByOthers(const QSqlDatabase &db) override;

private:
    QByteArray m_path;
    TSqliteFetch::Connection m_watch;   // after the first ask, used on the watcher's thread only
    std::optional<qint64> m_seen;
    std::optional<qint64> m_programSeen;   // the program's connection's, on the program's thread
};
