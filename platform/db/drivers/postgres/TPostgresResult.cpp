/*
 * Runs statements with values through libpq's parameterized calls and wraps each PGresult in a
 * QSqlResult, so callers read it as an ordinary QSqlQuery. The SQL is renumbered to "$n"
 * placeholders and the values become text; results come back as text too, and data() converts them
 * by column type. Execute sends one statement and ExecuteAll a pipeline of them; both return
 * nothing without an error when the work should go to Qt's driver. The rows are all in memory once
 * a result exists, so fetching only moves a position.
 */
#include "platform/db/drivers/postgres/TPostgresResult.h"

#include "platform/db/drivers/postgres/TPostgresFetch.h"
#include "platform/db/drivers/postgres/TPostgresTypes.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QTime>

#include <libpq-fe.h>

#include <string>

namespace {

// A value as libpq's text format takes it; nothing for NULL.
std::optional<QByteArray> TextOf(const QVariant &value)
{
    // A null variant of whatever type becomes SQL NULL, while an empty string stays an empty
    // string.
    if (value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QByteArray(value.toBool() ? "true" : "false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to come back as exactly the same
        // value.
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        // The hexadecimal form of bytea: bytes 01 FF become \x01ff.
        return "\\x" + value.toByteArray().toHex();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
    default:
        return value.toString().toUtf8();
    }
}

} // namespace

// Literals, quoted names and comments are copied whole, so a "?" in them is not counted: "a = ?
// AND b = '?' AND c = ?" gives $1 and $2, with '?' untouched and a count of 2. Scanning single
// bytes is sound because UTF-8 never uses ASCII bytes inside a longer character.
QByteArray TPostgresResult::Numbered(const QString &sql, int &count)
{
    const QByteArray text = sql.toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            // To the closing quote; a doubled one stays inside.
            const qsizetype start = i;
            for (++i; i < text.size(); ++i) {
                if (text[i] == c && !(i + 1 < text.size() && text[i + 1] == c))
                    break;
                // Skips the second quote of a doubled pair, so 'it''s' is one literal.
                if (text[i] == c)
                    ++i;
            }
            out.append(text.mid(start, i - start + 1));
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const qsizetype end = text.indexOf('\n', i);
            const qsizetype stop = end < 0 ? text.size() : end;
            out.append(text.mid(i, stop - i));
            // Stops one short because the loop's own increment follows; the newline is then copied
            // as an ordinary character.
            i = stop - 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const qsizetype end = text.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            out.append(text.mid(i, stop - i));
            i = stop - 1;
        } else if (c == '?') {
            out.append('$').append(QByteArray::number(++count));
        } else {
            out.append(c);
        }
    }
    return out;
}

namespace {

// A statement as libpq takes it: "$n" placeholders and each value as text (null for NULL).
struct TLibpqStatement
{
    QByteArray sql;
    int count = 0;
    std::vector<std::optional<QByteArray>> texts;
    std::vector<const char *> parameters;

    TLibpqStatement(const QString &statement, const QVariantList &values)
    {
        sql = TPostgresResult::Numbered(statement, count);
        for (const QVariant &value : values)
            texts.push_back(TextOf(value));
        // These pointers lead into texts, which must stay alive and unchanged until the statement
        // has been sent.
        for (const std::optional<QByteArray> &text : texts)
            parameters.push_back(text ? text->constData() : nullptr);
    }
    // With too few or too many values nothing is sent from here.
    bool Fits() const { return count == int(texts.size()); }
};

bool Succeeded(const PGresult *result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

} // namespace

std::optional<QSqlQuery> TPostgresResult::Execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                                  QSqlError &error)
{
    pg_conn *conn = TPostgresFetch::Handle(db);
    // Starting another command now would disturb the result still being read on this shared
    // connection.
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        return std::nullopt;
    const TLibpqStatement statement(sql, values);
    if (!statement.Fits())
        return std::nullopt;   // Qt's driver says what is wrong
    // The null arrays leave the types to the server and mark each parameter as text; the final 0
    // asks for text results, which data() relies on.
    PGresult *result = PQexecParams(conn, statement.sql.constData(), statement.count, nullptr, statement.parameters.data(),
                                    nullptr, nullptr, 0);
    // A null result, as after a failed send, has the status PGRES_FATAL_ERROR and so takes the
    // error path below.
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = TPostgresFetch::ResultError(conn, result);
        PQclear(result);
        return std::nullopt;
    }
    // The query owns the new object, which owns the PGresult and clears it in its destructor.
    return QSqlQuery(new TPostgresResult(db.driver(), result));
}

std::optional<std::vector<QSqlQuery>> TPostgresResult::ExecuteAll(const QSqlDatabase &db,
                                                                 const QList<TSqlStatement> &statements, QSqlError &error)
{
    pg_conn *conn = TPostgresFetch::Handle(db);
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE || PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
        return std::nullopt;
    std::vector<TLibpqStatement> sent;
    sent.reserve(statements.size());
    for (const TSqlStatement &statement : statements) {
        sent.emplace_back(statement.sql, statement.values);
        // Every statement is checked before pipeline mode is entered, so a mismatch returns with
        // the connection untouched and nothing run.
        if (!sent.back().Fits())
            return std::nullopt;
    }
    if (!PQenterPipelineMode(conn))
        return std::nullopt;
    bool queued = true;
    for (const TLibpqStatement &statement : sent) {
        queued = queued && PQsendQueryParams(conn, statement.sql.constData(), statement.count, nullptr,
                                              statement.parameters.data(), nullptr, nullptr, 0);
    }
    // The sync is what ends the reading loop below: its own result comes after those of all the
    // statements.
    queued = queued && PQpipelineSync(conn);
    std::vector<QSqlQuery> results;
    // Every result is read, up to the sync, whatever failed: the connection is left as it was.
    while (queued) {
        PGresult *result = PQgetResult(conn);
        if (!result) {
            // In a pipeline, null normally only separates one statement's results from the next,
            // but on a lost connection it would come back forever.
            if (PQstatus(conn) != CONNECTION_OK)
                break;
            continue;   // the end of one statement's results
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        // Stands for a statement skipped after an earlier failure. It has no error of its own, and
        // the first failure is already recorded.
        if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(result);
            continue;
        }
        if (!Succeeded(result) || error.isValid()) {
            if (!error.isValid())
                error = TPostgresFetch::ResultError(conn, result);
            PQclear(result);
            continue;
        }
        results.emplace_back(new TPostgresResult(db.driver(), result));
    }
    if (!queued && !error.isValid())
        error = TPostgresFetch::ResultError(conn, nullptr);
    PQexitPipelineMode(conn);
    // Each statement should leave one result. Fewer of them with no error noted, as when the
    // connection drops between results, is reported as a failure too.
    if (!error.isValid() && results.size() != std::size_t(statements.size()))
        error = TPostgresFetch::ResultError(conn, nullptr);
    return results;
}

// Takes over the result, which must not be null or cleared elsewhere afterwards.
TPostgresResult::TPostgresResult(const QSqlDriver *driver, pg_result *result) : QSqlResult(driver), m_result(result)
{
    setForwardOnly(true);
    setSelect(PQnfields(result) > 0);
    m_rows = PQresultStatus(result) == PGRES_TUPLES_OK ? PQntuples(result) : 0;
    const char *affected = PQcmdTuples(result);
    // The command's own count is used when it has one: "UPDATE 3" gives 3. A statement such as
    // CREATE TABLE has an empty count and gives -1, meaning unknown.
    m_affected = affected && *affected ? std::atoi(affected) : (isSelect() ? m_rows : -1);
    setActive(true);
    setAt(QSql::BeforeFirstRow);
}

TPostgresResult::~TPostgresResult()
{
    PQclear(m_result);
}

QVariant TPostgresResult::data(int field)
{
    // Off a row, outside the columns or on NULL, the answer is a null variant that still carries
    // the column's type. The range tests come first, so libpq is asked about a value only at a
    // valid place.
    if (at() < 0 || field < 0 || field >= PQnfields(m_result) || PQgetisnull(m_result, at(), field))
        return QVariant(QMetaType(TPostgresTypes::QtTypeOf(PQftype(m_result, field))));
    const char *value = PQgetvalue(m_result, at(), field);
    const int length = PQgetlength(m_result, at(), field);
    switch (TPostgresTypes::QtTypeOf(PQftype(m_result, field))) {
    case QMetaType::Bool:
        return QVariant(value[0] == 't');
    case QMetaType::Int:
        // fromRawData wraps libpq's buffer without a copy, which is enough as the number is parsed
        // before the expression ends.
        return QVariant(QByteArray::fromRawData(value, length).toInt());
    case QMetaType::LongLong:
        return QVariant(QByteArray::fromRawData(value, length).toLongLong());
    case QMetaType::Double:
        return QVariant(QByteArray::fromRawData(value, length).toDouble());
    case QMetaType::QByteArray: {
        std::size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
        // Copied because the unescaped buffer belongs to libpq and is freed on the next line.
        const QByteArray array(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(array);
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(value, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(value, length), Qt::ISODateWithMs));
    case QMetaType::QDateTime:
        return QVariant(QDateTime::fromString(QString::fromLatin1(value, length), Qt::ISODateWithMs));
    default:
        return QVariant(QString::fromUtf8(value, length));
    }
}

bool TPostgresResult::isNull(int field)
{
    return at() < 0 || PQgetisnull(m_result, at(), field);
}

bool TPostgresResult::reset(const QString &)
{
    // The object stands for a statement already run, so it cannot be given another query.
    return false;
}

bool TPostgresResult::fetch(int row)
{
    // A row out of range leaves the position where it was. QSqlResult's own fetchNext comes
    // through here with at() + 1, so this also ends a loop over the rows.
    if (row < 0 || row >= m_rows)
        return false;
    setAt(row);
    return true;
}

bool TPostgresResult::fetchFirst()
{
    return fetch(0);
}

bool TPostgresResult::fetchLast()
{
    // With no rows this asks for row -1, which fetch refuses.
    return fetch(m_rows - 1);
}

int TPostgresResult::size()
{
    // -1 tells Qt the size is unknown, which sets a statement without columns apart from a SELECT
    // that found no rows.
    return isSelect() ? m_rows : -1;
}

int TPostgresResult::numRowsAffected()
{
    return m_affected;
}

QSqlRecord TPostgresResult::record() const
{
    QSqlRecord record;
    // Built from the result's description alone, so it is available before a row is fetched. The
    // types come from the same mapping that data() uses, so fields and values agree.
    for (int c = 0; c < PQnfields(m_result); ++c)
        record.append(QSqlField(QString::fromUtf8(PQfname(m_result, c)), QMetaType(TPostgresTypes::QtTypeOf(PQftype(m_result, c)))));
    return record;
}
