#pragma once

#include "platform/db/rows/TRowStore.h"

#include <optional>
#include <vector>

class TCriterion;

// A lookup order's first row meeting a prefix or exact criterion on its text column, found
// without the order, by going through every row (in parts at once): what a find gives before the
// order is built.
class TLookupScan
{
public:
    static std::optional<TRowStore::Record> FindFirst(const TRowStore &store, const std::vector<TRowStore::Record> &records,
                                                      int column, const TCriterion &criterion);
};
