#include "platform/db/drivers/sqlite/TSqliteSideReader.h"

#include "platform/db/drivers/sqlite/TSqliteFetch.h"
#include "platform/db/drivers/sqlite/TSqliteTableRead.h"

#include "platform/db/core/TBackgroundTasks.h"

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <optional>

namespace {

constexpr int kBusyMs = 5000;
// Reads of all the tables at once that another program's commits may spoil, before they are
// read one after the other in one read transaction.
constexpr int kParallelAttempts = 3;

using Reads = std::vector<std::pair<QString, QString>>;   // table, statement
using Results = std::vector<std::optional<TTableRows>>;

// SQLite's count of the commits other connections made, as this connection sees it now.
std::optional<qint64> DataVersion(sqlite3 *db)
{
    const TSqliteFetch::Statement version = TSqliteFetch::Prepare(db, "PRAGMA data_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(version.get(), 0);
}

std::optional<TTableRows> ReadOn(sqlite3 *db, const QString &sql)
{
    TTableRows rows;
    rows.store = std::make_shared<TRowStore>();
    if (!TSqliteFetch::FetchWhole(db, sql, *rows.store, rows.records))
        return std::nullopt;
    return rows;
}

// Every table on a connection of its own at once; whether no commit came between the start of
// the first read and the end of the last, so that each read saw the same commit.
bool ReadAtOnce(const QByteArray &path, const Reads &reads, Results &results)
{
    const TSqliteFetch::Connection watch = TSqliteFetch::OpenReadOnly(path, kBusyMs);
    const std::optional<qint64> before = watch ? DataVersion(watch.get()) : std::nullopt;
    if (!before)
        return false;
    results.assign(reads.size(), std::nullopt);
    TBackgroundTasks::RunParts(int(reads.size()), [&](int i) {
        if (const TSqliteFetch::Connection db = TSqliteFetch::OpenReadOnly(path, kBusyMs))
            results[std::size_t(i)] = ReadOn(db.get(), reads[std::size_t(i)].second);
    });
    return DataVersion(watch.get()) == before;
}

// Every table one after the other in one read transaction.
Results ReadInOneTransaction(const QByteArray &path, const Reads &reads)
{
    Results results(reads.size());
    const TSqliteFetch::Connection db = TSqliteFetch::OpenReadOnly(path, kBusyMs);
    if (!db || sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return results;
    for (std::size_t i = 0; i < reads.size(); ++i)
        results[i] = ReadOn(db.get(), reads[i].second);
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    return results;
}

void Clear(std::vector<TSideReader::Order> &orders)
{
    for (TSideReader::Order &order : orders) {
        order.store->Clear();
        order.records->clear();
        order.names.clear();
        order.failed = false;
        order.error.clear();
    }
}

} // namespace

void TSqliteSideReader::ReadTogether(std::vector<Order> &orders) const
{
    if (orders.size() < 2)
        return TSideReader::ReadTogether(orders);
    const QByteArray path = m_path.toUtf8();
    // Once at once: a refresh is asked for again and again, by the clerk or by the program
    // following other programs' commits, and one transaction is never wrong.
    {
        const TSqliteFetch::Connection watch = TSqliteFetch::OpenReadOnly(path, kBusyMs);
        const std::optional<qint64> before = watch ? DataVersion(watch.get()) : std::nullopt;
        if (before) {
            TSideReader::ReadTogether(orders);
            if (DataVersion(watch.get()) == before)
                return;
        }
    }
    Clear(orders);
    const TSqliteFetch::Connection db = TSqliteFetch::OpenReadOnly(path, kBusyMs);
    if (!db || sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return TSideReader::ReadTogether(orders);   // each fails, or reads, as it would alone
    for (Order &order : orders) {
        try {
            TSqliteFetch::FetchOn(db.get(), order.sql, order.resultColumns, order.names, *order.store, *order.records);
        } catch (const std::exception &error) {
            order.failed = true;
            order.error = QString::fromUtf8(error.what());
        }
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

void TSqliteSideReader::Read(const QString &sql, const QString &wholeTable, const QList<int> &resultColumns,
                             QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    if (!wholeTable.isEmpty() && TSqliteTableRead::Read(m_path, wholeTable, resultColumns, names, store, records))
        return;
    TSqliteFetch::FetchFile(m_path, sql, resultColumns, names, store, records);
}

bool TSqliteSideReader::ReadAhead(const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    return TSqliteFetch::FetchFile(m_path, sql, store, records);
}

std::optional<TSideReader::TableReads> TSqliteSideReader::ReadTables(const std::map<QString, QString> &statements) const
{
    auto promises = std::make_shared<std::vector<std::promise<std::optional<TTableRows>>>>(statements.size());
    Reads reads(statements.begin(), statements.end());
    TableReads futures;
    for (std::size_t i = 0; i < reads.size(); ++i)
        futures[reads[i].first] = (*promises)[i].get_future();
    TBackgroundTasks::Run([path = m_path.toUtf8(), reads = std::move(reads), promises] {
        Results results;
        bool oneCommit = false;
        for (int attempt = 0; attempt < kParallelAttempts && !oneCommit; ++attempt)
            oneCommit = ReadAtOnce(path, reads, results);
        if (!oneCommit)
            results = ReadInOneTransaction(path, reads);
        for (std::size_t i = 0; i < results.size(); ++i)
            (*promises)[i].set_value(std::move(results[i]));
    });
    return futures;
}
