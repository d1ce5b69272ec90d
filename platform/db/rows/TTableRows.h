#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QSqlRecord>

#include <memory>
#include <vector>

// The rows of a table read on a connection of its own, with what the read knows of their columns.
struct TTableRows
{
    std::shared_ptr<TRowStore> store;
    std::vector<TRowStore::Record> records;
    // The result's columns, from a server; none from a SQLite file (the dataset runs its
    // statement to learn them, which reads nothing there).
    QSqlRecord result;
};
