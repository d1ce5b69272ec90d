#pragma once

#include "platform/db/drivers/TSideReader.h"

// Reads a SQLite database file on read-only connections of its own: a whole table in pieces
// at once where that gives the rows of one read (TSqliteTableRead), else in one read; the
// tables read ahead together all as one commit left them.
class TSqliteSideReader : public TSideReader
{
public:
    explicit TSqliteSideReader(const QString &path) : m_path(path) {}

    void Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns, QStringList &names,
              TRowStore &store, std::vector<TRowStore::Record> &records) const override;
    // At once on connections of their own while a further connection's data_version tells
    // whether another program committed meanwhile; read again when it did (a few times, then
    // one after the other in one read transaction).
    void ReadTogether(std::vector<Order> &orders) const override;
    bool ReadsAhead() const override { return true; }
    bool ReadAhead(const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records) const override;
    // The tables read at once on connections of their own, all of one commit: when another
    // program committed while they were read, they are read again (a few times, then one after
    // the other in one read transaction).
    std::optional<TableReads> ReadTables(const std::map<QString, QString> &statements) const override;

private:
    QString m_path;
};
