#pragma once

#include "platform/db/drivers/TSideReader.h"

// Reads a SQLite database file on read-only connections of its own: a whole table in pieces
// at once where that gives the rows of one read (TSqliteTableRead), else in one read.
class TSqliteSideReader : public TSideReader
{
public:
    explicit TSqliteSideReader(const QString &path) : m_path(path) {}

    void Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns, QStringList &names,
              TRowStore &store, std::vector<TRowStore::Record> &records) const override;
    bool ReadsAhead() const override { return true; }
    bool ReadAhead(const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records) const override;

private:
    QString m_path;
};
