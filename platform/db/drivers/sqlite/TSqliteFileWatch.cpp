/*
 * Passes the connection's data source to a TSqliteFile and translates that class's findings into
 * the general TDatabaseWatch changes.
 */
#include "platform/db/drivers/sqlite/TSqliteFileWatch.h"

#include "platform/db/drivers/TConnectionString.h"

void TSqliteFileWatch::Opened(const QSqlDatabase &db, const TConnectionString &cs)
{
    m_file.Opened(db, cs.DataSource());
}

TDatabaseWatch::Change TSqliteFileWatch::Check() const
{
    switch (m_file.Check()) {
    case TSqliteFile::Change::None:
        return Change::None;
    case TSqliteFile::Change::Gone:
        return Change::Gone;
    case TSqliteFile::Change::Replaced:
        return Change::Replaced;
    case TSqliteFile::Change::NowWritable:
        return Change::NowWritable;
    }
    // Reached only by a value outside the four cases, which counts as no change.
    return Change::None;
}
