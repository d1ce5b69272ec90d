#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The folded keys of a lookup order, kept small enough to stay in the cache, so that a prefix
// find reads no row in most cases: each place holds the number of bytes its key shares with the
// key before it and the next three bytes of its own ("front coding"), and about every
// AnchorEvery places one key is held whole up to AnchorBytes (an anchor). A find goes by binary
// search through the anchors, then through the places after one, each told from the one before;
// only where that does not tell (a key alike with the text beyond what is held, a shared part of
// 255 bytes or more) is the row read. NULL keys come first in the order and hold nothing.
// The places follow the order's changes one at a time, reading only the keys around a change.
class TFrontCodedKeys
{
public:
    // Appends at least count bytes of the folded key at a place of the order (all of it when it
    // is shorter) to out; false for NULL.
    using KeyReader = std::function<bool(std::size_t position, std::size_t count, std::string &out)>;

    static constexpr std::size_t AnchorEvery = 32;
    static constexpr std::size_t AnchorBytes = 46;

    // For the order's size places, NULLs first; read in parts at once.
    void Build(std::size_t size, const KeyReader &keys);
    void Clear();
    std::size_t Size() const { return m_codes.size(); }

    // A place was inserted at position (the order holds it already), or erased (the order no
    // longer holds it).
    void Inserted(std::size_t position, bool isNull, const KeyReader &keys);
    void Erased(std::size_t position, bool wasNull, const KeyReader &keys);
    // The place at position now sorts by another key (or NULL) where it stands.
    void Replaced(std::size_t position, bool wasNull, bool isNull, const KeyReader &keys);

    // The first place whose key is not NULL and, as far as wanted goes, not below wanted (the
    // first that begins with wanted, where any does); Size() when there is none.
    std::size_t LowerBound(std::string_view wanted, const KeyReader &keys) const;

private:
    struct Code
    {
        std::uint8_t shared;    // bytes shared with the key before; Unknown: read the row
        std::uint8_t next[3];   // the key's bytes from there, 0 after its end
    };
    static constexpr std::uint8_t Unknown = 255;
    // An anchor: its key's length held (at most AnchorBytes), whether the key goes on, its bytes.
    static constexpr std::size_t SlotBytes = AnchorBytes + 2;

    static Code CodeOf(const std::string &before, const std::string &key);
    // The first eight bytes of text as a number, 0 after its end.
    static std::uint64_t HeadOf(std::string_view text);
    // The first anchor that is not below wanted, by their heads first.
    std::size_t FirstAnchorNotBelow(std::string_view wanted, const KeyReader &keys) const;
    std::size_t AnchorAt(std::size_t position) const;
    void SetAnchorKey(std::size_t anchor, const std::string &key);
    void InsertAnchor(std::size_t anchor, std::size_t position, const KeyReader &keys);
    void RemoveAnchor(std::size_t anchor);
    void ShiftAnchors(std::size_t from, std::ptrdiff_t by);
    void Recode(std::size_t position, const KeyReader &keys);
    void SplitLongBlock(std::size_t position, const KeyReader &keys);
    // How the anchor's key compares with wanted as far as wanted goes, and the bytes they share.
    int CompareAnchor(std::size_t anchor, std::string_view wanted, std::size_t &shared, const KeyReader &keys) const;

    std::vector<Code> m_codes;                // by place
    std::size_t m_nulls = 0;                  // places 0 .. m_nulls - 1 are NULL
    std::vector<std::uint32_t> m_anchors;     // places, ascending; the first is m_nulls
    std::vector<char> m_anchorKeys;           // SlotBytes for each anchor
    std::vector<std::uint64_t> m_anchorHeads; // each anchor's first eight bytes, 0 after its end
};
