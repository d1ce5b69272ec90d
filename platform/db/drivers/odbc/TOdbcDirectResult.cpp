/*
 * Runs one SQL text on an ODBC statement handle allocated beside Qt's own and presents the outcome
 * as a QSqlResult. Execute binds the values, runs the text, describes the first result and hands
 * the object to a QSqlQuery, after which Qt drives it through the overrides. Rows come from
 * m_rows, which Describe builds anew for each result, while the row position and the active and
 * select flags live in the base class. The object owns the statement handle and frees it at the
 * end if the connection still stands.
 */
#include "platform/db/drivers/odbc/TOdbcDirectResult.h"

#include "platform/db/drivers/odbc/TOdbcHandles.h"
#include "platform/db/drivers/odbc/TOdbcResultRows.h"

#include <QSqlDriver>
#include <QSqlField>

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace {

// One value as it is bound: its bytes, their length (or SQL_NULL_DATA) and its ODBC types.
struct TBoundValue
{
    QByteArray bytes;
    SQLLEN indicator = 0;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 1;
};

// The QVariant's own type picks the binding. A type without a case here, an invalid QVariant
// included, goes as UTF-16 text through toString().
TBoundValue Bound(const QVariant &value)
{
    TBoundValue bound;
    auto fixed = [&bound](const auto &v, SQLSMALLINT cType, SQLSMALLINT sqlType) {
        bound.bytes = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        bound.cType = cType;
        bound.sqlType = sqlType;
        bound.columnSize = 0;
    };
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        fixed(quint8(value.toBool() ? 1 : 0), SQL_C_BIT, SQL_BIT);
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        fixed(qint32(value.toInt()), SQL_C_SLONG, SQL_INTEGER);
        break;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        fixed(qint64(value.toLongLong()), SQL_C_SBIGINT, SQL_BIGINT);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        fixed(value.toDouble(), SQL_C_DOUBLE, SQL_DOUBLE);
        break;
    case QMetaType::QByteArray:
        bound.bytes = value.toByteArray();
        bound.cType = SQL_C_BINARY;
        // 8000 bytes still go as SQL_VARBINARY, 8001 as SQL_LONGVARBINARY. The maximum with 1
        // keeps an empty value from declaring a column size of 0.
        bound.sqlType = bound.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        bound.columnSize = SQLULEN(std::max<qsizetype>(1, bound.bytes.size()));
        break;
    default: {
        const QString text = value.toString();
        // The buffer is measured in bytes and columnSize in UTF-16 units: "abc" gives 6 bytes and
        // a size of 3.
        bound.bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        bound.cType = SQL_C_WCHAR;
        bound.sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        bound.columnSize = SQLULEN(std::max<qsizetype>(1, text.size()));
        break;
    }
    }
    // The indicator alone marks a null, so a null keeps the type chosen above: a null int still
    // goes as SQL_INTEGER.
    bound.indicator = value.isNull() ? SQL_NULL_DATA : SQLLEN(bound.bytes.size());
    return bound;
}

QSqlError StatementError(SQLHSTMT statement, const QString &what)
{
    return TOdbcResultRows::OdbcError(statement, what, QSqlError::StatementError);
}

} // namespace

std::optional<QSqlQuery> TOdbcDirectResult::Execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                                    int timeoutSeconds, QSqlError &error)
{
    // An empty return with error untouched means the statement was not run here; with error set,
    // binding or execution failed.
    SQLHDBC connection = TOdbcHandles::ConnectionHandle(db);
    if (!connection)
        return std::nullopt;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        return std::nullopt;       // Qt's driver says what is wrong
    // From here the result owns the handle, so each early return below frees it, after the error
    // text has been read from it.
    std::unique_ptr<TOdbcDirectResult> result(new TOdbcDirectResult(db.driver(), connection, statement));
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(std::max(0, timeoutSeconds))),
                   SQL_IS_UINTEGER);
    std::vector<TBoundValue> bound;
    bound.reserve(std::size_t(values.size()));
    // All values are converted before the first is bound: SQLBindParameter keeps the addresses of
    // the bytes and indicators and they are read at execution, so the vector must not change in
    // between.
    for (const QVariant &value : values)
        bound.push_back(Bound(value));
    for (std::size_t i = 0; i < bound.size(); ++i) {
        TBoundValue &b = bound[i];
        if (!SQL_SUCCEEDED(SQLBindParameter(statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.cType, b.sqlType, b.columnSize, 0,
                                            b.bytes.data(), SQLLEN(b.bytes.size()), &b.indicator))) {
            error = StatementError(statement, QStringLiteral("Unable to bind variable"));
            return std::nullopt;
        }
    }
    const SQLRETURN done = SQLExecDirectW(statement, const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(sql.utf16())),
                                          SQLINTEGER(sql.size()));
    // An UPDATE or DELETE that touches no row may return SQL_NO_DATA, which counts as done.
    if (!SQL_SUCCEEDED(done) && done != SQL_NO_DATA) {
        error = StatementError(statement, QStringLiteral("Unable to execute statement"));
        return std::nullopt;
    }
    // The bound buffers die when this function returns, so the handle must let go of their
    // addresses.
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    result->Describe();
    result->setActive(true);
    return QSqlQuery(result.release());
}

TOdbcDirectResult::TOdbcDirectResult(const QSqlDriver *driver, void *connection, void *statement)
    : QSqlResult(driver), m_connection(connection), m_statement(statement)
{
    setForwardOnly(true);
}

TOdbcDirectResult::~TOdbcDirectResult()
{
    // The rows hold the same raw handle, so they go before it is freed.
    m_rows.reset();
    if (StatementAlive())
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
}

bool TOdbcDirectResult::StatementAlive() const
{
    // A driver closed and opened again may have another connection handle; the statement went with
    // the old one and must not be freed a second time.
    const QSqlDriver *d = driver();
    return d && d->isOpen() && TOdbcHandles::ConnectionHandle(*d) == m_connection;
}

void TOdbcDirectResult::Describe()
{
    m_record = QSqlRecord();
    for (const TOdbcResultRows::Column &column : TOdbcResultRows::DescribeColumns(m_statement))
        m_record.append(QSqlField(column.name, QMetaType(column.kind == TOdbcResultRows::Kind::Integer ? QMetaType::LongLong
                                                         : column.kind == TOdbcResultRows::Kind::Real ? QMetaType::Double
                                                                                                      : QMetaType::QString)));
    setSelect(!m_record.isEmpty());
    m_rows = std::make_unique<TOdbcResultRows>(m_statement);
    setAt(QSql::BeforeFirstRow);
}

QVariant TOdbcDirectResult::handle() const
{
    // Given as "void*", a type TOdbcHandles::Handle accepts, so its functions work on this query
    // too.
    return QVariant::fromValue<void *>(m_statement);
}

QVariant TOdbcDirectResult::data(int field)
{
    // The positions before the first and after the last row are both negative. Value reads a
    // stored row, so fields can be asked for in any order and more than once.
    return at() >= 0 ? m_rows->Value(field) : QVariant();
}

bool TOdbcDirectResult::isNull(int field)
{
    return data(field).isNull();
}

bool TOdbcDirectResult::reset(const QString &)
{
    return false;
}

bool TOdbcDirectResult::fetch(int row)
{
    // Forward only: the next row, and no other.
    return row == at() + 1 && fetchNext();
}

bool TOdbcDirectResult::fetchNext()
{
    // The end of the rows leaves no error in m_rows, so only a failed read reaches setLastError.
    if (!isActive() || !m_rows->Next()) {
        if (m_rows && m_rows->Error().isValid())
            setLastError(m_rows->Error());
        return false;
    }
    setAt(at() < 0 ? 0 : at() + 1);
    return true;
}

bool TOdbcDirectResult::fetchFirst()
{
    // QSqlQuery::next comes here for the first row; once a row has been read there is no way back
    // to it.
    return at() == QSql::BeforeFirstRow && fetchNext();
}

bool TOdbcDirectResult::fetchLast()
{
    return false;
}

bool TOdbcDirectResult::nextResult()
{
    // SQLMoreResults drops the unread rows of the current result. The next one may have other
    // columns or none, hence the new Describe.
    setAt(QSql::BeforeFirstRow);
    const SQLRETURN r = SQLMoreResults(m_statement);
    if (r == SQL_NO_DATA || !SQL_SUCCEEDED(r)) {
        if (r != SQL_NO_DATA)
            setLastError(StatementError(m_statement, QStringLiteral("Unable to fetch last")));
        m_record = QSqlRecord();
        setSelect(false);
        return false;
    }
    Describe();
    return true;
}

void TOdbcDirectResult::detachFromResultSet()
{
    // Closes the cursor and its pending rows but keeps the handle for the destructor.
    if (StatementAlive())
        SQLFreeStmt(m_statement, SQL_CLOSE);
}

int TOdbcDirectResult::size()
{
    return -1;
}

int TOdbcDirectResult::numRowsAffected()
{
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(m_statement, &rows)))
        return -1;
    return int(rows);
}

QSqlRecord TOdbcDirectResult::record() const
{
    return m_record;
}
