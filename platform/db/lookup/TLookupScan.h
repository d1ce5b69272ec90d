#pragma once

#include "platform/db/rows/TRecordList.h"
#include "platform/db/rows/TRowStore.h"

#include <optional>
#include <vector>

class TCriterion;

// A lookup order's first row meeting a prefix or exact criterion on its text column, found
// without the order, by going through every row (in parts at once): what a find gives before the
// order is built. The records are read where they are (a list shared with the dataset, or only
// counted), not copied; skipped is left out.
class TLookupScan
{
public:
    static std::optional<TRowStore::Record> FindFirst(const TRowStore &store, const TRecordList &records,
                                                      std::optional<TRowStore::Record> skipped, int column,
                                                      const TCriterion &criterion);
};
