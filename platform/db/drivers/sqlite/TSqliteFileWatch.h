#pragma once

#include "platform/db/drivers/TDatabaseWatch.h"
#include "platform/db/drivers/sqlite/TSqliteFile.h"

// The database file of a SQLite connection, watched (TSqliteFile).
class TSqliteFileWatch : public TDatabaseWatch
{
public:
    void Opened(const QSqlDatabase &db, const TConnectionString &cs) override;
    void Forget() override { m_file.Forget(); }
    Change Check() const override;
    QString Path() const override { return m_file.Path(); }

private:
    TSqliteFile m_file;
};
