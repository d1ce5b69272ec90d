/*
 * Start leaves one future for each table in m_reads, from the reader's own ReadTables where it
 * gives any, otherwise from a background task per table; Take waits for a future and removes it.
 * Nothing locks m_reads, so both calls belong on one thread.
 */
#include "platform/db/connection/TTableReadAhead.h"

#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/drivers/TSideReader.h"

void TTableReadAhead::Start(const std::shared_ptr<const TSideReader> &reader,
                            const std::map<QString, QString> &statements)
{
    if (std::optional<TSideReader::TableReads> reads = reader->ReadTables(statements)) {
        for (auto &[table, read] : *reads)
            m_reads[table.toCaseFolded()] = std::move(read);
        return;
    }
    for (const auto &[table, sql] : statements) {
        // Shared because std::function needs a task that can be copied, and a promise can only be
        // moved.
        auto promise = std::make_shared<std::promise<std::optional<Rows>>>();
        m_reads[table.toCaseFolded()] = promise->get_future();
        TBackgroundTasks::Run([promise, reader, sql = sql] {
            Rows rows;
            rows.store = std::make_shared<TRowStore>();
            if (reader->ReadAhead(sql, *rows.store, rows.records))
                promise->set_value(std::move(rows));
            else
                promise->set_value(std::nullopt);
        });
    }
}

std::optional<TTableReadAhead::Rows> TTableReadAhead::Take(const QString &table)
{
    const auto it = m_reads.find(table.toCaseFolded());
    if (it == m_reads.end())
        return std::nullopt;
    // A future gives its value once, hence the erase below.
    std::optional<Rows> rows = it->second.get();
    m_reads.erase(it);
    return rows;
}
