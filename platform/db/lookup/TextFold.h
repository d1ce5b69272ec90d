#pragma once

#include <QString>

#include <string>
#include <string_view>

// Full Unicode case folding (ICU's default, non-Turkic mappings), used wherever text is compared
// without regard to letter case: the criterion's LIKE and the lookup cursor's order. Folding
// UTF-8 and folding a QString give the same text, so keys built from stored bytes and keys
// built from typed text compare equal. ASCII and basic Cyrillic fold without leaving UTF-8.
namespace TextFold {

// Appends the folded form of the UTF-8 text to out.
void AppendFolded(std::string_view utf8, std::string &out);
std::string Folded(std::string_view utf8);
// The same for UTF-16 text (as typed): what folding its UTF-8 appends, without making the UTF-8
// first where the text folds on the fast path.
void AppendFolded(QStringView text, std::string &out);
// Appends at least the first count bytes of the folded form of the UTF-8 text to out (all of it
// when it is shorter), folding no further than that takes on the fast path.
void AppendFoldedPrefix(std::string_view utf8, std::size_t count, std::string &out);
// How the folded form of the UTF-8 text compares with folded, as far as folded goes: 0 when it
// begins with folded, negative when it sorts before, positive after. Folds only as much of the
// text as it takes to tell.
int CompareFoldedPrefix(std::string_view utf8, std::string_view folded);
QString Folded(const QString &text);

} // namespace TextFold
