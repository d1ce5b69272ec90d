#pragma once

#include "TdsReply.h"
#include "TdsStandIn.h"
#include "TdsTable.h"

#include <QList>

// The shop's eight tables on the stand-in, as the schema script makes them, a row or two in
// each: what the data module's start asks and reads.
class TdsShop
{
public:
    static QList<TdsTable> Tables();
    // The catalog's answer for all the tables at once: each table's number and rows, then the
    // columns as the catalog of one table gives them.
    static TdsReply CatalogReply(const QList<TdsTable> &tables);
    // Scripts the catalog and each table's SELECT (bracketed, and as the queries name them).
    static void ScriptOn(TdsStandIn &server, const QList<TdsTable> &tables);
    // Scripts the writes of the units of work: each insert hands back its table's first row
    // under the key 100 (the stand-in stores nothing), a row looked for under its key is not
    // there, each delete touches one row, the goods' key space gives 100.
    static void ScriptWrites(TdsStandIn &server, const QList<TdsTable> &tables);
};
