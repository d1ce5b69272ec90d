/*
 * Sends a statement twice in one query string, first wrapped with LIMIT 0 to learn its columns and
 * then as a binary COPY, and decodes the rows into a TRowStore. Read takes the results in the
 * order they come: those of the caller's leading statements, then the description, which goes to
 * bind, then the copy, whose messages TCopyParser turns into rows. A column type without a decoder
 * ends in an empty return with no error set, which tells the caller to read another way. Results
 * not wanted are still drained, because libpq takes no new query while one is pending.
 */
#include "platform/db/drivers/postgres/TPostgresFetch.h"

#include "platform/db/drivers/postgres/TPostgresTypes.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QVariant>

#include <libpq-fe.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// How the binary copy of a column of this type is read; nothing for a type left to Qt's driver.
enum class Decode { Boolean, Integer, Float8, Text };

// This list decides whether a whole result can be read here: one column that yields nullopt makes
// Read discard the copy. A type added here also needs its binary form handled in AddValue.
std::optional<Decode> DecodeOf(Oid type)
{
    switch (type) {
    case TPostgresTypes::Bool:
        return Decode::Boolean;
    case TPostgresTypes::Int2:
    case TPostgresTypes::Int4:
    case TPostgresTypes::Int8:
    case TPostgresTypes::ObjectId:
        return Decode::Integer;
    case TPostgresTypes::Float8:
        return Decode::Float8;
    case TPostgresTypes::Char:
    case TPostgresTypes::Name:
    case TPostgresTypes::Text:
    case TPostgresTypes::Unknown:
    case TPostgresTypes::Bpchar:
    case TPostgresTypes::Varchar:
        return Decode::Text;
    default:
        return std::nullopt;
    }
}

// The copy sends numbers with the high byte first, so they are assembled by shifts, whatever the
// byte order of the machine: 01 02 gives 1 * 256 + 2 = 258. Going through unsigned char keeps
// bytes of 0x80 and above from being sign-extended.
std::uint16_t Get16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t(u[0] << 8 | u[1]);
}

std::uint32_t Get32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Each byte is widened before its shift, since a high byte shifted by 24 as an int could reach
    // the sign bit.
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | std::uint32_t(u[3]);
}

std::uint64_t Get64(const char *p)
{
    return std::uint64_t(Get32(p)) << 32 | Get32(p + 4);
}

// The width comes from the field's length and the sign from the type.
std::int64_t IntegerOf(Oid type, const char *p, std::uint32_t length)
{
    switch (length) {
    case 2:
        return std::int16_t(Get16(p));
    case 4:
        // Object ids are unsigned: FF FF FF FF is 4294967295 for an ObjectId column but -1 for an
        // Int4 one.
        return type == TPostgresTypes::ObjectId ? std::int64_t(Get32(p)) : std::int64_t(std::int32_t(Get32(p)));
    default:
        return std::int64_t(Get64(p));
    }
}

// The binary copy of a result, message by message, into a store.
class TCopyParser
{
public:
    // The vectors, the column list and the store are held by reference and must outlive the
    // parser. The types must have passed DecodeOf already, as its result is dereferenced here
    // unchecked; Read makes a parser only when they have.
    TCopyParser(const std::vector<Oid> &types, const QList<int> &resultColumns, TRowStore &store,
                std::vector<TRowStore::Record> &records)
        : m_types(types), m_columns(resultColumns), m_store(store), m_records(records), m_row(store)
    {
        for (const Oid type : types)
            m_decodes.push_back(*DecodeOf(type));
        m_fields.resize(types.size());
    }

    // One message of the copy; false when it breaks the format.
    bool Take(const char *data, std::size_t size)
    {
        std::string_view rest(data, size);
        if (!m_pending.empty()) {
            // A message need not end where a row does, so bytes left over from the last one go in
            // front of the new ones and both are parsed as one run.
            m_pending.append(rest);
            rest = m_pending;
        }
        const std::size_t used = Parse(rest);
        if (m_broken)
            return false;
        // rest may be a view into m_pending itself, so the tail is copied out before m_pending is
        // overwritten.
        const std::string left(rest.substr(used));
        m_pending = left;
        return true;
    }
    // True only once the end marker has been seen with no bytes behind it; Read uses this to tell
    // a complete copy from one cut short.
    bool Finished() const { return m_ended && m_pending.empty(); }

private:
    // Points into the bytes being parsed, so it holds good only until AddRow has used it. A length
    // of -1 is NULL, while 0 is an empty value.
    struct Field
    {
        const char *data = nullptr;
        std::int32_t length = -1;
    };

    // Parses what is whole of the bytes given; returns how many it used.
    std::size_t Parse(std::string_view bytes)
    {
        static constexpr char kSignature[] = "PGCOPY\n\377\r\n";
        std::size_t at = 0;
        if (!m_header) {
            // The fixed header is 19 bytes: 11 of signature, 4 of flags and 4 holding the length
            // of an extension, which is skipped. Returning 0 keeps the bytes for the next message.
            if (bytes.size() < 19)
                return 0;
            if (std::memcmp(bytes.data(), kSignature, 11) != 0) {
                m_broken = true;
                return 0;
            }
            const std::size_t extension = Get32(bytes.data() + 15);
            if (bytes.size() < 19 + extension)
                return 0;
            at = 19 + extension;
            m_header = true;
        }
        while (!m_ended && bytes.size() - at >= 2) {
            // Each row opens with its field count; -1 in that place is the end marker.
            const auto count = std::int16_t(Get16(bytes.data() + at));
            if (count == -1) {
                m_ended = true;
                return at + 2;
            }
            // Another negative count turns into a huge std::size_t here and is refused as well.
            if (std::size_t(count) != m_types.size()) {
                m_broken = true;
                return at;
            }
            std::size_t p = at + 2;
            for (Field &field : m_fields) {
                // A row cut off in the middle returns the position of its start, so it is parsed
                // again from its first byte when more arrives. Nothing of it has reached the
                // store, since AddRow runs only after the last field is found whole.
                if (bytes.size() - p < 4)
                    return at;
                field.length = std::int32_t(Get32(bytes.data() + p));
                p += 4;
                field.data = bytes.data() + p;
                if (field.length > 0) {
                    if (bytes.size() - p < std::size_t(field.length))
                        return at;
                    p += std::size_t(field.length);
                }
            }
            AddRow();
            // Moves on only past a complete row. An Int4 and a NULL take 2 + (4 + 4) + 4 = 14
            // bytes.
            at = p;
        }
        return at;
    }

    void AddRow()
    {
        // Goes by store column, not by result column, so the store may take a subset of the result
        // or another order: m_columns of {2, 0} puts the third field first.
        for (int c = 0; c < m_columns.size(); ++c)
            AddValue(c, m_columns[c]);
        m_records.push_back(m_row.Finish());
    }

    void AddValue(int storeColumn, int resultColumn)
    {
        const Field &field = m_fields[std::size_t(resultColumn)];
        if (field.length < 0) {
            m_row.AddNull();
            return;
        }
        const auto length = std::uint32_t(field.length);
        // The store column's kind is set by bind, independently of the type the server sends, so
        // integers and text are each handled for both kinds.
        const bool integerColumn = m_store.Kind(storeColumn) == TRowStore::ColumnKind::Integer;
        switch (m_decodes[std::size_t(resultColumn)]) {
        case Decode::Integer: {
            const std::int64_t value = IntegerOf(m_types[std::size_t(resultColumn)], field.data, length);
            if (integerColumn) {
                m_row.AddInteger(value);
            } else {
                // An integer bound to a column that is not of Integer kind is stored as its
                // decimal digits.
                const std::string digits = std::to_string(value);
                m_row.AddText(digits);
            }
            return;
        }
        case Decode::Text:
            if (integerColumn)
                m_row.AddValue(QString::fromUtf8(field.data, qsizetype(length)));
            else
                m_row.AddText(std::string_view(field.data, length));
            return;
        case Decode::Boolean:
            m_row.AddValue(QVariant(length > 0 && field.data[0] != 0));
            return;
        case Decode::Float8: {
            const std::uint64_t bits = Get64(field.data);
            double value = 0;
            // The bits are copied into the double because reading them through a cast pointer
            // would break the aliasing rules.
            std::memcpy(&value, &bits, sizeof value);
            m_row.AddValue(QVariant(value));
            return;
        }
        }
    }

    const std::vector<Oid> &m_types;
    std::vector<Decode> m_decodes;
    const QList<int> &m_columns;
    TRowStore &m_store;
    std::vector<TRowStore::Record> &m_records;
    TRowStore::RowBuilder m_row;
    std::vector<Field> m_fields;
    std::string m_pending;
    bool m_header = false;
    bool m_ended = false;
    bool m_broken = false;
};

} // namespace

// result may be null: libpq then reports no SQLSTATE and the text comes from the connection.
// Without a SQLSTATE the text ends in "()" and the code is empty.
QSqlError TPostgresFetch::ResultError(pg_conn *conn, pg_result *result)
{
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString code = state ? QString::fromLatin1(state) : QString();
    // The connection's message, as QPSQL gives it: after a lost connection it holds what the
    // server said before it went (the result's holds only the loss).
    const char *message = PQerrorMessage(conn);
    QString text = QString::fromUtf8(message && *message ? message : PQresultErrorMessage(result));
    text += QStringLiteral("(%1)").arg(code);
    // Judged by the connection's state, not the SQLSTATE, so a statement that failed because the
    // link dropped counts as a connection error.
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"), text,
                     lost ? QSqlError::ConnectionError : QSqlError::StatementError, code);
}

namespace {

// Takes what is left of the copy out of the connection and drops it.
void DrainCopy(PGconn *conn)
{
    char *buffer = nullptr;
    // Waits for each message and stops at -1 (end of the copy) or -2 (failure); either way the
    // caller goes on with PQgetResult to learn the outcome.
    while (PQgetCopyData(conn, &buffer, 0) > 0)
        PQfreemem(buffer);
}

// Every result still coming, dropped (a copy under way read to its end).
void DrainResults(PGconn *conn)
{
    while (PGresult *result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        // The copy has to be read out here, as PQgetResult would otherwise keep reporting the same
        // copy state and the loop would not end.
        if (status == PGRES_COPY_OUT)
            DrainCopy(conn);
        if (PQstatus(conn) == CONNECTION_BAD)
            return;
    }
}

QByteArray WithoutTrailingSemicolon(const QString &sql)
{
    // Trims again after each semicolon, so "SELECT 1 ; ; " becomes "SELECT 1". Read puts the text
    // inside parentheses, where a semicolon would be a syntax error.
    QString text = sql.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    return text.toUtf8();
}

} // namespace

pg_conn *TPostgresFetch::Handle(const QSqlDatabase &db)
{
    if (!db.isOpen() || db.driverName() != QLatin1String("QPSQL"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt registers the handle under the struct's own name.
    if (!handle.isValid() || (std::strcmp(handle.typeName(), "pg_conn*") != 0 && std::strcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds the pointer, so its data is the address of that pointer. The connection
    // stays the driver's, and the caller must not close it.
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    return conn && PQstatus(conn) == CONNECTION_OK ? conn : nullptr;
}

bool TPostgresFetch::Readable(const QString &sql)
{
    const QByteArray statement = WithoutTrailingSemicolon(sql);
    // Any semicolon left inside refuses the statement, even one in a literal such as 'a;b'; the
    // SQL is not parsed to tell them apart.
    return !statement.isEmpty() && !statement.contains(';');
}

QList<int> TPostgresFetch::BindAll(const QSqlRecord &result, TRowStore &store)
{
    QVector<TRowStore::ColumnKind> kinds;
    QList<int> columns;
    for (int c = 0; c < result.count(); ++c) {
        const int type = result.field(c).metaType().id();
        kinds.append(type == QMetaType::Int || type == QMetaType::LongLong ? TRowStore::ColumnKind::Integer
                                                                            : TRowStore::ColumnKind::Text);
        columns.append(c);
    }
    store.SetColumns(kinds);
    return columns;
}

QSqlError TPostgresFetch::ConnectionError(pg_conn *conn, const QString &what)
{
    return QSqlError(QStringLiteral("QPSQL: ") + what, QString::fromUtf8(PQerrorMessage(conn)), QSqlError::ConnectionError);
}

std::optional<QSqlRecord> TPostgresFetch::Read(pg_conn *conn, const QString &sql, const Bind &bind, TRowStore &store,
                                               std::vector<TRowStore::Record> &records, QSqlError &error,
                                               const QByteArray &before, int beforeResults,
                                               const std::function<void(pg_result *)> &onBefore)
{
    const QByteArray statement = WithoutTrailingSemicolon(sql);
    // The LIMIT 0 query comes first so that the column types are known, and bind has set up the
    // store, before the first row arrives.
    const QByteArray text = before + "SELECT * FROM (" + statement + ") AS q LIMIT 0; COPY (" + statement
        + ") TO STDOUT (FORMAT binary);";
    if (!PQsendQuery(conn, text.constData())) {
        error = ConnectionError(conn, QStringLiteral("Unable to send query"));
        return std::nullopt;
    }
    std::optional<QSqlRecord> record;
    std::vector<Oid> types;
    QList<int> columns;
    bool readable = true;
    bool brokenCopy = false;
    int results = 0;
    while (PGresult *result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        // beforeResults must equal the number of results that `before` produces: one too few and a
        // leading result could be taken for the column description.
        if (results++ < beforeResults) {
            // Only the first failure is kept. An error already set on entry would make the read
            // fail at the end, so the caller passes an empty one.
            if (status == PGRES_FATAL_ERROR && !error.isValid())
                error = TPostgresFetch::ResultError(conn, result);
            if (onBefore)
                onBefore(result);
            PQclear(result);
            continue;
        }
        if (status == PGRES_TUPLES_OK && !record) {
            record.emplace();
            for (int c = 0; c < PQnfields(result); ++c) {
                types.push_back(PQftype(result, c));
                readable = readable && DecodeOf(types.back()).has_value();
                record->append(QSqlField(QString::fromUtf8(PQfname(result, c)), QMetaType(TPostgresTypes::QtTypeOf(types.back()))));
            }
            PQclear(result);
            // bind is not called for a result that cannot be decoded, so the caller's store setup
            // is left for the other way of reading.
            if (readable) {
                try {
                    columns = bind(*record);
                } catch (...) {
                    // The copy is still on its way when bind throws; it is drained first so that
                    // the connection can be used again. The description's result has been cleared
                    // above, so the exception leaks nothing.
                    DrainResults(conn);
                    throw;
                }
            }
            continue;
        }
        if (status == PGRES_FATAL_ERROR && !error.isValid())
            error = TPostgresFetch::ResultError(conn, result);
        PQclear(result);
        if (status != PGRES_COPY_OUT)
            continue;
        // The server sends the copy whether or not its columns can be decoded, so it must be taken
        // off the connection.
        if (!record || !readable) {
            DrainCopy(conn);
            continue;
        }
        TCopyParser parser(types, columns, store, records);
        char *buffer = nullptr;
        int size = 0;
        while ((size = PQgetCopyData(conn, &buffer, 0)) > 0) {
            const bool ok = parser.Take(buffer, std::size_t(size));
            PQfreemem(buffer);
            if (!ok) {
                brokenCopy = true;
                DrainCopy(conn);
                break;
            }
        }
        // -2 is a failure of the copy call itself; a failure reported by the server comes as a
        // later result in the outer loop.
        if (size == -2 && !error.isValid())
            error = ConnectionError(conn, QStringLiteral("Unable to read the rows"));
        // After a normal end of the copy, a missing end marker or leftover bytes also count as a
        // broken format.
        brokenCopy = brokenCopy || (size == -1 && !parser.Finished());
    }
    if (PQstatus(conn) == CONNECTION_BAD && !error.isValid())
        error = ConnectionError(conn, QStringLiteral("Unable to read the rows"));
    if (!error.isValid() && brokenCopy)
        error = QSqlError(QStringLiteral("QPSQL: Unable to read the rows"), QStringLiteral("the rows came in a form not understood"),
                          QSqlError::StatementError);
    // Rows may have been added before the failure showed, so the store and its records are emptied
    // together.
    if (error.isValid() || !readable) {
        store.Clear();
        records.clear();
        return std::nullopt;
    }
    store.Squeeze();
    records.shrink_to_fit();
    return record;
}
