/*
 * Folds a find's text with the folding rows get, so their bytes compare directly.
 */
#include "platform/db/lookup/TLookupRule.h"

std::string TLookupRule::Key(QStringView text)
{
    std::string key;
    TextFold::AppendFolded(text, key);
    return key;
}
