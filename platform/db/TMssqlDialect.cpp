#include "TMssqlDialect.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TConnectionString.h"
#include "TFreeTdsConfig.h"
#include "TMssqlOdbcString.h"
#include "TOdbcHandles.h"
#include "TTdsPrelogin.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QStringEncoder>

namespace {

const QString kStringPlaceholder = QStringLiteral("CAST(CAST(? AS VARBINARY(MAX)) AS NVARCHAR(MAX))");

// FreeTDS's own numbers for a connection that is gone (connection failed, read or write failed,
// unexpected end, dead process) and the server's for a session it ends (the kill state, and the
// severity 20 errors it closes the session after).
const QRegularExpression kLostCodes(QStringLiteral(
    "(^|[^0-9])(08[0-9A-Z]{3}|20002|20004|20006|20008|20009|20017|20047|596|3624|6005)($|[^0-9])"));

} // namespace

QString TMssqlDialect::OdbcConnectionString(const TConnectionString &cs, int commandTimeoutSeconds,
                                            TMssqlOdbcString::Braces freeTdsBraces)
{
    const TMssqlOdbcString odbc(cs, commandTimeoutSeconds, freeTdsBraces);
    return odbc.PasswordPart().isEmpty() ? odbc.Text() : odbc.Text() + QStringLiteral(";PWD=") + odbc.PasswordPart();
}

void TMssqlDialect::Configure(QSqlDatabase &db, const TConnectionString &cs, int connectTimeoutSeconds,
                              int commandTimeoutSeconds) const
{
    const QString driver = TMssqlOdbcString::DriverName(cs);
    const TMssqlOdbcString odbc(cs, commandTimeoutSeconds,
                                TMssqlOdbcString::IsFreeTdsDriver(driver) && TOdbcHandles::DriverReadsDoubledBraces(driver)
                                    ? TMssqlOdbcString::Braces::Doubled
                                    : TMssqlOdbcString::Braces::UpToBraceSemicolon);
    if (!odbc.Error().isEmpty())
        throw EDatabaseError(odbc.Error());
    if (odbc.IsFreeTds() && cs.Encrypt() && !cs.CAFile().isEmpty()) {
        const QString caFileError = TFreeTdsConfig::WriteSection(cs.ServerHost(), cs.CAFile());
        if (!caFileError.isEmpty())
            throw EDatabaseError(caFileError);
    }
    db.setDatabaseName(odbc.Text());
    db.setPassword(odbc.PasswordPart());
    // The login timeout; the connection timeout limits how long any request on the connection
    // may wait where the driver honours it. Every statement has its own timeout besides
    // (LimitStatement).
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                             .arg(qMax(0, connectTimeoutSeconds))
                             .arg(qMax(0, commandTimeoutSeconds)));
}

void TMssqlDialect::LimitLockWait(QSqlDatabase &db, int milliseconds) const
{
    if (!db.isOpen() || !db.driver())
        return;
    // A lock wait ends a little before the statement's own timeout, so that the server's text
    // ("Lock request time out period exceeded") answers, and the statement alone is undone.
    const int lockMs = milliseconds <= 0 ? -1 : qMax(milliseconds / 2, milliseconds - 500);
    // Sent once for the session, and again only when the limit changes by a second or more.
    static const char kSent[] = "magazinLockTimeoutMs";
    const QVariant sent = db.driver()->property(kSent);
    if (sent.isValid() && (sent.toInt() < 0) == (lockMs < 0) && qAbs(sent.toInt() - lockMs) < 1000)
        return;
    // Run directly, neither prepared nor through a cursor: a SET inside either ends with it.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool done = query.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockMs));
    db.driver()->setProperty(kSent, done ? QVariant(lockMs) : QVariant());
}

void TMssqlDialect::LimitStatement(QSqlQuery &query, int seconds) const
{
    TOdbcHandles::SetQueryTimeout(query, seconds);
}

QString TMssqlDialect::OpenFailureText(const QSqlError &error, const TConnectionString &cs) const
{
    // FreeTDS says only "connection failed" when it refuses to log in to a server that does not
    // encrypt; asked with a PRELOGIN of its own, the server tells.
    static const QRegularExpression failed(QStringLiteral("(^|[^0-9])20002($|[^0-9])"));
    const bool freeTds = TMssqlOdbcString::IsFreeTdsDriver(TMssqlOdbcString::DriverName(cs));
    if (freeTds && cs.Encrypt() && failed.match(error.nativeErrorCode()).hasMatch()) {
        bool ok = false;
        const int port = cs.ServerPort().toInt(&ok);
        const std::optional<TTdsPrelogin::Encryption> offered = TTdsPrelogin::Offered(cs.ServerHost(), ok ? port : 1433, 3000);
        if (offered == TTdsPrelogin::Encryption::NotSupported)
            return DbMessages::EncryptionRequired();
    }
    return ErrorText(error);
}

QString TMssqlDialect::QuoteIdentifier(const QString &name) const
{
    QString doubled = name;
    doubled.replace(u']', QStringLiteral("]]"));
    return u'[' + doubled + u']';
}

TSqlStatement TMssqlDialect::TableColumnsStatement(const QString &table) const
{
    TSqlStatement statement;
    statement.sql = QStringLiteral(
        "SELECT c.name, t.name, c.max_length, c.is_identity, c.is_computed, "
        "CASE WHEN EXISTS (SELECT 1 FROM sys.indexes AS i JOIN sys.index_columns AS ic "
        "ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
        "WHERE i.object_id = c.object_id AND i.is_primary_key = 1 AND ic.column_id = c.column_id) THEN 1 ELSE 0 END, "
        "CASE WHEN t.name = 'timestamp' THEN 1 ELSE 0 END "
        "FROM sys.columns AS c JOIN sys.types AS t ON t.user_type_id = c.user_type_id "
        "WHERE c.object_id = OBJECT_ID(%1) ORDER BY c.column_id")
                        .arg(Parameter(QuoteIdentifier(table), statement.values));
    return statement;
}

TColumnList TMssqlDialect::ColumnsFromCatalog(QSqlQuery &rows) const
{
    TColumnList columns;
    while (rows.next()) {
        TColumnInfo column;
        column.name = rows.value(0).toString();
        const QString typeName = rows.value(1).toString();
        // max_length is in bytes, two per character for the national types, -1 for (max).
        int size = rows.value(2).toInt();
        if (typeName.startsWith(u'n', Qt::CaseInsensitive))
            size /= 2;
        SetKindFromTypeName(column, typeName, qMax(0, size));
        column.primaryKey = rows.value(5).toInt() == 1;
        if (rows.value(3).toInt() == 1) {
            column.type = TFieldType::ftAutoInc;
            column.autoIncrement = true;
        }
        column.readOnly = rows.value(4).toInt() == 1 || rows.value(6).toInt() == 1;
        columns.append(column);
    }
    return columns;
}

TSqlDialect::TReadBack TMssqlDialect::InsertReadBack() const
{
    return {QStringLiteral(" OUTPUT INSERTED.*"), QString()};
}

QString TMssqlDialect::WithIdentityInsert(const QString &quotedTable, const QString &insert) const
{
    return QStringLiteral("SET IDENTITY_INSERT %1 ON; %2; SET IDENTITY_INSERT %1 OFF").arg(quotedTable, insert);
}

QList<TSqlStatement> TMssqlDialect::AfterExplicitKeyInsert(const QString &table, const QString &) const
{
    return {TSqlStatement{QStringLiteral("SET IDENTITY_INSERT %1 OFF").arg(QuoteIdentifier(table)), {}}};
}

QString TMssqlDialect::ErrorText(const QSqlError &error) const
{
    return WithoutTrailingStops(WithoutOdbcPrefixes(ProviderText(error)));
}

bool TMssqlDialect::IsConnectionLost(const QSqlError &error) const
{
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // Qt's ODBC driver gives the native numbers of all diagnostic records, joined by ";".
    if (kLostCodes.match(error.nativeErrorCode()).hasMatch())
        return true;
    static const QLatin1String lostTexts[] = {
        QLatin1String("Communication link failure"), QLatin1String("Read from the server failed"),
        QLatin1String("Write to the server failed"), QLatin1String("DBPROCESS is dead"),
        QLatin1String("Unexpected EOF from the server"), QLatin1String("connection was forcibly closed"),
    };
    const QString text = error.databaseText();
    for (const QLatin1String &lost : lostTexts) {
        if (text.contains(lost, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TMssqlDialect::IsConnectionDead(const QSqlDatabase &db) const
{
    return TOdbcHandles::ConnectionDead(db);
}

QString TMssqlDialect::Parameter(const QVariant &value, QVariantList &values) const
{
    if (value.typeId() != QMetaType::QString)
        return TSqlDialect::Parameter(value, values);
    values.append(Utf16Bytes(value.toString()));
    return kStringPlaceholder;
}

QByteArray TMssqlDialect::Utf16Bytes(const QString &text)
{
    if (text.isNull())
        return {};
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    QByteArray bytes = encoder.encode(text);
    if (bytes.isNull())
        bytes = QByteArray("");     // an empty string stays an empty string, not NULL
    return bytes;
}

QString TMssqlDialect::NullSafeEquals(const QString &quotedColumn, const QVariant &value, QVariantList &values) const
{
    const QString first = Parameter(value, values);
    const QString second = Parameter(value, values);
    return QStringLiteral("(%1 = %2 OR (%1 IS NULL AND %3 IS NULL))").arg(quotedColumn, first, second);
}
