#pragma once

#include "platform/db/rows/TTableRows.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TSideReader;

// Whole tables read at once, each on a thread of its own with a connection of its own (the
// driver's TSideReader), while the datasets that will show them are still being opened one
// after the other: a dataset over a whole table takes the rows read for it, if they were read
// as it would hold them, instead of reading them itself.
class TTableReadAhead
{
public:
    using Rows = TTableRows;

    // Starts reading each table with its statement (table -> "SELECT * FROM ...").
    void Start(const std::shared_ptr<const TSideReader> &reader, const std::map<QString, QString> &statements);
    // The rows read for a table, waiting for them; nothing when it was not read ahead or its
    // read failed (the dataset then reads, and reports, on its own). Each table is taken once.
    std::optional<Rows> Take(const QString &table);

private:
    std::map<QString, std::future<std::optional<Rows>>> m_reads;   // by folded table name
};
