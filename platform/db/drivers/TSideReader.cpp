#include "platform/db/drivers/TSideReader.h"

bool TSideReader::ReadAhead(const QString &, TRowStore &, std::vector<TRowStore::Record> &) const
{
    return false;
}
