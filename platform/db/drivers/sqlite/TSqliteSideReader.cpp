#include "platform/db/drivers/sqlite/TSqliteSideReader.h"

#include "platform/db/drivers/sqlite/TSqliteFetch.h"
#include "platform/db/drivers/sqlite/TSqliteTableRead.h"

void TSqliteSideReader::Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns,
                             QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    if (!wholeTable.isEmpty() && TSqliteTableRead::Read(m_path, wholeTable, resultColumns, names, store, records))
        return;
    TSqliteFetch::FetchFile(m_path, sql, resultColumns, names, store, records);
}

bool TSqliteSideReader::ReadAhead(const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    return TSqliteFetch::FetchFile(m_path, sql, store, records);
}
