/*
 * Holds what a side reader does when a backend adds nothing of its own: both read-ahead calls
 * decline, and a group of orders is split into parts, one order to a part.
 */
#include "platform/db/drivers/TSideReader.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TBackgroundTasks.h"

#include <exception>

bool TSideReader::ReadAhead(const QString &, TRowStore &, std::vector<TRowStore::Record> &) const
{
    return false;
}

std::optional<TSideReader::TableReads> TSideReader::ReadTables(const std::map<QString, QString> &) const
{
    return std::nullopt;
}

void TSideReader::ReadTogether(std::vector<Order> &orders) const
{
    TBackgroundTasks::RunParts(int(orders.size()), [&](int i) { ReadOrder(orders[std::size_t(i)]); });
}

void TSideReader::ReadOrder(Order &order) const
{
    // Handlers are tried in order, so ENoAnswer comes first; only it sets unanswered. A failed
    // order leaves the others' results alone.
    try {
        Read(order.sql, order.wholeTable, order.resultColumns, order.names, *order.store, *order.records);
    } catch (const ENoAnswer &error) {
        order.failed = order.unanswered = true;
        order.error = error.Message();
    } catch (const std::exception &error) {
        order.failed = true;
        order.error = QString::fromUtf8(error.what());
    }
}
