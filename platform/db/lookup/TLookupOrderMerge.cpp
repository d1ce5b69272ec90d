#include "platform/db/lookup/TLookupOrderMerge.h"

#include <algorithm>

std::size_t TLookupOrderMerge::Merge(std::vector<TLookupEntry> &order, const std::vector<bool> &taken,
                                     const std::vector<TLookupEntry> &back, const Less &less, std::size_t current)
{
    const auto isTaken = [&](const TLookupEntry &entry) { return entry.record < taken.size() && taken[entry.record]; };
    const bool onRow = current < order.size();
    const TRowStore::Record currentRecord = onRow ? order[current].record : 0;
    const bool currentTaken = onRow && isTaken(order[current]);
    std::size_t keptBeforeCurrent = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == current)
            keptBeforeCurrent = kept;
        if (!isTaken(order[i]))
            order[kept++] = order[i];
    }
    if (!onRow)
        keptBeforeCurrent = kept;

    std::vector<std::size_t> at(back.size());   // where each goes among the entries kept
    const auto keptEnd = order.begin() + std::ptrdiff_t(kept);
    for (std::size_t j = 0; j < back.size(); ++j) {
        const auto start = order.begin() + std::ptrdiff_t(j == 0 ? 0 : at[j - 1]);
        at[j] = std::size_t(std::lower_bound(start, keptEnd, back[j], less) - order.begin());
    }
    // From the back: only what comes after the first entry put in moves.
    std::size_t now = std::size_t(-1);
    std::size_t from = kept;
    std::size_t to = kept + back.size();
    order.resize(to);
    for (std::size_t j = back.size(); j-- > 0;) {
        while (from > at[j])
            order[--to] = order[--from];
        order[--to] = back[j];
        if (currentTaken && back[j].record == currentRecord)
            now = to;
    }
    if (now == std::size_t(-1)) {
        // On a row kept, or, its row gone, on the one kept after it: the entries put in before
        // that one count.
        now = keptBeforeCurrent + std::size_t(std::upper_bound(at.begin(), at.end(), keptBeforeCurrent) - at.begin());
    }
    return std::min(now, order.size());
}
