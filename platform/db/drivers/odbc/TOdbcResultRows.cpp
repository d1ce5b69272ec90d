/*
 * Reads query rows through an ODBC statement handle, or through Qt when the query has none. The
 * constructors record how each column is to be read, SkipToRows moves on to a result that has
 * columns and records them again, and Next reads a whole row into m_row, from which Value answers.
 * A failure is kept in m_error, so a false from SkipToRows or Next means the end only when Error()
 * is not valid.
 */
#include "platform/db/drivers/odbc/TOdbcResultRows.h"

#include "platform/db/drivers/odbc/TOdbcHandles.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>


TOdbcResultRows::TOdbcResultRows(QSqlQuery &query)
    : m_query(&query), m_statement(TOdbcHandles::Handle(query))
{
    DescribeColumns();
}

TOdbcResultRows::TOdbcResultRows(void *statement) : m_statement(statement)
{
    DescribeColumns();
}

bool TOdbcResultRows::SkipToRows()
{
    // Results without columns, such as the row count of an UPDATE ahead of a SELECT, are passed
    // over. With a QSqlQuery the step goes through Qt, so that its record and the ODBC statement
    // stay on the same result.
    if (!m_query) {
        for (;;) {
            SQLSMALLINT count = 0;
            if (SQL_SUCCEEDED(SQLNumResultCols(m_statement, &count)) && count > 0)
                break;
            const SQLRETURN r = SQLMoreResults(m_statement);
            if (r == SQL_NO_DATA)
                return false;
            if (!SQL_SUCCEEDED(r)) {
                SetOdbcError(QStringLiteral("Unable to fetch last"));
                return false;
            }
        }
    } else {
        while (m_query->record().isEmpty()) {
            if (!m_query->nextResult()) {
                if (m_query->lastError().isValid())
                    m_error = m_query->lastError();
                return false;
            }
        }
    }
    // The kinds recorded by the constructor belong to the result it saw, which may not be this
    // one.
    DescribeColumns();
    return true;
}

QSqlError TOdbcResultRows::OdbcError(void *statement, const QString &what, QSqlError::ErrorType type, bool withState)
{
    QStringList texts;
    QStringList natives;
    QString state;
    // Diagnostic records count from 1 and the loop ends at the first number without one. They
    // describe the last call on the handle, so this must run before any other call replaces them.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, record, sqlState, &nativeError, message,
                                           SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        // The length given is that of the full message, even when it was cut to fit: of 1500
        // characters the buffer holds 1023 and the terminator.
        texts.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(message),
                                        qMin<qsizetype>(length, qsizetype(std::size(message)) - 1)));
        natives.append(QString::number(nativeError));
        if (record == 1)
            state = QString::fromUtf16(reinterpret_cast<const char16_t *>(sqlState), 5);
    }
    return QSqlError(QStringLiteral("QODBC: ") + what, texts.join(u' ') + (!withState || state.isEmpty() ? QString() : QStringLiteral(", ") + state),
                     type, natives.join(u';'));
}

void TOdbcResultRows::DescribeColumns()
{
    // Cleared first, so a query without a handle has no kinds; Next does not use them in that
    // case.
    m_kinds.clear();
    if (!m_statement)
        return;
    for (const Column &column : DescribeColumns(m_statement))
        m_kinds.append(column.kind);
}

QList<TOdbcResultRows::Column> TOdbcResultRows::DescribeColumns(void *statement)
{
    QList<Column> columns;
    SQLSMALLINT count = 0;
    // A statement that cannot tell its column count is treated as having no columns.
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &count)))
        count = 0;
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        Column column;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLSMALLINT nameLength = 0;
        SQLWCHAR name[256] = {};
        SQLDescribeColW(statement, c, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size, &digits, &nullable);
        // The reported length may exceed the buffer, so a name is cut at 255 characters.
        column.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                         qBound(qsizetype(0), qsizetype(nameLength), qsizetype(std::size(name)) - 1));
        column.type = type;
        column.size = size;
        switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_BIT:
            column.kind = Kind::Integer;
            break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            column.kind = Kind::Real;
            break;
        // decimal(10,0) becomes Decimal, while decimal(10,2) becomes Text, so that 12.50 keeps its
        // digits exactly. The type name is asked for only when there are decimals.
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            // Whole numbers by their type: no decimals, or money (which always has four).
            column.kind = digits == 0 || IsMoney(statement, c) ? Kind::Decimal : Kind::Text;
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            column.kind = Kind::Bytes;
            break;
        default:                 // texts, and what reads exactly as text (decimals, dates, GUIDs)
            column.kind = Kind::Text;
            break;
        }
        columns.append(column);
    }
    return columns;
}

bool TOdbcResultRows::Next()
{
    // Emptied first, so after the end or a failed fetch Value no longer gives the previous row.
    m_row.clear();
    if (!m_statement) {
        if (!m_query->next()) {
            if (m_query->lastError().isValid())
                m_error = m_query->lastError();
            return false;
        }
        const int count = m_query->record().count();
        for (int c = 0; c < count; ++c)
            m_row.append(m_query->value(c));
        return true;
    }
    const SQLRETURN r = SQLFetch(m_statement);
    if (r == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(r)) {
        SetOdbcError(QStringLiteral("Unable to fetch next"));
        return false;
    }
    // The values are read at once and from left to right, because a driver may refuse SQLGetData
    // for a column before the last one read.
    for (int c = 0; c < m_kinds.size(); ++c) {
        m_row.append(ReadOdbcValue(c, m_kinds[c]));
        // A failed read also yields a value, an empty one, so m_error is what tells it from real
        // data.
        if (m_error.isValid())
            return false;
    }
    return true;
}

QVariant TOdbcResultRows::Value(int column) const
{
    // A column outside the row gives an invalid QVariant, the same as a NULL.
    return m_row.value(column);
}

QVariant TOdbcResultRows::ReadOdbcValue(int column, Kind kind)
{
    SQLLEN indicator = 0;
    switch (kind) {
    case Kind::Integer: {
        // The driver converts any integer width, and a bit, to 64 bits. On NULL it leaves value
        // alone, so the indicator decides.
        SQLBIGINT value = 0;
        if (!SQL_SUCCEEDED(SQLGetData(m_statement, SQLUSMALLINT(column + 1), SQL_C_SBIGINT, &value, 0, &indicator))) {
            SetOdbcError(QStringLiteral("Unable to read a value"));
            return {};
        }
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(value));
    }
    case Kind::Real: {
        double value = 0;
        if (!SQL_SUCCEEDED(SQLGetData(m_statement, SQLUSMALLINT(column + 1), SQL_C_DOUBLE, &value, 0, &indicator))) {
            SetOdbcError(QStringLiteral("Unable to read a value"));
            return {};
        }
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(value);
    }
    case Kind::Bytes: {
        bool isNull = false;
        // Bytes have no terminator, hence the 0. The bytes 0A FF give "0x0AFF", and an empty value
        // gives "0x", distinct from NULL.
        const QByteArray bytes = ReadPieces(column, SQL_C_BINARY, 0, isNull);
        return isNull ? QVariant() : QVariant(QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper()));
    }
    case Kind::Decimal:
    case Kind::Text:
        break;
    }
    bool isNull = false;
    const QByteArray bytes = ReadPieces(column, SQL_C_WCHAR, int(sizeof(SQLWCHAR)), isNull);
    if (isNull)
        return {};
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    // A money of "12.0000" becomes the integer 12, while "12.3400" stays text.
    return kind == Kind::Decimal ? WholeNumber(text) : QVariant(text);
}

bool TOdbcResultRows::IsMoney(void *statement, int column)
{
    SQLWCHAR name[32] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(statement, SQLUSMALLINT(column), SQL_DESC_TYPE_NAME, name, sizeof name, &length, nullptr)))
        return false;
    // The length comes in bytes: "smallmoney" gives 20, which is 10 characters.
    const QString type = QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                            qMin<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), std::size(name) - 1));
    return type.compare(QLatin1String("money"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("smallmoney"), Qt::CaseInsensitive) == 0;
}

QVariant TOdbcResultRows::WholeNumber(const QString &text)
{
    // "12.0000", "-3", ".0000" (a driver may leave out the 0 before the point)
    static const QRegularExpression whole(QStringLiteral("^\\s*([-+]?)(\\d*)(\\.0*)?\\s*$"));
    // For "12.0000" the groups are "", "12" and ".0000". "12.5" does not match, and "" or "-"
    // match with neither digits nor a point; all three come back as the text they were.
    const QRegularExpressionMatch match = whole.match(text);
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return text;
    bool ok = true;
    // ".0000" has no digits before the point and counts as 0. One past the 64-bit limit,
    // 9223372036854775808, fails to convert and stays text, so no digits are lost.
    const qlonglong value = match.captured(2).isEmpty() ? 0 : (match.captured(1) + match.captured(2)).toLongLong(&ok);
    return ok ? QVariant(value) : QVariant(text);
}

// Reads a value with SQLGetData in pieces until the driver has no more; the pieces are joined
// as bytes first, so a character split between two of them stays whole.
QByteArray TOdbcResultRows::ReadPieces(int column, short cType, int terminatorBytes, bool &isNull)
{
    QByteArray bytes;
    char buffer[8192];
    isNull = false;
    for (;;) {
        SQLLEN indicator = 0;
        // Each call continues where the last one stopped, and the indicator gives what was left
        // before the call. A text of 5000 characters is 10000 bytes: the first call delivers 8190,
        // the second reports the remaining 1810.
        const SQLRETURN r = SQLGetData(m_statement, SQLUSMALLINT(column + 1), cType, buffer, sizeof buffer, &indicator);
        if (r == SQL_NO_DATA)
            return bytes;
        if (!SQL_SUCCEEDED(r)) {
            SetOdbcError(QStringLiteral("Unable to read a value"));
            return {};
        }
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return {};
        }
        // The driver ends each text piece with a terminator inside the buffer, which must not get
        // between the joined pieces: 8190 bytes are usable for UTF-16, all 8192 for bytes.
        const qsizetype room = qsizetype(sizeof buffer) - terminatorBytes;
        // SQL_NO_TOTAL means the driver does not know the length, so the piece is taken as full
        // and reading goes on.
        const bool whole = r == SQL_SUCCESS && indicator != SQL_NO_TOTAL && indicator <= room;
        bytes.append(buffer, whole ? qsizetype(indicator) : room);
        if (whole)
            return bytes;
    }
}

void TOdbcResultRows::SetOdbcError(const QString &what)
{
    // Call it straight after the failed ODBC call, while its diagnostic records are still on the
    // handle.
    m_error = OdbcError(m_statement, what, QSqlError::StatementError, true);
}
