#pragma once

#include <unicode/stringoptions.h>
#include <unicode/ucasemap.h>

#include <string>
#include <string_view>

// The expected folding of valid UTF-8 in the tests, straight from ICU's UTF-8 case mapper: an
// oracle apart from the program's own folding, which works on UTF-16 and a fast path of its own.
inline std::string IcuFolded(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap *map = ucasemap_open(nullptr, U_FOLD_CASE_DEFAULT, &status);
    std::string out(utf8.size() * 3 + 1, '\0');
    const int32_t length = ucasemap_utf8FoldCase(map, out.data(), int32_t(out.size()), utf8.data(),
                                                 int32_t(utf8.size()), &status);
    ucasemap_close(map);
    out.resize(U_SUCCESS(status) ? std::size_t(length) : 0);
    return out;
}
