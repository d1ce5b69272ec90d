/*
 * Runs one select on a private copy of a named Qt connection and puts the rows in the caller's
 * store. Each read clones and opens the connection, lets the dialect set up the session, runs the
 * leading statements, then the select, and removes the copy. Failures come out as exceptions, and
 * a wait the watchdog cut is told apart from an ordinary driver error.
 */
#include "platform/db/drivers/TClonedConnectionReader.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TSocketWatchdog.h"
#include "platform/db/drivers/TResultReader.h"
#include "platform/db/drivers/TSqlDialect.h"

#include <QAtomicInteger>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

TClonedConnectionReader::TClonedConnectionReader(const QString &connectionName,
                                                 std::shared_ptr<const TSqlDialect> dialect,
                                                 std::chrono::milliseconds commandTimeout)
    : m_connectionName(connectionName), m_dialect(std::move(dialect)), m_commandTimeout(commandTimeout)
{
}

void TClonedConnectionReader::Read(const QString &sql, const QString &, const QList<int> &resultColumns,
                                   QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records) const
{
    ReadOnCopy({}, sql, resultColumns, names, store, records);
}

void TClonedConnectionReader::ReadOnCopy(const QStringList &first, const QString &sql, const QList<int> &resultColumns,
                                         QStringList &names, TRowStore &store,
                                         std::vector<TRowStore::Record> &records) const
{
    // Shared by all readers and atomic, so reads on several threads get different names, such as
    // "main/reread-0" and "main/reread-1".
    static QAtomicInteger<quint64> copies;
    const QString name = m_connectionName + QStringLiteral("/reread-") + QString::number(copies.fetchAndAddRelaxed(1));
    // Declared outside the inner block, so the copy is removed only after db and query are gone,
    // on exceptions too; Qt wants no open use of a connection it removes.
    struct Remove
    {
        const QString &name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{name};
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_connectionName, name);
        if (!db.open())
            throw EDatabaseError(db.lastError().text());
        TSocketWatchdog watchdog;
        // Without a timeout the socket is -1 and the watchdog is never armed.
        const int socket = m_commandTimeout.count() > 0 ? m_dialect->Socket(db) : -1;
        if (socket >= 0)
            watchdog.Arm(socket, m_commandTimeout + TSocketWatchdog::Grace);
        // Called before a driver error is reported: if the watchdog closed the socket, that error
        // is only the consequence, and the missing answer is thrown instead.
        const auto cut = [&] {
            if (socket >= 0 && watchdog.Disarm())
                throw ENoAnswer(DbMessages::NoAnswerConnectionClosed().arg(TSocketWatchdog::CutSeconds(m_commandTimeout)));
        };
        try {
            m_dialect->AfterOpen(db);   // the session as the program's (a pinned certificate held against the server's)
        } catch (const EDatabaseError &) {
            cut();
            throw;
        }
        QSqlQuery query(db);
        // Must be set before exec; it spares the driver from keeping rows already passed.
        query.setForwardOnly(true);
        for (const QString &statement : first) {
            if (!query.exec(statement)) {
                cut();
                throw EDatabaseError(query.lastError().text());
            }
        }
        if (!query.exec(sql)) {
            cut();
            throw EDatabaseError(query.lastError().text());
        }
        names = TResultReader::ColumnNames(query.record());
        // An index beyond the result, such as 5 when there are 5 columns (0 to 4), ends the read
        // with names filled and no record added.
        if (std::any_of(resultColumns.begin(), resultColumns.end(), [&](int c) { return c >= names.size(); }))
            return;
        const QSqlError error = m_dialect->FetchRows(db, query, sql, resultColumns, store, records);
        // Asked even when FetchRows reports no error, so a cut read does not pass as a complete
        // one.
        cut();
        if (error.isValid())
            throw EDatabaseError(error.text());
    }
}
