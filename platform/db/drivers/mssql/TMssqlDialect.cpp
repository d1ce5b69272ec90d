#include "platform/db/drivers/mssql/TMssqlDialect.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/mssql/TDriverSocket.h"
#include "platform/db/drivers/mssql/TFreeTdsConfig.h"
#include "platform/db/drivers/mssql/TMssqlCatalog.h"
#include "platform/db/drivers/mssql/TMssqlOdbcString.h"
#include "platform/db/drivers/odbc/TOdbcBlockFetch.h"
#include "platform/db/drivers/odbc/TOdbcDirectResult.h"
#include "platform/db/drivers/odbc/TOdbcHandles.h"
#include "platform/db/drivers/odbc/TOdbcResultRows.h"
#include "platform/db/drivers/mssql/TTdsPrelogin.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QStringEncoder>

#include <algorithm>
#include <chrono>

namespace {

const QString kStringPlaceholder = QStringLiteral("CAST(CAST(? AS VARBINARY(MAX)) AS NVARCHAR(MAX))");

// FreeTDS's own numbers for a connection that is gone (connection failed, read or write failed,
// unexpected end, dead process) and the server's for a session it ends: the kill state, shutdown,
// and the errors of severity 20 and up it closes the session after (a fatal error, allocation,
// I/O, assertion, the network stream). The severity itself does not reach the program: the
// ODBC driver manager answers no field of a statement's diagnostic records but its own.
const QRegularExpression kLostCodes(QStringLiteral(
    "(^|[^0-9])(08[0-9A-Z]{3}|20002|20004|20006|20008|20009|20017|20047|21|596|605|823|824|3624|4014|6005)($|[^0-9])"));

// What the dialect keeps on the connection's driver: the sockets open before it connected and the
// server's port, then the socket it connected with.
const char kSocketsBefore[] = "magazinSocketsBefore";
const char kServerPort[] = "magazinServerPort";
const char kSocket[] = "magazinSocket";
// The lock wait the session has, and the one the next statements are to have where it differs.
const char kLockSent[] = "magazinLockTimeoutMs";
const char kLockPending[] = "magazinLockTimeoutPendingMs";

int ServerPort(const TConnectionString &cs)
{
    bool ok = false;
    const int port = cs.ServerPort().toInt(&ok);
    return ok ? port : 1433;
}

// With Encrypt, a server that would not encrypt the whole session gets no login: asked first
// with a PRELOGIN of the program's own, a server that cannot encrypt, or that would encrypt the
// login alone ("encryption off"), is refused. FreeTDS would send the login to the latter and go
// on in plain text. A server that gives no answer here is left to the driver, which reports it.
void RefuseUnencryptedSession(const TConnectionString &cs, const QDeadlineTimer &deadline)
{
    const std::optional<TTdsPrelogin::Encryption> offered =
        TTdsPrelogin::Offered(cs.ServerHost(), ServerPort(cs), int(std::max<qint64>(1, deadline.remainingTime())));
    if (offered == TTdsPrelogin::Encryption::NotSupported)
        throw EDatabaseError(DbMessages::EncryptionRequired());
    if (offered == TTdsPrelogin::Encryption::Off)
        throw EDatabaseError(DbMessages::SessionNotEncrypted());
}

} // namespace

QString TMssqlDialect::OdbcConnectionString(const TConnectionString &cs, int commandTimeoutSeconds,
                                            TMssqlOdbcString::Braces freeTdsBraces)
{
    const TMssqlOdbcString odbc(cs, commandTimeoutSeconds, freeTdsBraces);
    return odbc.PasswordPart().isEmpty() ? odbc.Text() : odbc.Text() + QStringLiteral(";PWD=") + odbc.PasswordPart();
}

void TMssqlDialect::Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds connectTimeout,
                              std::chrono::milliseconds commandTimeout) const
{
    // The ODBC driver takes whole seconds.
    const int commandTimeoutSeconds = WholeSeconds(commandTimeout);
    const QString driver = TMssqlOdbcString::DriverName(cs);
    const TMssqlOdbcString odbc(cs, commandTimeoutSeconds,
                                TMssqlOdbcString::IsFreeTdsDriver(driver) && TOdbcHandles::DriverReadsDoubledBraces(driver)
                                    ? TMssqlOdbcString::Braces::Doubled
                                    : TMssqlOdbcString::Braces::UpToBraceSemicolon);
    if (!odbc.Error().isEmpty())
        throw EDatabaseError(odbc.Error());
    const TServerTrust trust(cs);
    if (odbc.IsFreeTds() && trust.What() != TServerTrust::Kind::Nothing) {
        const QString caFileError = TFreeTdsConfig::WriteSection(cs.ServerHost(), trust.CertificatesFile(), trust.ChecksHostName());
        if (!caFileError.isEmpty())
            throw EDatabaseError(caFileError);
    }
    // The question about encryption and the login share the login timeout.
    const QDeadlineTimer deadline(connectTimeout.count() > 0 ? connectTimeout : std::chrono::milliseconds(15000));
    if (cs.Encrypt())
        RefuseUnencryptedSession(cs, deadline);
    const int loginTimeout =
        connectTimeout.count() > 0 ? std::max(1, WholeSeconds(std::chrono::milliseconds(deadline.remainingTime()))) : 0;
    db.setDatabaseName(odbc.Text());
    db.setPassword(odbc.PasswordPart());
    if (db.driver()) {
        db.driver()->setProperty(kSocketsBefore, QVariant::fromValue(TDriverSocket::OpenSockets()));
        db.driver()->setProperty(kServerPort, ServerPort(cs));
    }
    // The login timeout; the connection timeout limits how long any request on the connection
    // may wait where the driver honours it. Every statement has its own timeout besides
    // (LimitStatement).
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                             .arg(loginTimeout)
                             .arg(qMax(0, commandTimeoutSeconds)));
}

void TMssqlDialect::AfterConnect(QSqlDatabase &db) const
{
    QSqlDriver *driver = db.driver();
    if (!driver)
        return;
    const TDriverSocket socket = TDriverSocket::Opened(driver->property(kSocketsBefore).value<QList<quint64>>(),
                                                       driver->property(kServerPort).toInt());
    driver->setProperty(kSocketsBefore, QVariant());
    driver->setProperty(kSocket, QVariant::fromValue(socket.Key()));
}

int TMssqlDialect::Socket(const QSqlDatabase &db) const
{
    if (!db.isOpen() || !db.driver())
        return -1;
    return TDriverSocket::FromKey(db.driver()->property(kSocket).value<QList<quint64>>()).Descriptor();
}

void TMssqlDialect::LimitLockWait(QSqlDatabase &db, int milliseconds) const
{
    if (!db.isOpen() || !db.driver())
        return;
    // A lock wait ends a little before the statement's own timeout, so that the server's text
    // ("Lock request time out period exceeded") answers, and the statement alone is undone.
    // Never -1, which would wait without end.
    const int lockMs = std::max(0, std::max(milliseconds / 2, milliseconds - 500));
    // Sent once for the session, and again only when the limit changes by a second or more:
    // then in front of the next statement, in its own batch (ExecuteDirect).
    const QVariant sent = db.driver()->property(kLockSent);
    if (sent.isValid() && qAbs(sent.toInt() - lockMs) < 1000) {
        db.driver()->setProperty(kLockPending, QVariant());
        return;
    }
    if (sent.isValid()) {
        db.driver()->setProperty(kLockPending, lockMs);
        return;
    }
    // Run directly, neither prepared nor through a cursor: a SET inside either ends with it.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool done = query.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockMs));
    db.driver()->setProperty(kLockSent, done ? QVariant(lockMs) : QVariant());
}

std::optional<QSqlQuery> TMssqlDialect::ExecuteDirect(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                                      std::chrono::milliseconds limit, QSqlError &error) const
{
    QString batch = sql;
    if (QSqlDriver *driver = db.driver()) {
        // A changed lock wait goes in front of the statement, costing no round trip of its own.
        // A batch of its own keeps it for the session; inside sp_executesql (a statement with
        // values) it holds for that statement only, so the next statements carry it too.
        const QVariant pending = driver->property(kLockPending);
        if (pending.isValid()) {
            batch = QStringLiteral("SET LOCK_TIMEOUT %1; ").arg(pending.toInt()) + sql;
            if (values.isEmpty()) {
                driver->setProperty(kLockSent, pending);
                driver->setProperty(kLockPending, QVariant());
            }
        }
    }
    // Whole seconds; 0 would be no limit at all.
    return TOdbcDirectResult::Execute(db, batch, values, std::max(1, WholeSeconds(limit)), error);
}

QSqlError TMssqlDialect::FetchRows(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const QList<int> &resultColumns,
                                   TRowStore &store, std::vector<TRowStore::Record> &records, const QString &wholeTable) const
{
    if (void *statement = TOdbcHandles::Handle(query)) {
        if (std::optional<QSqlError> error = TOdbcBlockFetch::Fetch(statement, resultColumns, store, records))
            return *error;
    }
    return TSqlDialect::FetchRows(db, query, sql, resultColumns, store, records, wholeTable);
}

void TMssqlDialect::LimitStatement(QSqlQuery &query, std::chrono::milliseconds limit) const
{
    // Whole seconds; 0 would be no limit at all.
    TOdbcHandles::SetQueryTimeout(query, std::max(1, WholeSeconds(limit)));
}

QString TMssqlDialect::QuoteIdentifier(const QString &name) const
{
    return QuotedWith(name, u'[', u']');
}

TSqlStatement TMssqlDialect::TableColumnsStatement(const QString &table) const
{
    TSqlStatement statement;
    statement.sql = TMssqlCatalog::ColumnsQuery().arg(Parameter(QuoteIdentifier(table), statement.values));
    return statement;
}

TColumnList TMssqlDialect::ColumnsFromCatalog(QSqlQuery &rows) const
{
    return TMssqlCatalog::Columns(rows);
}

std::optional<TSqlStatement> TMssqlDialect::TablesColumnsStatement(const QStringList &tables) const
{
    if (tables.isEmpty())
        return std::nullopt;
    TSqlStatement statement;
    QString placeholder;
    for (const QString &table : tables)
        placeholder = Parameter(QuoteIdentifier(table), statement.values);
    statement.sql = TMssqlCatalog::TablesColumnsQuery(int(tables.size()), placeholder);
    return statement;
}

std::map<QString, TSqlDialect::TTableCatalog> TMssqlDialect::TablesFromCatalog(QSqlQuery &rows, const QStringList &tables) const
{
    std::map<QString, TTableCatalog> catalog;
    for (const QString &table : tables)
        catalog[table];
    while (rows.next()) {
        const qsizetype n = rows.value(0).toLongLong();
        if (n < 0 || n >= tables.size())
            continue;
        TTableCatalog &table = catalog[tables[n]];
        table.estimatedRows = rows.value(1).isNull() ? -1 : rows.value(1).toDouble();
        table.columns.append(TMssqlCatalog::ColumnFromRow(rows, 2));
    }
    return catalog;
}

TSqlStatement TMssqlDialect::InsertRow(const QString &table, const TColumnValues &values, bool explicitKey,
                                       const TColumnInfo &key) const
{
    TSqlStatement statement;
    const bool keyed = !key.name.isEmpty();
    const QString output = keyed ? QStringLiteral(" OUTPUT INSERTED.%1 INTO @k").arg(QuoteIdentifier(key.name))
                                 : QStringLiteral(" OUTPUT 1 INTO @k");
    QString insert = InsertInto(table, values, explicitKey, output, statement.values);
    // A key that is no identity takes any value as it is.
    if (explicitKey && (!keyed || key.autoIncrement))
        insert = QStringLiteral("SET IDENTITY_INSERT %1 ON; %2; SET IDENTITY_INSERT %1 OFF").arg(QuoteIdentifier(table), insert);
    const QString keyType = !keyed ? QStringLiteral("int") : key.declaredType.isEmpty() ? QStringLiteral("sql_variant")
                                                                                        : key.declaredType;
    const QString readBack = keyed ? QStringLiteral("SELECT t.* FROM @k AS k JOIN %1 AS t ON t.%2 = k.k")
                                         .arg(QuoteIdentifier(table), QuoteIdentifier(key.name))
                                   : QStringLiteral("SELECT k AS [@k] FROM @k");
    statement.sql = QStringLiteral("SET NOCOUNT ON; DECLARE @k TABLE (k %1); %2; %3").arg(keyType, insert, readBack);
    return statement;
}

QString TMssqlDialect::KeySequenceName(const QString &firstTable)
{
    return firstTable + QStringLiteral("_keys");
}

QList<TSqlStatement> TMssqlDialect::ReserveKey(const QString &table, const QString &keyColumn,
                                               const QStringList &sharedKeyTables, bool onlyFirstTableTakesKeys) const
{
    if (keyColumn.isEmpty() || sharedKeyTables.isEmpty())
        return {};
    // The first table's identity serves: it never gives a key twice, and its rows need no
    // IDENTITY_INSERT (so no ALTER permission) and no sequence.
    if (onlyFirstTableTakesKeys && table.compare(sharedKeyTables.first(), Qt::CaseInsensitive) == 0)
        return {};
    auto literal = [](QString text) { return QStringLiteral("N'") + text.replace(u'\'', QStringLiteral("''")) + u'\''; };
    const QString name = KeySequenceName(sharedKeyTables.first());
    const QString sequence = QuoteIdentifier(name);
    // The greatest key the tables hold, and the greatest their identities ever gave (which the
    // keys of deleted rows leave behind), so that a sequence made now starts above them.
    QStringList held;
    for (const QString &table : sharedKeyTables) {
        held << QStringLiteral("SELECT MAX(%1) AS k FROM %2").arg(QuoteIdentifier(keyColumn), QuoteIdentifier(table))
             << QStringLiteral("SELECT CAST(IDENT_CURRENT(%1) AS bigint)").arg(literal(QuoteIdentifier(table)));
    }
    const QString greatest = QStringLiteral("SELECT MAX(k) FROM (%1) AS shared").arg(held.join(QStringLiteral(" UNION ALL ")));
    // NEXT VALUE FOR runs in a statement of its own, compiled once the sequence exists. When the
    // value is not above the greatest key held, one range moves the sequence past it.
    const QString sql = QStringLiteral(
        "SET NOCOUNT ON; "
        "IF OBJECT_ID(%5, N'SO') IS NULL EXEC(%2); "
        "DECLARE @greatest bigint = (%3); "
        "DECLARE @k bigint; "
        "EXEC sp_executesql %4, N'@k bigint OUTPUT', @k = @k OUTPUT; "
        "IF @k <= @greatest BEGIN "
        "DECLARE @first sql_variant, @size bigint = @greatest - @k + 1; "
        "EXEC sp_sequence_get_range @sequence_name = %1, @range_size = @size, @range_first_value = @first OUTPUT; "
        "SET @k = CAST(@first AS bigint) + @size - 1; "
        "END; "
        "SELECT @k AS k")
                            .arg(literal(name), literal(QStringLiteral("CREATE SEQUENCE %1 AS bigint START WITH 1").arg(sequence)),
                                 greatest,
                                 literal(QStringLiteral("SET @k = NEXT VALUE FOR %1").arg(sequence)), literal(sequence));
    return {{sql, {}}};
}

TSqlStatement TMssqlDialect::UpdateRow(const QString &table, const TColumnValues &newValues, const TColumnValue &key,
                                       const TColumnValues &originals) const
{
    TSqlStatement statement = TSqlDialect::UpdateRow(table, newValues, key, originals);
    if (statement.sql.isEmpty())
        return statement;
    // The row is read back by its key as the update leaves it.
    QVariant keyNow = key.value;
    for (const TColumnValue &value : newValues) {
        if (value.column == key.column)
            keyNow = value.value;
    }
    statement.sql = QStringLiteral("SET NOCOUNT ON; DECLARE @n TABLE (n int); %1; "
                                   "SELECT t.*, c.n FROM (SELECT COUNT(*) AS n FROM @n) AS c LEFT JOIN %2 AS t ON t.%3 = %4")
                        .arg(statement.sql, QuoteIdentifier(table), QuoteIdentifier(key.column),
                             Parameter(keyNow, statement.values));
    return statement;
}

TSqlStatement TMssqlDialect::DeleteRow(const QString &table, const TColumnValue &key, const TColumnValues &originals) const
{
    TSqlStatement statement = TSqlDialect::DeleteRow(table, key, originals);
    statement.sql = QStringLiteral("SET NOCOUNT ON; DECLARE @n TABLE (n int); %1; SELECT COUNT(*) FROM @n").arg(statement.sql);
    return statement;
}

QString TMssqlDialect::CountingClause() const
{
    return QStringLiteral(" OUTPUT 1 INTO @n");
}

QString TMssqlDialect::ErrorText(const QSqlError &error) const
{
    const QString text = WithoutTrailingStops(WithoutOdbcPrefixes(ProviderText(error)));
    // Error 1088, where SET IDENTITY_INSERT (the only statement of ours that needs ALTER) is refused.
    static const QRegularExpression refused(
        QStringLiteral("Cannot find the object \"([^\"]*)\" because it does not exist or you do not have permissions"));
    const QRegularExpressionMatch match = refused.match(text);
    if (match.hasMatch())
        return text + u'\n' + DbMessages::IdentityInsertNeedsAlter().arg(match.captured(1));
    // Errors 262 and 229, where the key sequence of a new row may not be made or moved.
    static const QRegularExpression sequence(QStringLiteral(
        "CREATE SEQUENCE permission denied|permission was denied on the object '([^']*_keys)'"));
    if (sequence.match(text).hasMatch())
        return text + u'\n' + DbMessages::KeySequenceNeedsPermission();
    return text;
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

QString TMssqlDialect::NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const
{
    if (original.value.isNull())
        return quotedColumn + QStringLiteral(" IS NULL");
    if (!original.text)
        return quotedColumn + QStringLiteral(" = ") + Parameter(original.value, values);
    // Binary comparison pads the shorter side with zero bytes: the length is compared too.
    const QByteArray bytes = Utf16Bytes(original.value.toString());
    values.append(bytes);
    values.append(int(bytes.size()));
    const QString asBytes = QStringLiteral("CAST(CAST(%1 AS NVARCHAR(MAX)) AS VARBINARY(MAX))").arg(quotedColumn);
    return QStringLiteral("(%1 = ? AND DATALENGTH(%1) = ?)").arg(asBytes);
}

std::unique_ptr<TResultReader::Rows> TMssqlDialect::ResultRows(QSqlQuery &query) const
{
    return std::make_unique<TOdbcResultRows>(query);
}
