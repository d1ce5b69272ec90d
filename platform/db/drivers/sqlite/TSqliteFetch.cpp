/*
 * Rows go from SQLite's C API into a TRowStore: a handle is borrowed from Qt's driver or opened
 * read-only, Prepare compiles the SQL, FetchRows steps it and AddValue converts each cell by the
 * kind of its store column. The kinds must therefore be set before stepping: FetchWhole derives
 * them from the result, the other paths rely on the caller. Fetch, FetchOn and the FetchFile that
 * fills names throw on failure, while FetchWhole and the other FetchFile return false.
 */
#include "platform/db/drivers/sqlite/TSqliteFetch.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

sqlite3 *HandleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The variant holds the pointer itself, so constData points at a sqlite3 *. The type name is
    // compared first because the cast below checks nothing.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}


// What Qt's driver hands out for a value of an unexpected storage class.
QVariant QtValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                          sqlite3_column_bytes(statement, column)));
    }
}

void AddValue(sqlite3_stmt *statement, int column, TRowStore::ColumnKind kind, TRowStore::RowBuilder &row)
{
    // Asked before the column is read as text: that call may convert the value, after which the
    // reported type is undefined.
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) {
        row.AddNull();
    } else if (kind == TRowStore::ColumnKind::Integer) {
        if (type == SQLITE_INTEGER)
            row.AddInteger(sqlite3_column_int64(statement, column));
        else   // what another program stored that is not an integer, kept as stored
            row.AddValue(QtValue(statement, column));
    } else if (type == SQLITE_TEXT || type == SQLITE_INTEGER) {
        // SQLite renders an integer as its decimal digits, as QString::number would.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        // The byte count is taken after the text call, so it is the length of the UTF-8 form: the
        // integer 42 gives 2.
        row.AddText(std::string_view(text, std::size_t(sqlite3_column_bytes(statement, column))));
    } else {
        const QByteArray utf8 = QtValue(statement, column).toString().toUtf8();
        row.AddText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
}

} // namespace

bool TSqliteFetch::Available(const QSqlDatabase &db)
{
    return HandleOf(db) != nullptr;
}

sqlite3 *TSqliteFetch::Handle(const QSqlDatabase &db)
{
    return HandleOf(db);
}

void TSqliteFetch::Fail(sqlite3 *db)
{
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    throw EDatabaseError(text);
}

bool TSqliteFetch::FetchRows(sqlite3 *db, sqlite3_stmt *statement, const QList<int> &resultColumns, TRowStore &store,
                             std::vector<TRowStore::Record> *records, std::size_t most)
{
    TRowStore::RowBuilder row(store);
    const int count = int(resultColumns.size());
    for (std::size_t read = 0; most == 0 || read < most; ++read) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            // Trimming waits for the end of the result, as a call stopped by most may be followed
            // by another that appends.
            store.Squeeze();
            if (records)
                records->shrink_to_fit();
            return false;
        }
        if (rc != SQLITE_ROW)
            Fail(db);
        // With resultColumns {2, 0}, store column 0 takes result column 2, converted by the kind
        // of store column 0.
        for (int c = 0; c < count; ++c)
            AddValue(statement, resultColumns[c], store.Kind(c), row);
        const TRowStore::Record record = row.Finish();
        if (records)
            records->push_back(record);
    }
    // True says only that the limit came before SQLITE_DONE: with most = 2 and exactly two rows
    // this call returns true, and the next adds nothing and returns false.
    return true;
}

void TSqliteFetch::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

void TSqliteFetch::Finalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

TSqliteFetch::Connection TSqliteFetch::OpenReadOnly(const QByteArray &path, int busyMs)
{
    sqlite3 *opened = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may hand out a handle even when the open fails, and that one must be closed too, so
    // it is owned before rc is looked at.
    Connection db(opened);
    if (rc != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(opened, busyMs);
    return db;
}

TSqliteFetch::Statement TSqliteFetch::Prepare(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *raw = nullptr;
    // Only the first statement in sql is compiled. Text holding nothing but blanks or comments
    // succeeds yet leaves raw null, so the caller gets null there as well.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
        return nullptr;
    return Statement(raw);
}

void TSqliteFetch::Fetch(const QSqlDatabase &db, const QString &sql, const QList<int> &resultColumns,
                         TRowStore &store, std::vector<TRowStore::Record> &records)
{
    sqlite3 *handle = HandleOf(db);
    if (!handle)
        throw EDatabaseError(DbMessages::NotSqliteDatabase());
    const Statement statement = Prepare(handle, sql.toUtf8());
    if (!statement)
        Fail(handle);
    FetchRows(handle, statement.get(), resultColumns, store, &records);
}

bool TSqliteFetch::FetchFile(const QString &path, const QString &sql, TRowStore &store,
                             std::vector<TRowStore::Record> &records)
{
    const Connection db = OpenReadOnly(path.toUtf8(), 5000);
    return db && FetchWhole(db.get(), sql, store, records);
}

bool TSqliteFetch::FetchWhole(sqlite3 *opened, const QString &sql, TRowStore &store, std::vector<TRowStore::Record> &records)
{
    const Statement statement = Prepare(opened, sql.toUtf8());
    if (!statement)
        return false;
    sqlite3_stmt *raw = statement.get();
    QVector<TRowStore::ColumnKind> kinds;
    QList<int> columns;
    for (int c = 0; c < sqlite3_column_count(raw); ++c) {
        // An expression such as count(*) has no declared type; the null pointer becomes an empty
        // array and the column is held as text. BIGINT contains INT and is held as an integer.
        const QByteArray type = QByteArray(sqlite3_column_decltype(raw, c)).toUpper();
        kinds.append(type.contains("INT") ? TRowStore::ColumnKind::Integer : TRowStore::ColumnKind::Text);
        columns.append(c);
    }
    store.SetColumns(kinds);
    try {
        FetchRows(opened, raw, columns, store, &records);
    } catch (const EDatabaseError &) {
        // A failure can come after some rows were appended; they are dropped so that false never
        // leaves a partial result.
        store.Clear();
        records.clear();
        return false;
    }
    return true;
}

void TSqliteFetch::FetchFile(const QString &path, const QString &sql, const QList<int> &resultColumns,
                             QStringList &names, TRowStore &store, std::vector<TRowStore::Record> &records)
{
    sqlite3 *opened = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the check, so the throw in Fail closes the handle, and only after its message
    // has been copied.
    const Connection db(opened);
    if (rc != SQLITE_OK)
        Fail(opened);   // with the text of the open that failed
    sqlite3_busy_timeout(opened, 5000);
    FetchOn(opened, sql, resultColumns, names, store, records);
}

void TSqliteFetch::FetchOn(sqlite3 *db, const QString &sql, const QList<int> &resultColumns, QStringList &names,
                           TRowStore &store, std::vector<TRowStore::Record> &records)
{
    const Statement statement = Prepare(db, sql.toUtf8());
    if (!statement)
        Fail(db);
    sqlite3_stmt *raw = statement.get();
    for (int c = 0; c < sqlite3_column_count(raw); ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(raw, c)));
    // The names are filled in before this check, so a caller whose columns no longer fit gets them
    // with no rows. It also keeps FetchRows from asking for a result column past the last.
    if (resultColumns.size() != store.ColumnCount()
        || std::any_of(resultColumns.begin(), resultColumns.end(), [&](int c) { return c >= names.size(); }))
        return;   // the columns changed: the caller sees it in names
    FetchRows(db, raw, resultColumns, store, &records);
}
