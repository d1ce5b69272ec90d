#pragma once

#include "platform/db/lookup/TLookupIndex.h"

#include <cstddef>
#include <functional>
#include <vector>

// Many changes to a lookup order in one pass: the entries of the records taken out of it, then
// the entries put back (sorted by the order's comparison) merged in place where they sort, so
// that a change costs a binary search instead of a search through the order and a move of
// everything after it. The place of a cursor on the order follows its row, as one change at a
// time would move it.
class TLookupOrderMerge
{
public:
    using Less = std::function<bool(const TLookupEntry &, const TLookupEntry &)>;

    // taken: by record, whether its entry comes out; back: the entries to put in, sorted by less.
    // current: a place in order (its size: after the last row). Returns where that place is now:
    // on the same row; or, its row taken out and not put back, on the first row kept after it.
    static std::size_t Merge(std::vector<TLookupEntry> &order, const std::vector<bool> &taken,
                             const std::vector<TLookupEntry> &back, const Less &less, std::size_t current);
};
