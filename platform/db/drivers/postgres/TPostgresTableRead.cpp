#include "platform/db/drivers/postgres/TPostgresTableRead.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TSocketWatchdog.h"
#include "platform/db/drivers/TServerTrust.h"
#include "platform/db/drivers/TSqlDialect.h"
#include "platform/db/drivers/postgres/TPostgresCertificate.h"
#include "platform/db/drivers/postgres/TPostgresFetch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <poll.h>

#include <cstdlib>
#include <exception>

#include <libpq-fe.h>
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rows = TTableRows;

// The reading threads still at work. The program waits for them as its application object
// goes: a thread that ended after the process had begun to exit would lose its TLS state and
// work on while the libraries under it are torn down. Each thread ends within the connection's
// timeouts; the wait is bounded all the same. Never destroyed: a thread may end at exit.
struct TRunningReaders
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;

    static TRunningReaders &Instance()
    {
        static auto *readers = new TRunningReaders;
        return *readers;
    }
    static void WaitForAll()
    {
        TRunningReaders &readers = Instance();
        std::unique_lock lock(readers.mutex);
        readers.ended.wait_for(lock, std::chrono::seconds(30), [&] { return readers.running == 0; });
    }
    void Began()
    {
        const std::lock_guard lock(mutex);
        ++running;
    }
    void Ended()
    {
        const std::lock_guard lock(mutex);
        --running;
        ended.notify_all();
    }
};

// Runs read on a thread of its own, counted until it ends.
void StartReader(std::function<void()> read)
{
    static const bool waitedForAtTheEnd = [] {
        qAddPostRoutine(&TRunningReaders::WaitForAll);
        return true;
    }();
    (void)waitedForAtTheEnd;
    TRunningReaders::Instance().Began();
    std::thread([read = std::move(read)]() mutable {
        read();
        read = nullptr;   // what the read held goes before the thread counts as ended
        TRunningReaders::Instance().Ended();
    }).detach();
}

// What the connections of one read share.
struct TSession
{
    TPostgresTableRead::Settings settings;
    std::vector<std::pair<QString, QString>> tables;   // name, statement
    std::vector<std::promise<std::optional<Rows>>> results;
    std::atomic<std::size_t> next = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool exported = false;          // the snapshot is known, or known to be missing
    std::string snapshot;           // empty when the export failed
    int importing = 0;              // connections yet to take up the snapshot (or give up)
    int working = 0;                // connections not yet ended

    // The next table nobody reads yet, or -1.
    int TakeTable()
    {
        const std::size_t table = next.fetch_add(1);
        return table < tables.size() ? int(table) : -1;
    }
    void Exported(std::string id)
    {
        const std::lock_guard lock(mutex);
        snapshot = std::move(id);
        exported = true;
        changed.notify_all();
    }
    std::string WaitForSnapshot()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return exported; });
        return snapshot;
    }
    void Imported()
    {
        const std::lock_guard lock(mutex);
        --importing;
        changed.notify_all();
    }
    void WaitForImports()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return importing == 0; });
    }
    // The last connection to end answers for every table nobody read.
    void Ended()
    {
        {
            const std::lock_guard lock(mutex);
            if (--working > 0)
                return;
        }
        for (int table = TakeTable(); table >= 0; table = TakeTable())
            results[std::size_t(table)].set_value(std::nullopt);
    }
};

PGconn *Connect(const TSession &session)
{
    return TPostgresTableRead::Connect(session.settings);
}

struct TConnectionCloser
{
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
using TConnection = std::unique_ptr<PGconn, TConnectionCloser>;

// What one connection has read, handed over only once the connection is closed and the
// thread's TLS state freed: the program may end as soon as it has every table, and a thread
// still closing its connection then would lose that state (and work on at exit).
struct TReadTables
{
    std::vector<std::pair<int, std::optional<Rows>>> tables;

    void HandOver(TSession &session, TConnection &conn)
    {
        conn.reset();
        OPENSSL_thread_stop();
        for (auto &[table, rows] : tables)
            session.results[std::size_t(table)].set_value(std::move(rows));
        tables.clear();
    }
};

// Reads one table; false when the connection can read no more.
bool ReadTable(TSession &session, TReadTables &read, PGconn *conn, int table, const QByteArray &before,
               int beforeResults, const std::function<void(PGresult *)> &onBefore)
{
    Rows rows;
    rows.store = std::make_shared<TRowStore>();
    QSqlError error;
    TRowStore &store = *rows.store;
    std::optional<QSqlRecord> result;
    try {
        TPostgresTableRead::Watched(session.settings, conn, [&] {
            result = TPostgresFetch::Read(
                conn, session.tables[std::size_t(table)].second,
                [&store](const QSqlRecord &record) { return TPostgresFetch::BindAll(record, store); }, store,
                rows.records, error, before, beforeResults, onBefore);
        });
    } catch (const EDatabaseError &) {
        result.reset();   // the dataset reads, and reports, on its own
    }
    if (result) {
        rows.result = *result;
        read.tables.emplace_back(table, std::move(rows));
    } else {
        read.tables.emplace_back(table, std::nullopt);
    }
    return result.has_value() && PQstatus(conn) == CONNECTION_OK;
}

// The first connection: exports the snapshot of its transaction with its first read (the
// others begin once it has come, while the rows are still coming), reads tables in it, and holds
// it until every other connection has taken it up.
void Export(TSession &session)
{
    TConnection conn(Connect(session));
    TReadTables read;
    bool exported = false;
    const auto exportedOnce = [&](const std::string &id) {
        if (!exported)
            session.Exported(id);
        exported = true;
    };
    const int first = conn ? session.TakeTable() : -1;
    if (first >= 0) {
        const bool more = ReadTable(session, read, conn.get(), first,
                                    "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SELECT pg_export_snapshot();", 2,
                                    [&](PGresult *result) {
                                        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
                                            exportedOnce(PQgetvalue(result, 0, 0));
                                    });
        exportedOnce(std::string());
        for (int table = more ? session.TakeTable() : -1; table >= 0; table = session.TakeTable()) {
            if (!ReadTable(session, read, conn.get(), table, {}, 0, {}))
                break;
        }
    }
    exportedOnce(std::string());
    session.WaitForImports();
    read.HandOver(session, conn);
    session.Ended();
}

// Another connection: takes up the snapshot with its first read.
void Import(TSession &session)
{
    TConnection conn(Connect(session));
    TReadTables read;
    const std::string snapshot = conn ? session.WaitForSnapshot() : std::string();
    bool imported = false;
    const auto importedOnce = [&] {
        if (!imported)
            session.Imported();
        imported = true;
    };
    if (!snapshot.empty()) {
        char *literal = PQescapeLiteral(conn.get(), snapshot.c_str(), snapshot.size());
        const QByteArray before = QByteArray("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SET TRANSACTION SNAPSHOT ")
            + (literal ? literal : "''") + ';';
        PQfreemem(literal);
        bool first = true;
        for (int table = session.TakeTable(); table >= 0; table = session.TakeTable()) {
            const bool more = first ? ReadTable(session, read, conn.get(), table, before, 2,
                                                [&](PGresult *result) {
                                                    if (PQresultStatus(result) != PGRES_COMMAND_OK
                                                        || std::string(PQcmdStatus(result)) == "SET")
                                                        importedOnce();
                                                })
                                    : ReadTable(session, read, conn.get(), table, {}, 0, {});
            importedOnce();
            first = false;
            if (!more)
                break;
        }
    }
    importedOnce();
    read.HandOver(session, conn);
    session.Ended();
}

} // namespace

PGconn *TPostgresTableRead::Connect(const Settings &settings, QString *failure, bool *unanswered)
{
    std::vector<const char *> keywords;
    std::vector<const char *> values;
    for (std::size_t i = 0; i < settings.keywords.size(); ++i) {
        keywords.push_back(settings.keywords[i].c_str());
        values.push_back(settings.values[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    const auto fail = [&](PGconn *conn, const QString &why, bool silent) -> PGconn * {
        if (failure)
            *failure = why;
        if (unanswered)
            *unanswered = silent;
        PQfinish(conn);
        return nullptr;
    };
    PGconn *conn = PQconnectStartParams(keywords.data(), values.data(), 0);
    if (!conn)
        return fail(conn, QStringLiteral("out of memory"), false);
    const QDeadlineTimer deadline = settings.connectTimeout.count() > 0 ? QDeadlineTimer(settings.connectTimeout)
                                                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    bool leafHeld = settings.pinnedDigest.isEmpty();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && polling != PGRES_POLLING_FAILED && polling != PGRES_POLLING_OK) {
        // Past the TLS handshake, the login not begun: the server's own certificate is the one pinned.
        if (!leafHeld && PQstatus(conn) == CONNECTION_AWAITING_RESPONSE) {
            const QByteArray certificate = TPostgresCertificate::PeerCertificate(conn);
            if (TServerTrust::Digest(certificate) != settings.pinnedDigest)
                return fail(conn, DbMessages::PinnedCertificateDiffers().arg(
                    TServerTrust::Fingerprint(certificate), QString::fromLatin1(settings.pinnedDigest.toHex(':').toUpper())),
                            false);
            leafHeld = true;
        }
        pollfd wait{PQsocket(conn), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int waitMs = deadline.isForever() ? 1000 : int(std::min<qint64>(deadline.remainingTime(), 1000));
        if (deadline.hasExpired() || ::poll(&wait, 1, waitMs) < 0)
            return fail(conn, DbMessages::NoAnswer().arg(TSqlDialect::WholeSeconds(settings.connectTimeout)), true);
        if (wait.revents != 0)
            polling = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK)
        return fail(conn, QString::fromUtf8(PQerrorMessage(conn)).trimmed(), false);
    if (!leafHeld)
        return fail(conn, DbMessages::PinnedCertificateDiffers().arg(
            TServerTrust::Fingerprint(QByteArray()), QString::fromLatin1(settings.pinnedDigest.toHex(':').toUpper())), false);
    return conn;
}

void TPostgresTableRead::Close(PGconn *conn)
{
    PQfinish(conn);
}

void TPostgresTableRead::Watched(const Settings &settings, PGconn *conn, const std::function<void()> &read)
{
    TSocketWatchdog watchdog;
    const bool watched = settings.commandTimeout.count() > 0 && PQsocket(conn) >= 0;
    if (watched)
        watchdog.Arm(PQsocket(conn), settings.commandTimeout + TSocketWatchdog::Grace);
    std::exception_ptr failure;
    try {
        read();
    } catch (...) {
        failure = std::current_exception();
    }
    if (watched && watchdog.Disarm())
        throw ENoAnswer(DbMessages::NoAnswerConnectionClosed().arg(TSocketWatchdog::CutSeconds(settings.commandTimeout)));
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<TPostgresTableRead::Settings> TPostgresTableRead::SettingsOf(const QSqlDatabase &db)
{
    PGconn *conn = TPostgresFetch::Handle(db);
    PQconninfoOption *options = conn ? PQconninfo(conn) : nullptr;
    if (!options)
        return std::nullopt;
    Settings settings;
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        if (!option->val || !*option->val || std::string(option->keyword) == "client_encoding")
            continue;
        settings.keywords.emplace_back(option->keyword);
        settings.values.emplace_back(option->val);
    }
    PQconninfoFree(options);
    for (std::size_t i = 0; i < settings.keywords.size(); ++i) {
        if (settings.keywords[i] == "connect_timeout")
            settings.connectTimeout = std::chrono::seconds(std::atoi(settings.values[i].c_str()));
    }
    settings.keywords.emplace_back("client_encoding");
    settings.values.emplace_back("UTF8");
    return settings;
}

TPostgresTableRead::Reads TPostgresTableRead::Start(const Settings &settings, const std::map<QString, QString> &statements,
                                                    int connections)
{
    Reads reads;
    if (statements.empty())
        return reads;
    auto session = std::make_shared<TSession>();
    session->settings = settings;
    for (const auto &[table, sql] : statements) {
        if (!TPostgresFetch::Readable(sql))
            continue;
        session->tables.emplace_back(table, sql);
        session->results.emplace_back();
        reads[table] = session->results.back().get_future();
    }
    if (session->tables.empty())
        return reads;
    const int count = std::max(1, std::min<int>(connections, int(session->tables.size())));
    session->importing = count - 1;
    session->working = count;
    // Threads of their own, not the pool's: the first waits for the others to have begun.
    StartReader([session] { Export(*session); });
    for (int i = 1; i < count; ++i)
        StartReader([session] { Import(*session); });
    return reads;
}
