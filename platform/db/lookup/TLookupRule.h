#pragma once

#include "platform/db/lookup/TextFold.h"
#include "platform/db/rows/TRowStore.h"

#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where a row stands in a lookup order and whether its text meets a find, defined once for
// every path that sorts or finds: the sort of the order, the order kept in step with the
// dataset, the find that goes through every row before the order is built, the binary search
// through the order and through its folded keys, and a criterion tried on one row.
//
// The order: NULL first; then a text by its folded form (see TextFold), then by the text itself
// (byte order of UTF-8 is code point order), an integer by its value; then by record, so that
// no two rows tie. A prefix find meets a text whose folded form begins with the folded prefix
// (every text for an empty prefix); an exact find one whose folded form is the folded value.
// NULL meets nothing.
//
// Inline: these run for each row a sort or a keystroke's search touches.
class TLookupRule
{
public:
    // --- the order ---------------------------------------------------------------------------

    // The whole order of two rows; values(), called only when neither is NULL, is how their
    // values compare (CompareTexts or CompareIntegers).
    template <class ValueComparison>
    static bool Less(bool aNull, TRowStore::Record a, bool bNull, TRowStore::Record b, ValueComparison &&values)
    {
        if (aNull != bNull)
            return aNull;
        if (!aNull) {
            if (const int c = values())
                return c < 0;
        }
        return a < b;
    }

    // Two texts whose folded forms are at hand.
    static int CompareTexts(std::string_view aFolded, std::string_view aText, std::string_view bFolded,
                            std::string_view bText)
    {
        if (const int c = aFolded.compare(bFolded))
            return c;
        return aText.compare(bText);
    }

    // Two texts, folded into the scratch strings given.
    static int CompareTexts(std::string_view aText, std::string_view bText, std::string &aScratch, std::string &bScratch)
    {
        aScratch.clear();
        bScratch.clear();
        AppendKey(aText, aScratch);
        AppendKey(bText, bScratch);
        return CompareTexts(aScratch, aText, bScratch, bText);
    }

    static int CompareIntegers(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

    // The bytes of an integer that sort as its value (big-endian, the sign bit flipped): what a
    // sort by key bytes uses for an integer column.
    static void AppendIntegerKey(std::int64_t value, std::string &out)
    {
        const std::uint64_t bits = std::uint64_t(value) ^ (std::uint64_t(1) << 63);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(char((bits >> shift) & 0xFF));
    }

    // --- the keys ----------------------------------------------------------------------------

    // The folded form of a find's text, as UTF-8: what the rows' texts are matched against.
    static std::string Key(QStringView text);
    // A row's text (UTF-8) folded, appended to out: its key, by whose bytes the order goes.
    static void AppendKey(std::string_view text, std::string &out) { TextFold::AppendFolded(text, out); }
    // At least the first count bytes of that key (all of it when shorter), folding no further.
    static void AppendKeyPrefix(std::string_view text, std::size_t count, std::string &out)
    {
        TextFold::AppendFoldedPrefix(text, count, out);
    }

    // --- the match ---------------------------------------------------------------------------

    // How the folded form of a text (UTF-8) compares with a folded prefix as far as the prefix
    // goes: 0 when it begins with it, negative when it sorts before, positive after. Folds only
    // as much of the text as it takes to tell: the step of a binary search for a prefix.
    static int ComparePrefix(std::string_view text, std::string_view folded)
    {
        return TextFold::CompareFoldedPrefix(text, folded);
    }

    // The same for a folded key (or the start of one that ends there), and the bytes the two
    // share.
    static int CompareKeyPrefix(std::string_view key, std::string_view folded, std::size_t &shared)
    {
        const std::size_t n = std::min(key.size(), folded.size());
        shared = std::size_t(std::mismatch(key.begin(), key.begin() + std::ptrdiff_t(n), folded.begin()).first - key.begin());
        if (shared == folded.size())
            return 0;
        if (shared == key.size())
            return -1;
        return static_cast<unsigned char>(key[shared]) < static_cast<unsigned char>(folded[shared]) ? -1 : 1;
    }

    // Whether a non-NULL text meets a prefix find (prefix) or an exact one.
    static bool Meets(std::string_view text, std::string_view folded, bool prefix)
    {
        if (prefix)
            return ComparePrefix(text, folded) == 0;
        thread_local std::string whole;
        whole.clear();
        AppendKey(text, whole);
        return whole == folded;
    }

    // The same for a text whose folded form is at hand.
    static bool KeyMeets(std::string_view key, std::string_view folded, bool prefix)
    {
        return prefix ? key.starts_with(folded) : key == folded;
    }
};
