/*
 * Case-folds text into UTF-8 bytes, by plain arithmetic for ASCII and basic Cyrillic and through
 * ICU for a text holding anything else. The choice is made per text: a fast pass that meets
 * another character drops what it appended, and the whole text is folded again from its start.
 * Both routes must give the same bytes for the characters they share, because keys from either are
 * compared with each other. The UTF-16 overload falls back to the UTF-8 one, and that to the
 * QString fold, where the chain ends.
 */
#include "platform/db/lookup/TextFold.h"

#include <QByteArray>

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

namespace {

// ASCII and U+0400..U+045F (Russian and the other basic Cyrillic letters) fold byte by byte:
// the folded bytes of the character at utf8[i] into out and their count, advancing i past it;
// 0 for any other character.
int FoldFastCharacter(std::string_view utf8, std::size_t &i, unsigned char out[2])
{
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
        out[0] = b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
        ++i;
        return 1;
    }
    // A lead byte that ends the text is left to the slow route, so the read of the next byte stays
    // in bounds.
    if ((b != 0xD0 && b != 0xD1) || i + 1 >= utf8.size())
        return 0;
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    char32_t c = ((b & 0x1Fu) << 6) | (next & 0x3Fu);
    // D0 and D1 reach U+0400..U+047F, so only the upper end needs a test.
    if ((next & 0xC0) != 0x80 || c > 0x45F)
        return 0;
    if (c < 0x410)
        c += 0x50;          // Ѐ..Џ -> ѐ..џ
    else if (c < 0x430)
        c += 0x20;          // А..Я -> а..я
    // The lead byte can change: U+0420 (D0 A0) becomes U+0440, written D1 80.
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    i += 2;
    return 2;
}

// False, with out unchanged, when the text holds any other character.
bool AppendFoldedFast(std::string_view utf8, std::string &out)
{
    const std::size_t start = out.size();
    // Fast folding keeps each character's byte count, so this reserve covers the whole text.
    out.reserve(start + utf8.size());
    unsigned char bytes[2];
    for (std::size_t i = 0; i < utf8.size();) {
        const int count = FoldFastCharacter(utf8, i, bytes);
        if (count == 0) {
            out.resize(start);
            return false;
        }
        out.append(reinterpret_cast<const char *>(bytes), std::size_t(count));
    }
    return true;
}

} // namespace

namespace TextFold {

void AppendFoldedPrefix(std::string_view utf8, std::size_t count, std::string &out)
{
    const std::size_t start = out.size();
    unsigned char bytes[2];
    // The result may pass count by one byte, as a two-byte character is appended whole.
    for (std::size_t i = 0; i < utf8.size() && out.size() - start < count;) {
        const int folded = FoldFastCharacter(utf8, i, bytes);
        if (folded == 0) {
            out.resize(start);
            AppendFolded(utf8, out);
            return;
        }
        out.append(reinterpret_cast<const char *>(bytes), std::size_t(folded));
    }
}

int CompareFoldedPrefix(std::string_view utf8, std::string_view folded)
{
    std::size_t k = 0;
    std::size_t i = 0;
    unsigned char bytes[2];
    while (i < utf8.size() && k < folded.size()) {
        const int count = FoldFastCharacter(utf8, i, bytes);
        if (count == 0) {
            thread_local std::string whole;
            whole.clear();
            AppendFolded(utf8, whole);
            // A folded text that ends inside the prefix compares as less, as on the fast path.
            const int c = whole.compare(0, folded.size(), folded);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        for (int j = 0; j < count && k < folded.size(); ++j, ++k) {
            const auto wanted = static_cast<unsigned char>(folded[k]);
            if (bytes[j] != wanted)
                return bytes[j] < wanted ? -1 : 1;
        }
    }
    // Text that runs out first sorts before the prefix; an empty prefix matches every text.
    return k == folded.size() ? 0 : -1;
}

void AppendFolded(std::string_view utf8, std::string &out)
{
    if (AppendFoldedFast(utf8, out))
        return;
    const QByteArray folded = Folded(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toUtf8();
    out.append(folded.constData(), std::size_t(folded.size()));
}

void AppendFolded(QStringView text, std::string &out)
{
    const std::size_t start = out.size();
    // Characters handled here take at most two bytes each.
    out.reserve(start + 2 * std::size_t(text.size()));
    for (const QChar character : text) {
        char16_t c = character.unicode();
        if (c < 0x80) {
            out.push_back(char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
            continue;
        }
        // Surrogates also land here, so a pair is converted whole by toUtf8.
        if (c < 0x400 || c > 0x45F) {   // as in FoldFastCharacter
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            AppendFolded(std::string_view(utf8.constData(), std::size_t(utf8.size())), out);
            return;
        }
        if (c < 0x410)
            c += 0x50;
        else if (c < 0x430)
            c += 0x20;
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string Folded(std::string_view utf8)
{
    std::string out;
    AppendFolded(utf8, out);
    return out;
}

QString Folded(const QString &text)
{
    // Full folding expands a character to at most three: one pass almost always suffices.
    QString out(text.size() + 8, Qt::Uninitialized);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                             reinterpret_cast<const UChar *>(text.constData()),
                                             int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length needed, so the next pass fits.
            out.resize(length);
            continue;
        }
        // Any other ICU failure yields an empty string.
        out.resize(U_SUCCESS(status) ? length : 0);
        return out;
    }
}

} // namespace TextFold
