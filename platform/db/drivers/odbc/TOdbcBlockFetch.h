#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlError>

#include <optional>
#include <vector>

// Reads the rest of an ODBC statement's current result straight into a row store, a block of
// rows at a time: each column bound once to an array (SQLBindCol, SQL_ATTR_ROW_ARRAY_SIZE) and
// the rows fetched in blocks (SQLFetchScroll), where reading value by value (SQLGetData) costs
// a call for every value. The values are those TOdbcResultRows gives: integers as 64 bits, a
// whole decimal or money as an integer, texts as UTF-16 turned into UTF-8, bytes as "0x...".
class TOdbcBlockFetch
{
public:
    // Store column c takes result column resultColumns[c]. Nothing, with nothing read, when a
    // column has no bound to size its array by (a (MAX) type, ntext, text, image, xml): those
    // are read value by value. Else the driver's error (none: all read).
    static std::optional<QSqlError> Fetch(void *statement, const QList<int> &resultColumns, TRowStore &store,
                                          std::vector<TRowStore::Record> &records);
    // UTF-16 as UTF-8 appended to out; a lone surrogate becomes U+FFFD, as Qt has it.
    static void AppendUtf8(const char16_t *text, std::size_t length, std::string &out);
};
