#include "platform/db/drivers/TSideReader.h"

bool TSideReader::ReadAhead(const QString &, TRowStore &, std::vector<TRowStore::Record> &) const
{
    return false;
}

std::optional<TSideReader::TableReads> TSideReader::ReadTables(const std::map<QString, QString> &) const
{
    return std::nullopt;
}
