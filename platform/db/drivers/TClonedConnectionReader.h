#pragma once

#include "platform/db/drivers/TSideReader.h"

#include <chrono>
#include <memory>

class TSqlDialect;

// A side reader that copies the Qt connection (QSqlDatabase::cloneDatabase) on the thread that
// reads, and reads through the driver as the program's connection would.
class TClonedConnectionReader : public TSideReader
{
public:
    // dialect: the driver's own, kept for as long as the reader is; a wait on the copy that gets
    // nothing for commandTimeout and a little is cut (none: never).
    TClonedConnectionReader(const QString &connectionName, std::shared_ptr<const TSqlDialect> dialect,
                            std::chrono::milliseconds commandTimeout = {});

    void Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns, QStringList &names,
              TRowStore &store, std::vector<TRowStore::Record> &records) const override;

protected:
    // The same with the statements `first` run on the copy before the read (a transaction begun
    // in a snapshot another connection exported).
    void ReadOnCopy(const QStringList &first, const QString &sql, const QList<int> &resultColumns, QStringList &names,
                    TRowStore &store, std::vector<TRowStore::Record> &records) const;

private:
    QString m_connectionName;
    std::shared_ptr<const TSqlDialect> m_dialect;
    std::chrono::milliseconds m_commandTimeout;
};
