#pragma once

#include "platform/db/rows/TTableRows.h"

#include <QSqlDatabase>
#include <QString>

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Whole tables of a PostgreSQL database read at once, each connection of its own on a thread of
// its own, all in one snapshot: the first connection exports its transaction's snapshot, the
// others take it up before they read, so that the rows of every table are those of one moment,
// as one connection reading them one after the other in a transaction would see them. The
// connections are made with every setting of the program's own (TLS and the certificate check,
// timeouts, session settings), taken from that connection as libpq holds them.
class TPostgresTableRead
{
public:
    static constexpr int MostConnections = 8;
    // Below this many rows in all (as the server estimates them), the tables are not read ahead:
    // the datasets read them on the program's connection quicker than more connections open.
    static constexpr double FewestRows = 50000;

    // A connection's settings as libpq holds them (its password among them), keyword by keyword.
    struct Settings
    {
        std::vector<std::string> keywords;
        std::vector<std::string> values;
    };
    // Those of an open QPSQL connection; nothing for another.
    static std::optional<Settings> SettingsOf(const QSqlDatabase &db);

    // A connection made with settings, or null when it failed.
    static struct pg_conn *Connect(const Settings &settings);

    using Reads = std::map<QString, std::future<std::optional<TTableRows>>>;
    // Starts reading each table with its statement (table -> "SELECT * FROM ...") on up to
    // `connections` connections made with settings; each table's rows come as
    // TPostgresFetch::BindAll holds them, or nothing when its read failed.
    static Reads Start(const Settings &settings, const std::map<QString, QString> &statements,
                       int connections = MostConnections);
};
