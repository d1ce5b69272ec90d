#pragma once

#include "platform/db/rows/TTableRows.h"

#include <QSqlDatabase>
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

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
        std::chrono::milliseconds connectTimeout{0};   // libpq's connect_timeout; 0: none
        std::chrono::milliseconds commandTimeout{0};   // a statement's limit; 0: none
        QByteArray pinnedDigest;                       // the certificate pinned at setup, if any
    };
    // Those of an open QPSQL connection; nothing for another.
    static std::optional<Settings> SettingsOf(const QSqlDatabase &db);

    // A connection made with settings, or null when it failed (why in failure, and whether
    // because the server did not answer within the connect timeout in unanswered). The server's
    // own certificate is held against the one pinned before anything of the login is sent.
    static struct pg_conn *Connect(const Settings &settings, QString *failure = nullptr, bool *unanswered = nullptr);
    // Ends a connection Connect made.
    static void Close(struct pg_conn *conn);
    // Reads on conn under a watchdog of its socket: when nothing comes for the command timeout
    // and a little, the socket is shut down and ENoAnswer thrown (the connection is then dead).
    static void Watched(const Settings &settings, struct pg_conn *conn, const std::function<void()> &read);

    using Reads = std::map<QString, std::future<std::optional<TTableRows>>>;
    // Starts reading each table with its statement (table -> "SELECT * FROM ...") on up to
    // `connections` connections made with settings; each table's rows come as
    // TPostgresFetch::BindAll holds them, or nothing when its read failed.
    static Reads Start(const Settings &settings, const std::map<QString, QString> &statements,
                       int connections = MostConnections);
};
