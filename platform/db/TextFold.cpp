#include "TextFold.h"

#include <QByteArray>

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

namespace {

// Folds ASCII and U+0400..U+045F (Russian and the other basic Cyrillic letters) byte by byte.
// Returns false, with out unchanged, when the text holds anything else.
bool AppendFoldedFast(std::string_view utf8, std::string &out)
{
    const std::size_t start = out.size();
    out.reserve(start + utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(char(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
            continue;
        }
        if ((b != 0xD0 && b != 0xD1) || i + 1 >= utf8.size()) {
            out.resize(start);
            return false;
        }
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        char32_t c = ((b & 0x1Fu) << 6) | (next & 0x3Fu);
        if ((next & 0xC0) != 0x80 || c > 0x45F) {
            out.resize(start);
            return false;
        }
        if (c < 0x410)
            c += 0x50;          // Ѐ..Џ -> ѐ..џ
        else if (c < 0x430)
            c += 0x20;          // А..Я -> а..я
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
        ++i;
    }
    return true;
}

} // namespace

namespace TextFold {

void AppendFolded(std::string_view utf8, std::string &out)
{
    if (AppendFoldedFast(utf8, out))
        return;
    const QByteArray folded = Folded(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toUtf8();
    out.append(folded.constData(), std::size_t(folded.size()));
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
    // On overflow ICU returns the length it needs, so the second pass fits: ten "ß" fold to 20
    // units, more than the 18 first given.
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                             reinterpret_cast<const UChar *>(text.constData()),
                                             int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        // An exact fit leaves no room for a terminating zero, which ICU reports as a warning and
        // U_SUCCESS accepts. Any other error gives an empty string.
        out.resize(U_SUCCESS(status) ? length : 0);
        return out;
    }
}

} // namespace TextFold
