#include "platform/db/drivers/sqlite/TSqliteTableRead.h"

#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/sqlite/TSqliteDialect.h"
#include "platform/db/drivers/sqlite/TSqliteFetch.h"

#include <QByteArray>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using Record = TRowStore::Record;

// The rows the first piece reads before the others begin: a later piece holds the texts that
// repeat among them by the numbers the first gave them.
constexpr std::size_t LearningRows = 4096;

using Connection = TSqliteFetch::Connection;
using Statement = TSqliteFetch::Statement;

// A read-only connection in a read transaction not yet begun; null when the file cannot be opened.
Connection OpenReading(const QByteArray &path, int busyMs)
{
    Connection db = TSqliteFetch::OpenReadOnly(path, busyMs);
    // A piece reads each page once: a small cache will do.
    if (!db || sqlite3_exec(db.get(), "PRAGMA cache_size = -256; BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    return db;
}

QByteArray Quoted(const QString &name)
{
    return TSqliteDialect().QuoteIdentifier(name).toUtf8();
}

// What the query plan says of a statement, a line a step; nothing when it cannot be had.
QList<QByteArray> Plan(sqlite3 *db, const QByteArray &sql)
{
    QList<QByteArray> lines;
    const Statement plan = TSqliteFetch::Prepare(db, "EXPLAIN QUERY PLAN " + sql);
    while (plan && sqlite3_step(plan.get()) == SQLITE_ROW)
        lines.append(reinterpret_cast<const char *>(sqlite3_column_text(plan.get(), 3)));
    return lines;
}

// A name that stands for the table's rowid: one of the three none of its columns takes.
QByteArray RowidName(const QStringList &columns)
{
    for (const char *name : {"rowid", "_rowid_", "oid"}) {
        if (!columns.contains(QLatin1String(name), Qt::CaseInsensitive))
            return name;
    }
    return {};
}

struct Bounds
{
    sqlite3_int64 first = 0;
    sqlite3_int64 last = 0;
    bool operator==(const Bounds &) const = default;
};

// The least and the greatest rowid; reading them takes the shared lock, held until the
// connection closes. Nothing for an empty table or when the lock is not to be had.
std::optional<Bounds> ReadBounds(sqlite3 *db, const QByteArray &sql)
{
    const Statement bounds = TSqliteFetch::Prepare(db, sql);
    if (!bounds || sqlite3_step(bounds.get()) != SQLITE_ROW || sqlite3_column_type(bounds.get(), 0) != SQLITE_INTEGER)
        return std::nullopt;
    return Bounds{sqlite3_column_int64(bounds.get(), 0), sqlite3_column_int64(bounds.get(), 1)};
}

bool InWalMode(sqlite3 *db)
{
    const Statement mode = TSqliteFetch::Prepare(db, "PRAGMA journal_mode");
    return !mode || sqlite3_step(mode.get()) != SQLITE_ROW
        || qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(mode.get(), 0)), "wal") == 0;
}

struct Piece
{
    Connection db;
    Statement statement;
    TRowStore *store = nullptr;
    std::vector<Record> *records = nullptr;   // the first piece's; a later one's are 0, 1, 2...
    bool more = true;
    std::optional<QString> error;
};

// The rowid where piece k of n begins.
sqlite3_int64 Boundary(const Bounds &bounds, int k, int n)
{
    const auto span = static_cast<unsigned __int128>(std::uint64_t(bounds.last) - std::uint64_t(bounds.first)) + 1;
    return sqlite3_int64(std::uint64_t(bounds.first) + std::uint64_t(span * unsigned(k) / unsigned(n)));
}

// What reading a table in pieces needs to know of it, once it is sure to give what one read gives.
struct Layout
{
    QByteArray whole;       // SELECT * FROM the table
    QStringList columns;
    QByteArray rowid;       // the name its rowid goes by
    QByteArray boundsSql;
    Bounds bounds;
};

// Nothing when the table cannot be read in pieces; takes the first connection's shared lock.
std::optional<Layout> LayoutOf(sqlite3 *first, const QString &table, const QList<int> &resultColumns, int storeColumns)
{
    Layout layout;
    const QByteArray from = " FROM " + Quoted(table);
    layout.whole = "SELECT *" + from;
    {
        const Statement select = TSqliteFetch::Prepare(first, layout.whole);
        if (!select)
            return std::nullopt;
        for (int c = 0; c < sqlite3_column_count(select.get()); ++c)
            layout.columns.append(QString::fromUtf8(sqlite3_column_name(select.get(), c)));
        const char *database = layout.columns.isEmpty() ? nullptr : sqlite3_column_database_name(select.get(), 0);
        if (!database || std::strcmp(database, "main") != 0)
            return std::nullopt;
    }
    layout.rowid = RowidName(layout.columns);
    if (layout.rowid.isEmpty() || resultColumns.size() != storeColumns
        || std::any_of(resultColumns.begin(), resultColumns.end(), [&](int c) { return c < 0 || c >= layout.columns.size(); }))
        return std::nullopt;
    // Each in a query of its own, so that SQLite finds it at an end of the table, not by a scan.
    layout.boundsSql = "SELECT (SELECT min(" + layout.rowid + ")" + from + "), (SELECT max(" + layout.rowid + ")" + from + ")";
    const std::optional<Bounds> bounds = ReadBounds(first, layout.boundsSql);
    if (!bounds || InWalMode(first))
        return std::nullopt;
    layout.bounds = *bounds;
    const QList<QByteArray> plan = Plan(first, layout.whole);
    if (plan.size() != 1 || !plan.front().startsWith("SCAN ") || plan.front().contains("INDEX")
        || plan.front().contains("VIRTUAL"))
        return std::nullopt;
    return layout;
}

// The first piece reads its first rows alone, so that the later ones hold the texts that repeat
// among them by its numbers; then all read at once.
void ReadPieces(std::vector<Piece> &pieces, const QList<int> &resultColumns)
{
    Piece &head = pieces.front();
    head.more = TSqliteFetch::FetchRows(head.db.get(), head.statement.get(), resultColumns, *head.store, head.records,
                                        LearningRows);
    for (std::size_t k = 1; k < pieces.size(); ++k)
        pieces[k].store->ShareTextsOf(*head.store);
    TBackgroundTasks::RunParts(int(pieces.size()), [&](int k) {
        Piece &piece = pieces[std::size_t(k)];
        try {
            if (piece.more)
                TSqliteFetch::FetchRows(piece.db.get(), piece.statement.get(), resultColumns, *piece.store, piece.records);
        } catch (const std::exception &error) {
            piece.error = QString::fromUtf8(error.what());
        }
        piece.statement.reset();
        piece.db.reset();
    });
    for (const Piece &piece : pieces) {
        if (piece.error)
            throw EDatabaseError(*piece.error);
    }
}

void JoinPiece(TRowStore &store, std::vector<Record> &records, TRowStore &&piece)
{
    const std::size_t base = store.RecordCount();
    store.Join(std::move(piece));
    for (std::size_t record = base; record < store.RecordCount(); ++record)
        records.push_back(Record(record));
}

// Piece k of n: its statement with the rowids it reads bound.
Statement PieceStatement(sqlite3 *db, const Layout &layout, int k, int n)
{
    QByteArray sql = layout.whole;
    if (k > 0)
        sql += " WHERE " + layout.rowid + " >= ?1";
    if (k < n - 1)
        sql += (k > 0 ? " AND " : " WHERE ") + layout.rowid + " < ?2";
    const QList<QByteArray> plan = Plan(db, sql);
    if (plan.size() != 1 || !plan.front().contains("USING INTEGER PRIMARY KEY"))
        return nullptr;
    Statement statement = TSqliteFetch::Prepare(db, sql);
    if (statement && k > 0)
        sqlite3_bind_int64(statement.get(), 1, Boundary(layout.bounds, k, n));
    if (statement && k < n - 1)
        sqlite3_bind_int64(statement.get(), 2, Boundary(layout.bounds, k + 1, n));
    return statement;
}

// Whether a connection of its own reads the table as db would.
bool ReadsAsConnection(sqlite3 *db, const QByteArray &whole)
{
    const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file || sqlite3_get_autocommit(db) == 0)
        return false;
    const Statement select = TSqliteFetch::Prepare(db, whole);
    const char *database = select && sqlite3_column_count(select.get()) > 0
        ? sqlite3_column_database_name(select.get(), 0) : nullptr;
    const Statement reverse = TSqliteFetch::Prepare(db, "PRAGMA reverse_unordered_selects");
    return database && std::strcmp(database, "main") == 0 && reverse && sqlite3_step(reverse.get()) == SQLITE_ROW
        && sqlite3_column_int(reverse.get(), 0) == 0;
}

} // namespace

bool TSqliteTableRead::Read(const QSqlDatabase &db, const QString &table, const QList<int> &resultColumns,
                            const QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records)
{
    sqlite3 *handle = TSqliteFetch::Handle(db);
    if (!ReadsAsConnection(handle, "SELECT * FROM " + Quoted(table)))
        return false;
    QStringList read;
    if (!Read(QString::fromUtf8(sqlite3_db_filename(handle, "main")), table, resultColumns, read, store, records))
        return false;
    if (read == names)
        return true;
    store.Clear();   // the table changed since the statement ran: it is read as it is now
    records.clear();
    return false;
}

int TSqliteTableRead::PieceCount(std::int64_t first, std::int64_t last, std::size_t smallestPiece, int mostPieces)
{
    const std::uint64_t span = std::uint64_t(last) - std::uint64_t(first);
    const int most = std::max(1, std::min(mostPieces, std::max(4, QThread::idealThreadCount())));
    return std::max(1, int(std::min<std::uint64_t>(std::uint64_t(most), span / std::max<std::size_t>(smallestPiece, 1))));
}

bool TSqliteTableRead::Read(const QString &path, const QString &table, const QList<int> &resultColumns,
                            QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records,
                            std::size_t smallestPiece, int mostPieces)
{
    const QByteArray file = path.toUtf8();
    Connection first = OpenReading(file, 5000);
    const std::optional<Layout> layout = first ? LayoutOf(first.get(), table, resultColumns, store.ColumnCount()) : std::nullopt;
    if (!layout)
        return false;
    const int count = PieceCount(layout->bounds.first, layout->bounds.last, smallestPiece, mostPieces);
    if (count < 2)
        return false;

    // The first connection holds its shared lock while the others begin: no writer can commit
    // in between, so every piece reads the same state. A writer waiting to commit meanwhile
    // keeps a later one from beginning: then the table is read whole.
    std::vector<Piece> pieces(static_cast<std::size_t>(count));
    std::vector<TRowStore> stores(static_cast<std::size_t>(count - 1));
    pieces[0].db = std::move(first);
    for (int k = 0; k < count; ++k) {
        Piece &piece = pieces[std::size_t(k)];
        if (k > 0) {
            piece.db = OpenReading(file, 0);
            if (!piece.db || ReadBounds(piece.db.get(), layout->boundsSql) != layout->bounds)
                return false;
            piece.store = &stores[std::size_t(k - 1)];
            piece.store->SetColumns(store.Kinds());
        } else {
            piece.store = &store;
            piece.records = &records;
        }
        piece.statement = PieceStatement(piece.db.get(), *layout, k, count);
        if (!piece.statement || sqlite3_column_count(piece.statement.get()) != layout->columns.size())
            return false;
    }
    names = layout->columns;
    ReadPieces(pieces, resultColumns);
    std::size_t total = records.size();
    for (const TRowStore &more : stores)
        total += more.RecordCount();
    records.reserve(total);
    for (int k = 1; k < count; ++k)
        JoinPiece(store, records, std::move(stores[std::size_t(k - 1)]));
    store.Squeeze();
    TBackgroundTasks::ReleaseFreedMemory();   // what the pieces held on their threads meanwhile
    return true;
}
