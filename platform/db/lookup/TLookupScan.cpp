#include "platform/db/lookup/TLookupScan.h"

#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/lookup/TLookupRule.h"

#include <QThread>

#include <algorithm>
#include <string>

// The first row by the cursor's order among those meeting a prefix or exact criterion on the
// index field, found without the order: every row's text folded only as far as it takes to tell
// whether it begins with the key, the whole text folded only where it does.
std::optional<TRowStore::Record> TLookupScan::FindFirst(const TRowStore &store, const TRecordList &records,
                                                        std::optional<TRowStore::Record> skipped, int column,
                                                        const TCriterion &criterion)
{
    struct Best
    {
        std::optional<TRowStore::Record> record;
        std::string key;
    };
    const auto better = [&](const Best &a, const Best &b) {   // a before b in the cursor's order
        if (!b.record)
            return a.record.has_value();
        if (!a.record)
            return false;
        return TLookupRule::Less(false, *a.record, false, *b.record, [&] {
            return TLookupRule::CompareTexts(a.key, store.TextBytes(*a.record, column), b.key, store.TextBytes(*b.record, column));
        });
    };
    // In parts at once: the rows are only read while this waits.
    constexpr std::size_t rowsPerPart = 100000;
    const auto most = std::size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
    const int parts = int(std::min<std::size_t>(most, records.Size() / rowsPerPart + 1));
    std::vector<Best> bests(static_cast<std::size_t>(parts));
    TBackgroundTasks::RunParts(parts, [&](int part) {
        const std::size_t first = records.Size() * std::size_t(part) / std::size_t(parts);
        const std::size_t last = records.Size() * std::size_t(part + 1) / std::size_t(parts);
        const std::string &wanted = criterion.FoldedKey();
        Best &best = bests[std::size_t(part)];
        Best candidate;
        for (std::size_t i = first; i < last; ++i) {
            const TRowStore::Record record = records.At(i);
            if (record == skipped)
                continue;
            const std::string_view text = store.TextBytes(record, column);
            if (TLookupRule::ComparePrefix(text, wanted) != 0 || (text.empty() && store.IsNull(record, column)))
                continue;
            candidate.key.clear();
            TLookupRule::AppendKey(text, candidate.key);
            if (!TLookupRule::KeyMeets(candidate.key, wanted, criterion.IsPrefixMatch()))
                continue;
            candidate.record = record;
            if (better(candidate, best))
                std::swap(best, candidate);
        }
    });
    Best first;
    for (Best &best : bests) {
        if (better(best, first))
            std::swap(first, best);
    }
    return first.record;
}
