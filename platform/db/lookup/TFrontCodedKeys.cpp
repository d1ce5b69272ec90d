#include "platform/db/lookup/TFrontCodedKeys.h"

#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/lookup/TLookupRule.h"

#include <algorithm>

namespace {

// Enough of a key to tell what a place holds: its shared part up to Unknown and three bytes
// more, or an anchor's bytes and whether the key goes on.
constexpr std::size_t KeyBytesRead = 260;

std::size_t SharedLength(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    return std::size_t(std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(n), b.begin()).first - a.begin());
}

bool ReadKey(const TFrontCodedKeys::KeyReader &keys, std::size_t position, std::string &out)
{
    out.clear();
    return keys(position, KeyBytesRead, out);
}

// How the key read at position compares with wanted as far as wanted goes, and the bytes they
// share.
int CompareRow(std::size_t position, std::string_view wanted, std::size_t &shared, const TFrontCodedKeys::KeyReader &keys)
{
    thread_local std::string key;
    key.clear();
    keys(position, wanted.size(), key);
    return TLookupRule::CompareKeyPrefix(key, wanted, shared);
}

} // namespace

TFrontCodedKeys::Code TFrontCodedKeys::CodeOf(const std::string &before, const std::string &key)
{
    Code code{Unknown, {0, 0, 0}};
    const std::size_t shared = SharedLength(before, key);
    if (shared >= Unknown)
        return code;
    for (std::size_t i = 0; i < 3 && shared + i < key.size(); ++i)
        code.next[i] = static_cast<std::uint8_t>(key[shared + i]);
    code.shared = std::uint8_t(shared);
    return code;
}

std::uint64_t TFrontCodedKeys::HeadOf(std::string_view text)
{
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return head;
}

void TFrontCodedKeys::Build(std::size_t size, const KeyReader &keys)
{
    Clear();
    m_codes.assign(size, Code{0, {0, 0, 0}});
    std::string scratch;
    while (m_nulls < size && !keys(m_nulls, 0, scratch))
        ++m_nulls;
    struct Part
    {
        std::vector<std::uint32_t> anchors;
        std::vector<std::string> keys;
    };
    constexpr std::size_t placesPerPart = 50000;
    const std::size_t count = size - m_nulls;
    const int parts = int(std::min<std::size_t>(8, count / placesPerPart + 1));
    std::vector<Part> found(static_cast<std::size_t>(parts));
    TBackgroundTasks::RunParts(parts, [&](int part) {
        const std::size_t first = m_nulls + count * std::size_t(part) / std::size_t(parts);
        const std::size_t last = m_nulls + count * std::size_t(part + 1) / std::size_t(parts);
        std::string before;
        std::string key;
        if (first > m_nulls)
            ReadKey(keys, first - 1, before);
        for (std::size_t p = first; p < last; ++p) {
            ReadKey(keys, p, key);
            m_codes[p] = CodeOf(before, key);
            if ((p - m_nulls) % AnchorEvery == 0) {
                found[std::size_t(part)].anchors.push_back(std::uint32_t(p));
                found[std::size_t(part)].keys.push_back(key);
            }
            std::swap(before, key);
        }
    });
    for (const Part &part : found) {
        for (std::size_t i = 0; i < part.anchors.size(); ++i) {
            m_anchors.push_back(part.anchors[i]);
            m_anchorKeys.resize(m_anchorKeys.size() + SlotBytes);
            m_anchorHeads.push_back(0);
            SetAnchorKey(m_anchors.size() - 1, part.keys[i]);
        }
    }
}

void TFrontCodedKeys::Clear()
{
    std::vector<Code>().swap(m_codes);
    std::vector<std::uint32_t>().swap(m_anchors);
    std::vector<char>().swap(m_anchorKeys);
    std::vector<std::uint64_t>().swap(m_anchorHeads);
    m_nulls = 0;
}

// --- following the order ---------------------------------------------------------------------

void TFrontCodedKeys::Inserted(std::size_t position, bool isNull, const KeyReader &keys)
{
    m_codes.insert(m_codes.begin() + std::ptrdiff_t(position), Code{0, {0, 0, 0}});
    if (isNull) {
        ++m_nulls;
        ShiftAnchors(0, 1);
        return;
    }
    if (position == m_nulls) {   // the new first key takes the first anchor
        if (m_anchors.empty()) {
            InsertAnchor(0, position, keys);
        } else {
            ShiftAnchors(1, 1);
            std::string key;
            ReadKey(keys, position, key);
            SetAnchorKey(0, key);
        }
    } else {
        ShiftAnchors(AnchorAt(position), 1);
    }
    Recode(position, keys);
    Recode(position + 1, keys);
    SplitLongBlock(position, keys);
}

void TFrontCodedKeys::Erased(std::size_t position, bool wasNull, const KeyReader &keys)
{
    m_codes.erase(m_codes.begin() + std::ptrdiff_t(position));
    if (wasNull) {
        --m_nulls;
        ShiftAnchors(0, -1);
        return;
    }
    const std::size_t anchor = AnchorAt(position);
    const bool wasAnchor = anchor < m_anchors.size() && m_anchors[anchor] == position;
    ShiftAnchors(wasAnchor ? anchor + 1 : anchor, -1);
    if (wasAnchor) {
        // The place after it takes the anchor, unless that one is the next anchor already.
        const bool nextFree = position < m_codes.size() && (anchor + 1 == m_anchors.size() || m_anchors[anchor + 1] > position);
        if (nextFree) {
            std::string key;
            ReadKey(keys, position, key);
            SetAnchorKey(anchor, key);
        } else {
            RemoveAnchor(anchor);
        }
    }
    Recode(position, keys);
}

void TFrontCodedKeys::Replaced(std::size_t position, bool wasNull, bool isNull, const KeyReader &keys)
{
    if (wasNull || isNull) {
        if (wasNull && isNull)
            return;
        // Only at the border of the NULLs: as erased, then inserted again.
        const KeyReader without = [&](std::size_t p, std::size_t count, std::string &out) {
            return keys(p < position ? p : p + 1, count, out);
        };
        Erased(position, wasNull, without);
        Inserted(position, isNull, keys);
        return;
    }
    const std::size_t anchor = AnchorAt(position);
    if (anchor < m_anchors.size() && m_anchors[anchor] == position) {
        std::string key;
        ReadKey(keys, position, key);
        SetAnchorKey(anchor, key);
    }
    Recode(position, keys);
    Recode(position + 1, keys);
}

void TFrontCodedKeys::Recode(std::size_t position, const KeyReader &keys)
{
    if (position < m_nulls || position >= m_codes.size())
        return;
    std::string before;
    std::string key;
    if (position > m_nulls)
        ReadKey(keys, position - 1, before);
    ReadKey(keys, position, key);
    m_codes[position] = CodeOf(before, key);
}

// A run of places that grew past twice AnchorEvery gets an anchor in its middle.
void TFrontCodedKeys::SplitLongBlock(std::size_t position, const KeyReader &keys)
{
    const std::size_t next = AnchorAt(position + 1);
    if (next == 0)
        return;
    const std::size_t start = m_anchors[next - 1];
    const std::size_t end = next < m_anchors.size() ? m_anchors[next] : m_codes.size();
    if (end - start > 2 * AnchorEvery)
        InsertAnchor(next, start + AnchorEvery, keys);
}

// --- anchors ---------------------------------------------------------------------------------

// The first anchor at position or after it.
std::size_t TFrontCodedKeys::AnchorAt(std::size_t position) const
{
    return std::size_t(std::lower_bound(m_anchors.begin(), m_anchors.end(), position) - m_anchors.begin());
}

void TFrontCodedKeys::SetAnchorKey(std::size_t anchor, const std::string &key)
{
    char *slot = m_anchorKeys.data() + anchor * SlotBytes;
    const std::size_t held = std::min(key.size(), AnchorBytes);
    slot[0] = char(held);
    slot[1] = key.size() > AnchorBytes ? 1 : 0;
    std::copy_n(key.data(), held, slot + 2);
    m_anchorHeads[anchor] = HeadOf(key);
}

void TFrontCodedKeys::InsertAnchor(std::size_t anchor, std::size_t position, const KeyReader &keys)
{
    m_anchors.insert(m_anchors.begin() + std::ptrdiff_t(anchor), std::uint32_t(position));
    m_anchorKeys.insert(m_anchorKeys.begin() + std::ptrdiff_t(anchor * SlotBytes), SlotBytes, '\0');
    m_anchorHeads.insert(m_anchorHeads.begin() + std::ptrdiff_t(anchor), 0);
    std::string key;
    ReadKey(keys, position, key);
    SetAnchorKey(anchor, key);
}

void TFrontCodedKeys::RemoveAnchor(std::size_t anchor)
{
    m_anchors.erase(m_anchors.begin() + std::ptrdiff_t(anchor));
    const auto slot = m_anchorKeys.begin() + std::ptrdiff_t(anchor * SlotBytes);
    m_anchorKeys.erase(slot, slot + std::ptrdiff_t(SlotBytes));
    m_anchorHeads.erase(m_anchorHeads.begin() + std::ptrdiff_t(anchor));
}

void TFrontCodedKeys::ShiftAnchors(std::size_t from, std::ptrdiff_t by)
{
    for (std::size_t i = from; i < m_anchors.size(); ++i)
        m_anchors[i] = std::uint32_t(std::ptrdiff_t(m_anchors[i]) + by);
}

int TFrontCodedKeys::CompareAnchor(std::size_t anchor, std::string_view wanted, std::size_t &shared, const KeyReader &keys) const
{
    const char *slot = m_anchorKeys.data() + anchor * SlotBytes;
    const std::string_view held(slot + 2, static_cast<unsigned char>(slot[0]));
    const int c = TLookupRule::CompareKeyPrefix(held, wanted, shared);
    if (c < 0 && shared == held.size() && slot[1] != 0)
        return CompareRow(m_anchors[anchor], wanted, shared, keys);   // held is only the key's start
    return c;
}

// --- finding ---------------------------------------------------------------------------------

// An anchor whose head, cut to wanted's length, is below or above wanted's head is so as a
// whole (a key that ends reads as zeros, below any byte of wanted there); only the anchors whose
// heads are alike with it are compared by their held bytes.
std::size_t TFrontCodedKeys::FirstAnchorNotBelow(std::string_view wanted, const KeyReader &keys) const
{
    const std::uint64_t mask = wanted.size() >= 8 ? ~std::uint64_t(0) : ~(~std::uint64_t(0) >> (8 * wanted.size()));
    const std::uint64_t head = HeadOf(wanted) & mask;
    const auto begin = m_anchorHeads.begin();
    std::size_t low = std::size_t(std::partition_point(begin, m_anchorHeads.end(), [&](std::uint64_t h) { return (h & mask) < head; }) - begin);
    std::size_t high = std::size_t(std::partition_point(begin + std::ptrdiff_t(low), m_anchorHeads.end(),
                                                        [&](std::uint64_t h) { return (h & mask) == head; })
                                   - begin);
    std::size_t shared = 0;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (CompareAnchor(middle, wanted, shared, keys) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::size_t TFrontCodedKeys::LowerBound(std::string_view wanted, const KeyReader &keys) const
{
    const std::size_t size = m_codes.size();
    if (m_nulls == size)
        return size;
    const std::size_t low = FirstAnchorNotBelow(wanted, keys);
    if (low == 0)
        return m_anchors[0];
    // The anchor before is below wanted; so is each place after it until one is not. Each place
    // is told from the one before by the bytes they share: shared is what the place before
    // shares with wanted.
    std::size_t shared = 0;
    CompareAnchor(low - 1, wanted, shared, keys);
    const std::size_t end = low < m_anchors.size() ? m_anchors[low] : size;
    for (std::size_t p = m_anchors[low - 1] + 1; p < end; ++p) {
        const Code code = m_codes[p];
        if (code.shared == Unknown) {
            if (CompareRow(p, wanted, shared, keys) >= 0)
                return p;
            continue;
        }
        if (code.shared > shared)
            continue;   // the same byte as the place before where that one is below wanted
        if (code.shared < shared)
            return p;   // above the place before where that one equals wanted
        // A zero byte is the key's end or a zero in it: below wanted either way, unless wanted
        // holds a zero there too.
        std::size_t i = 0;
        for (; i < 3 && shared + i < wanted.size(); ++i) {
            const auto byte = code.next[i];
            const auto want = static_cast<std::uint8_t>(wanted[shared + i]);
            if (byte != want || byte == 0)
                break;
        }
        if (shared + i == wanted.size())
            return p;
        if (i < 3 && code.next[i] > static_cast<std::uint8_t>(wanted[shared + i]))
            return p;
        if (i < 3 && code.next[i] < static_cast<std::uint8_t>(wanted[shared + i])) {
            shared += i;
            continue;
        }
        if (CompareRow(p, wanted, shared, keys) >= 0)   // three bytes alike, or zero and zero
            return p;
    }
    return end;
}
