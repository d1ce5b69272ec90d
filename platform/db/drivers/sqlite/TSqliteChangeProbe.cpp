#include "platform/db/drivers/sqlite/TSqliteChangeProbe.h"

#include <QSqlDatabase>

#include <sqlite3.h>

namespace {

constexpr int kBusyMs = 1000;

std::optional<qint64> DataVersion(sqlite3 *db)
{
    if (!db)
        return std::nullopt;
    const TSqliteFetch::Statement version = TSqliteFetch::Prepare(db, "PRAGMA data_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(version.get(), 0);
}

} // namespace

// Where both connections stand is noted here, so that a commit that comes before the watcher's
// first ask is not missed. The watcher's connection serves one thread at a time: this one, then
// the watcher's.
TSqliteChangeProbe::TSqliteChangeProbe(const QSqlDatabase &db)
    : m_path(db.databaseName().toUtf8()),
      m_watch(TSqliteFetch::OpenReadOnly(m_path, kBusyMs)),
      m_seen(DataVersion(m_watch.get())),
      m_programSeen(DataVersion(TSqliteFetch::Handle(db)))
{
}

bool TSqliteChangeProbe::Changed()
{
    if (!m_watch)
        m_watch = TSqliteFetch::OpenReadOnly(m_path, kBusyMs);
    const std::optional<qint64> now = DataVersion(m_watch.get());
    if (!now) {
        m_watch.reset();   // opened again at the next ask (the file may have been replaced)
        m_seen.reset();
        return false;
    }
    // A connection opened again counts anew: it cannot tell what came meanwhile, so it says so.
    const bool changed = !m_seen || *now != *m_seen;
    m_seen = now;
    return changed;
}

bool TSqliteChangeProbe::ChangedByOthers(const QSqlDatabase &db)
{
    const std::optional<qint64> now = DataVersion(TSqliteFetch::Handle(db));
    if (!now)
        return true;
    const bool changed = !m_programSeen || *now != *m_programSeen;
    m_programSeen = now;
    return changed;
}
