#pragma once

#include "platform/db/drivers/TChangeProbe.h"
#include "platform/db/drivers/postgres/TPostgresTableRead.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// Other programs' changes as the tables' triggers tell them (notify_row_change, installed by
// the schema scripts): the probe LISTENs on the channel row_changes on a libpq connection of its
// own, and each notice names the table, the row's key and the server process that changed it,
// so that the program's own changes are told apart and only the rows changed are read again.
class TPostgresChangeProbe : public TChangeProbe
{
public:
    // The channel the triggers notify, and the name of their trigger on each table.
    static constexpr const char *Channel = "row_changes";
    static constexpr const char *Trigger = "notify_row_change";

    explicit TPostgresChangeProbe(TPostgresTableRead::Settings settings);
    ~TPostgresChangeProbe() override;

    QString Start(const QStringList &tables) override;
    bool Changed() override;
    bool ChangedByOthers(const QSqlDatabase &db) override;
    Changes TakeChanges() override;

private:
    struct Notice
    {
        int process = 0;
        QString table;
        std::optional<std::int64_t> key;   // none: every row of the table
    };
    struct Closer
    {
        void operator()(pg_conn *conn) const;
    };

    std::unique_ptr<pg_result, void (*)(pg_result *)> Listen(const QByteArray &query, QString &failed);
    void TakeNotices();

    TPostgresTableRead::Settings m_settings;
    std::unique_ptr<pg_conn, Closer> m_conn;   // used on the watcher's thread only
    std::mutex m_mutex;                        // guards what follows
    std::vector<Notice> m_notices;
    bool m_lost = false;   // the connection was made again: what came meanwhile is not known
};
