#pragma once

#include "platform/db/drivers/TClonedConnectionReader.h"
#include "platform/db/drivers/postgres/TPostgresTableRead.h"

#include <string>

struct pg_conn;

// Reads beside a QPSQL connection on libpq connections of their own made with its settings:
// a refresh's rows as TPostgresFetch reads them (through a copy of the Qt connection where a
// column's type is not known there), and the whole tables of the start at once in one
// snapshot (TPostgresTableRead), when they are enough rows for that to pay.
class TPostgresSideReader : public TClonedConnectionReader
{
public:
    TPostgresSideReader(const QString &connectionName, std::shared_ptr<const TSqlDialect> dialect,
                        TPostgresTableRead::Settings settings);

    void Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns, QStringList &names,
              TRowStore &store, std::vector<TRowStore::Record> &records) const override;
    // In one snapshot: a first connection exports its transaction's snapshot and reads the first
    // order in it; each other order takes it up on a connection of its own before it reads.
    void ReadTogether(std::vector<Order> &orders) const override;
    bool ReadsAhead() const override { return true; }
    double FewestRowsToReadAhead() const override { return TPostgresTableRead::FewestRows; }
    std::optional<TableReads> ReadTables(const std::map<QString, QString> &statements) const override;

private:
    // Reads on conn (a connection of its own when null) in the snapshot (none: as it comes),
    // beginning its transaction first unless conn has begun it; a copy of the Qt connection reads
    // what libpq here cannot.
    void ReadIn(pg_conn *conn, const std::string &snapshot, bool begun, const QString &sql, const QList<int> &resultColumns,
                QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const;

    TPostgresTableRead::Settings m_settings;
};
