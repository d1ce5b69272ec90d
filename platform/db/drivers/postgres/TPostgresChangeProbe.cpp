#include "platform/db/drivers/postgres/TPostgresChangeProbe.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/postgres/TPostgresFetch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>

#include <libpq-fe.h>

#include <algorithm>
#include <map>

namespace {

// More rows than this changed in one table, and they are read again whole.
constexpr std::size_t kMostKeys = 1000;

QString ServerText(const pg_conn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

void TPostgresChangeProbe::Closer::operator()(pg_conn *conn) const
{
    PQfinish(conn);
}

TPostgresChangeProbe::TPostgresChangeProbe(TPostgresTableRead::Settings settings) : m_settings(std::move(settings))
{
}

TPostgresChangeProbe::~TPostgresChangeProbe() = default;

// Connects and LISTENs, and runs the query after it in the same round trip: its rows, or null
// with the server's text.
std::unique_ptr<PGresult, void (*)(PGresult *)> TPostgresChangeProbe::Listen(const QByteArray &query, QString &failed)
{
    std::unique_ptr<PGresult, void (*)(PGresult *)> result(nullptr, PQclear);
    m_conn.reset(TPostgresTableRead::Connect(m_settings));
    if (!m_conn) {
        failed = QStringLiteral("нет соединения с сервером");
        return result;
    }
    const QByteArray listen = QByteArrayLiteral("LISTEN ") + Channel;
    try {
        TPostgresTableRead::Watched(m_settings, m_conn.get(), [&] {
            result.reset(PQexec(m_conn.get(), (query.isEmpty() ? listen : listen + "; " + query).constData()));
        });
    } catch (const EDatabaseError &error) {   // the server went silent: the socket was shut down
        failed = error.Message();
        m_conn.reset();
        result.reset();
        return result;
    }
    if (PQresultStatus(result.get()) != (query.isEmpty() ? PGRES_COMMAND_OK : PGRES_TUPLES_OK)) {
        failed = ServerText(m_conn.get());
        m_conn.reset();
        result.reset();
        return result;
    }
    PQsetnonblocking(m_conn.get(), 1);
    return result;
}

QString TPostgresChangeProbe::Start(const QStringList &tables)
{
    // Each table the program can see, and whether its trigger tells (a table that is not there
    // is for the program's own messages to tell of).
    const QByteArray sql = QByteArrayLiteral("SELECT c.relname, EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid "
                                             "AND t.tgname = '")
        + Trigger + QByteArrayLiteral("' AND t.tgenabled <> 'D') FROM pg_class c WHERE c.relkind IN ('r', 'p') "
                                      "AND pg_table_is_visible(c.oid)");
    QString failed;
    const std::unique_ptr<PGresult, void (*)(PGresult *)> found = Listen(sql, failed);
    if (!found)
        return QStringLiteral("сервер PostgreSQL о них не сообщает (%1)").arg(failed);
    std::map<QString, bool> told;   // by folded name
    for (int row = 0; row < PQntuples(found.get()); ++row)
        told[QString::fromUtf8(PQgetvalue(found.get(), row, 0)).toCaseFolded()] = *PQgetvalue(found.get(), row, 1) == 't';
    QStringList missing;
    for (const QString &table : tables) {
        const auto it = told.find(table.toCaseFolded());
        if (it != told.end() && !it->second)
            missing << table;
    }
    if (missing.isEmpty())
        return QString();
    m_conn.reset();
    return QStringLiteral("у таблиц %1 на сервере PostgreSQL нет триггера %2 (его ставит postgresql-live.sql)")
        .arg(missing.join(QStringLiteral(", ")), QString::fromLatin1(Trigger));
}

bool TPostgresChangeProbe::Changed()
{
    if (!m_conn) {
        QString failed;
        if (!Listen(QByteArray(), failed))
            return false;   // tried again at the next ask
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lost = true;
        return true;
    }
    if (!PQconsumeInput(m_conn.get())) {
        m_conn.reset();   // made again at the next ask
        return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t before = m_notices.size();
    TakeNotices();
    return m_notices.size() != before;
}

// The notices come as JSON: {"table": ..., "kind": ..., "key": ..., "pid": ...}.
void TPostgresChangeProbe::TakeNotices()
{
    while (PGnotify *notify = PQnotifies(m_conn.get())) {
        const QJsonObject payload = QJsonDocument::fromJson(QByteArray(notify->extra)).object();
        PQfreemem(notify);
        Notice notice;
        notice.process = payload.value(QLatin1String("pid")).toInt();
        notice.table = payload.value(QLatin1String("table")).toString();
        const QJsonValue key = payload.value(QLatin1String("key"));
        if (key.isDouble())
            notice.key = key.toInteger();   // exact over 2^53: Qt keeps a whole number as 64 bits
        if (!notice.table.isEmpty())
            m_notices.push_back(std::move(notice));
    }
}

bool TPostgresChangeProbe::ChangedByOthers(const QSqlDatabase &db)
{
    pg_conn *own = TPostgresFetch::Handle(db);
    const int ownProcess = own ? PQbackendPID(own) : 0;
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_notices, [ownProcess](const Notice &n) { return ownProcess != 0 && n.process == ownProcess; });
    return m_lost || !m_notices.empty();
}

TChangeProbe::Changes TPostgresChangeProbe::TakeChanges()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Changes changes;
    changes.everything = std::exchange(m_lost, false);
    std::set<QString> whole;   // emptied, or too many rows changed to read them by key
    for (const Notice &notice : m_notices) {
        std::set<std::int64_t> &keys = changes.keys[notice.table];
        if (notice.key)
            keys.insert(*notice.key);
        if (!notice.key || keys.size() > kMostKeys)
            whole.insert(notice.table);
    }
    m_notices.clear();
    for (const QString &table : whole)
        changes.keys[table].clear();
    return changes;
}
