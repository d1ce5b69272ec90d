#include "platform/db/drivers/postgres/TPostgresDialect.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/TClonedConnectionReader.h"
#include "platform/db/drivers/postgres/TPostgresFetch.h"
#include "platform/db/drivers/postgres/TPostgresResult.h"
#include "platform/db/drivers/postgres/TPostgresChangeProbe.h"
#include "platform/db/drivers/postgres/TPostgresSideReader.h"
#include "platform/db/drivers/postgres/TPostgresTableRead.h"
#include "platform/db/drivers/odbc/TOdbcResultRows.h"
#include "platform/db/drivers/TServerTrust.h"
#include "platform/db/drivers/postgres/TPostgresCertificate.h"

#include <QRegularExpression>
#include <QSqlDriver>

#include <libpq-fe.h>

#include <cstring>

namespace {

constexpr int kDefaultPort = 5432;

int PortOf(const TConnectionString &cs)
{
    const int port = cs.ServerPort().toInt();
    return port > 0 ? port : kDefaultPort;
}

// libpq's "options": settings of the session, in the form "-c name=value -c ...".
QString SessionOptions(std::chrono::milliseconds commandTimeout)
{
    QString options = QStringLiteral("-c client_min_messages=warning");
    if (commandTimeout.count() > 0)
        options += QStringLiteral(" -c statement_timeout=%1").arg(commandTimeout.count());
    return options;
}

// A value in a libpq connection string, in apostrophes.
QString ConninfoValue(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

// Encrypt: the server's certificate is checked (TServerTrust), so that no login goes to a
// server that refuses TLS or to one that is not the server named: verify-full, against the CA
// file or the system's CA store, or verify-ca against the certificate pinned at setup (which
// names the server by itself). Without: libpq's own prefer.
QString SslMode(const TServerTrust &trust)
{
    switch (trust.What()) {
    case TServerTrust::Kind::Nothing:
        return QStringLiteral("prefer");
    case TServerTrust::Kind::Pinned:
        return QStringLiteral("verify-ca");
    default:
        return QStringLiteral("verify-full");
    }
}

// libpq's other settings, "name=value" each: the certificates the server's must lead to, and
// keepalives, which notice a silent network while the connection waits, and the user timeout,
// which ends the connection when what was sent has not been acknowledged within the command
// timeout.
QStringList LibpqOptions(const TServerTrust &trust, std::chrono::milliseconds commandTimeout)
{
    QStringList options;
    if (!trust.Problem().isEmpty())
        throw EDatabaseError(trust.Problem());
    const QString rootFile = trust.CertificatesFile();
    if (!rootFile.isEmpty()) {
        // Qt turns every ";" of the options into a blank, and psqlODBC ends pqopt at a "}".
        if (rootFile.contains(u';') || rootFile.contains(u'{') || rootFile.contains(u'}'))
            throw EDatabaseError(DbMessages::CAFileUnusable().arg(rootFile));
        options << QStringLiteral("sslrootcert=") + ConninfoValue(rootFile);
    }
    options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=5")
            << QStringLiteral("keepalives_interval=5") << QStringLiteral("keepalives_count=3");
    if (commandTimeout.count() > 0)
        options << QStringLiteral("tcp_user_timeout=%1").arg(commandTimeout.count());
    return options;
}

PGconn *LibpqConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt registers the handle under the struct's own name.
    if (!handle.isValid() || (std::strcmp(handle.typeName(), "pg_conn*") != 0 && std::strcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace

QString TPostgresDialect::QtDriver() const
{
    return m_driver == Driver::Odbc ? QStringLiteral("QODBC") : QStringLiteral("QPSQL");
}

QStringList TPostgresDialect::BeginReadSnapshot() const
{
    if (m_driver == Driver::Odbc)
        return {};   // psqlODBC keeps its own count of the transaction
    return {QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")};
}

void TPostgresDialect::Configure(QSqlDatabase &db, const TConnectionString &cs, std::chrono::milliseconds connectTimeout,
                                 std::chrono::milliseconds commandTimeout) const
{
    const QString host = cs.ServerHost();
    const int port = PortOf(cs);
    // libpq and the ODBC login take whole seconds.
    const int connectSeconds = WholeSeconds(connectTimeout);
    const TServerTrust trust(cs);
    m_pinnedDigest = trust.PinnedDigest();
    m_commandTimeout = commandTimeout;
    if (m_driver == Driver::Odbc && !m_pinnedDigest.isEmpty())
        throw EDatabaseError(DbMessages::PinnedCertificateNeedsLibpq());
    if (m_driver == Driver::Native) {
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(cs.InitialCatalog());
        db.setUserName(cs.UserID());
        db.setPassword(cs.Password());
        const QStringList options = QStringList{QStringLiteral("connect_timeout=%1").arg(connectSeconds),
                                                QStringLiteral("sslmode=") + SslMode(trust)}
            + LibpqOptions(trust, commandTimeout)
            + QStringList{QStringLiteral("options='%1'").arg(SessionOptions(commandTimeout))};
        db.setConnectOptions(options.join(u';'));
        return;
    }
    const QStringList parts = {
        QStringLiteral("Driver={%1}").arg(cs.Value(QStringLiteral("Driver"))),
        QStringLiteral("Server=") + TConnectionString::OdbcValue(host),
        QStringLiteral("Port=%1").arg(port),
        QStringLiteral("Database=") + TConnectionString::OdbcValue(cs.InitialCatalog()),
        QStringLiteral("UID=") + TConnectionString::OdbcValue(cs.UserID()),
        QStringLiteral("PWD=") + TConnectionString::OdbcValue(cs.Password()),
        QStringLiteral("SSLmode=") + SslMode(trust),
        QStringLiteral("pqopt={%1 options='%2'}")
            .arg(LibpqOptions(trust, commandTimeout).join(u' '), SessionOptions(commandTimeout)),
    };
    db.setDatabaseName(parts.join(u';'));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectSeconds));
}

int TPostgresDialect::Socket(const QSqlDatabase &db) const
{
    PGconn *connection = m_driver == Driver::Native && db.isOpen() ? LibpqConnection(db) : nullptr;
    return connection ? PQsocket(connection) : -1;
}

// The CA check of a pinned certificate lets in any certificate that leads to it: only the one
// pinned may stay. (psqlODBC hands out no libpq connection: there the CA check is all.)
void TPostgresDialect::AfterOpen(QSqlDatabase &db) const
{
    if (m_pinnedDigest.isEmpty() || m_driver != Driver::Native)
        return;
    const QByteArray certificate = TPostgresCertificate::PeerCertificate(LibpqConnection(db));
    if (TServerTrust::Digest(certificate) == m_pinnedDigest)
        return;
    throw EDatabaseError(DbMessages::PinnedCertificateDiffers().arg(
        TServerTrust::Fingerprint(certificate), QString::fromLatin1(m_pinnedDigest.toHex(':').toUpper())));
}

QString TPostgresDialect::OpenFailureText(const QSqlError &error, const TConnectionString &cs) const
{
    const QString text = ErrorText(error);
    static const QRegularExpression untrusted(QStringLiteral("certificate verify failed|does not match host name"));
    const QRegularExpressionMatch match = untrusted.match(text);
    if (!match.hasMatch() || !TServerTrust(cs).Problem().isEmpty())
        return text;
    return text + QStringLiteral("; ") + DbMessages::CertificateNotTrusted().arg(match.captured(0));
}

TServerCertificates TPostgresDialect::ServerCertificates(const TConnectionString &cs, int timeoutMs) const
{
    return TPostgresCertificate::Look(cs, timeoutMs);
}

namespace {

// The columns of the catalog query, its table named by the condition given.
QString ColumnsQuery(const QString &firstColumns, const QString &tableCondition, const QString &order)
{
    return QStringLiteral(
               "SELECT %1c.column_name, c.data_type, c.character_maximum_length, c.is_identity, c.column_default, "
               "c.is_generated, c.is_updatable, "
               "CASE WHEN EXISTS (SELECT 1 FROM information_schema.table_constraints AS t "
               "JOIN information_schema.key_column_usage AS k ON k.constraint_schema = t.constraint_schema "
               "AND k.constraint_name = t.constraint_name AND k.table_name = t.table_name "
               "WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = c.table_schema "
               "AND t.table_name = c.table_name AND k.column_name = c.column_name) THEN 1 ELSE 0 END "
               "FROM information_schema.columns AS c "
               "WHERE c.table_schema = current_schema() AND c.table_name %2 ORDER BY %3c.ordinal_position")
        .arg(firstColumns, tableCondition, order);
}

// One row of the catalog query, its columns from `first` on.
TColumnInfo ColumnFromRow(const QSqlQuery &rows, int first, void (*setKind)(TColumnInfo &, const QString &, int))
{
    TColumnInfo column;
    column.name = rows.value(first).toString();
    setKind(column, rows.value(first + 1).toString(), rows.value(first + 2).toInt());
    const bool identity = rows.value(first + 3).toString() == QLatin1String("YES");
    const bool serial = rows.value(first + 4).toString().startsWith(QLatin1String("nextval("));
    column.primaryKey = rows.value(first + 7).toInt() == 1;
    if (identity || serial) {
        column.type = TFieldType::ftAutoInc;
        column.autoIncrement = true;
    }
    column.readOnly = rows.value(first + 5).toString() == QLatin1String("ALWAYS")
        || rows.value(first + 6).toString() == QLatin1String("NO");
    return column;
}

} // namespace

TSqlStatement TPostgresDialect::TableColumnsStatement(const QString &table) const
{
    return {ColumnsQuery(QString(), QStringLiteral("= ?"), QString()), {table}};
}

TColumnList TPostgresDialect::ColumnsFromCatalog(QSqlQuery &rows) const
{
    TColumnList columns;
    while (rows.next())
        columns.append(ColumnFromRow(rows, 0, &TPostgresDialect::SetKindFromTypeName));
    return columns;
}

std::optional<TSqlStatement> TPostgresDialect::TablesColumnsStatement(const QStringList &tables) const
{
    if (tables.isEmpty())
        return std::nullopt;
    TSqlStatement statement;
    QStringList parameters;
    for (const QString &table : tables)
        parameters << Parameter(table, statement.values);
    // The rows of a table as the server estimates them: from its statistics, else from its size.
    const QString estimate = QStringLiteral(
        "(SELECT CASE WHEN r.reltuples >= 0 THEN r.reltuples ELSE pg_relation_size(r.oid) / 64 END FROM pg_class AS r "
        "WHERE r.oid = to_regclass(quote_ident(c.table_schema) || '.' || quote_ident(c.table_name)) AND r.relkind = 'r'), ");
    statement.sql = ColumnsQuery(QStringLiteral("c.table_name, ") + estimate,
                                 QStringLiteral("IN (%1)").arg(parameters.join(QStringLiteral(", "))),
                                 QStringLiteral("c.table_name, "));
    return statement;
}

std::map<QString, TSqlDialect::TTableCatalog> TPostgresDialect::TablesFromCatalog(QSqlQuery &rows,
                                                                                  const QStringList &tables) const
{
    std::map<QString, TTableCatalog> catalog;
    for (const QString &table : tables)
        catalog[table];
    while (rows.next()) {
        TTableCatalog &table = catalog[rows.value(0).toString()];
        table.estimatedRows = rows.value(1).isNull() ? -1 : rows.value(1).toDouble();
        table.columns.append(ColumnFromRow(rows, 2, &TPostgresDialect::SetKindFromTypeName));
    }
    return catalog;
}

QString TPostgresDialect::ExplicitKeyClause() const
{
    return QStringLiteral(" OVERRIDING SYSTEM VALUE");
}

QList<TSqlStatement> TPostgresDialect::ReserveKey(const QString &table, const QString &keyColumn,
                                                  const QStringList &sharedKeyTables, bool) const
{
    if (keyColumn.isEmpty())
        return {};
    if (sharedKeyTables.isEmpty())
        return {{QStringLiteral("SELECT nextval(pg_get_serial_sequence(?, ?))"), {QuoteIdentifier(table), keyColumn}}};
    // The sequence of the space's first table serves the whole space; it is moved to the key
    // taken, so that nobody else is given it, and past every key the tables hold.
    const QVariantList sequence{QuoteIdentifier(sharedKeyTables.first()), keyColumn};
    const TSqlStatement greatest = GreatestKey(sharedKeyTables, keyColumn);
    return {{QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), "
                            "GREATEST(nextval(pg_get_serial_sequence(?, ?)), COALESCE((%1), 0) + 1))")
                 .arg(greatest.sql),
             sequence + sequence}};
}

std::optional<TSqlStatement> TPostgresDialect::ReservedKey(const QString &table, const QString &keyColumn,
                                                          const QStringList &sharedKeyTables) const
{
    if (keyColumn.isEmpty())
        return std::nullopt;
    const QString sequenceTable = sharedKeyTables.isEmpty() ? table : sharedKeyTables.first();
    return TSqlStatement{QStringLiteral("SELECT currval(pg_get_serial_sequence(?, ?))"),
                         {QuoteIdentifier(sequenceTable), keyColumn}};
}

QList<TSqlStatement> TPostgresDialect::AfterExplicitKeyInsert(const QString &table, const QString &keyColumn) const
{
    if (keyColumn.isEmpty())
        return {};
    // An explicit key does not move the key's sequence: move it past the largest key, never back
    // (this costs one sequence value), and so that an empty table works too.
    const QString sequence = QStringLiteral("pg_get_serial_sequence(?, ?)");
    TSqlStatement statement;
    statement.sql = QStringLiteral("SELECT setval(%1, GREATEST(COALESCE(MAX(%2), 0) + 1, nextval(%1)), false) FROM %3")
                        .arg(sequence, QuoteIdentifier(keyColumn), QuoteIdentifier(table));
    // The table argument is parsed as a name, so it goes in quoted; the column is taken as it is.
    statement.values = {QuoteIdentifier(table), keyColumn, QuoteIdentifier(table), keyColumn};
    return {statement};
}

QString TPostgresDialect::ErrorText(const QSqlError &error) const
{
    QString text = ProviderText(error);
    if (m_driver == Driver::Odbc)
        text = WithoutOdbcPrefixes(text);
    // Qt closes the text with the SQLSTATE in parentheses, empty when the connection broke.
    static const QRegularExpression sqlState(QStringLiteral("^\\(([0-9A-Z]{5})?\\)$"));
    static const QRegularExpression label(QStringLiteral("\\b(ERROR|FATAL|PANIC|WARNING|DETAIL|HINT|CONTEXT):\\s+"));
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        // psqlODBC closes its text with the step that failed ("Error while executing the query").
        const bool odbcStep = m_driver == Driver::Odbc && line.startsWith(QLatin1String("Error while "));
        if (line.isEmpty() || sqlState.match(line).hasMatch() || odbcStep)
            continue;
        if (line.endsWith(u';'))
            line.chop(1);
        lines.append(line.replace(label, QStringLiteral("\\1: ")));
    }
    text = lines.join(u'\n');
    if (text.startsWith(QLatin1String("ERROR: ")))
        text.remove(0, 7);
    text = WithoutTrailingStops(text);
    if (text.contains(QLatin1String("server does not support SSL, but SSL was required")))
        text += u'\n' + DbMessages::EncryptionRequired();
    return text;
}

bool TPostgresDialect::IsConnectionLost(const QSqlError &error) const
{
    if (error.type() == QSqlError::ConnectionError)
        return true;
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")))
        return true;
    static const QLatin1String lostTexts[] = {
        QLatin1String("server closed the connection"), QLatin1String("no connection to the server"),
        QLatin1String("terminating connection"),       QLatin1String("could not send data to server"),
        QLatin1String("could not receive data from server"), QLatin1String("connection dead"),
        QLatin1String("connection to server was lost"), QLatin1String("the connection has been lost"),
    };
    const QString text = error.databaseText() + u' ' + error.driverText();
    for (const QLatin1String &lost : lostTexts) {
        if (text.contains(lost, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString TPostgresDialect::NullSafeEquals(const QString &quotedColumn, const TColumnValue &original, QVariantList &values) const
{
    return quotedColumn + QStringLiteral(" IS NOT DISTINCT FROM ") + Parameter(original.value, values);
}

std::unique_ptr<TResultReader::Rows> TPostgresDialect::ResultRows(QSqlQuery &query) const
{
    if (m_driver == Driver::Odbc)
        return std::make_unique<TOdbcResultRows>(query);
    return TSqlDialect::ResultRows(query);
}

std::shared_ptr<const TSideReader> TPostgresDialect::SideReader(const QSqlDatabase &db) const
{
    if (m_driver == Driver::Odbc)
        return nullptr;   // read on the connection that has the session
    std::optional<TPostgresTableRead::Settings> settings = TPostgresTableRead::SettingsOf(db);
    if (!settings)
        return std::make_shared<TClonedConnectionReader>(db.connectionName(), std::make_shared<TPostgresDialect>(*this),
                                                         m_commandTimeout);
    settings->commandTimeout = m_commandTimeout;
    settings->pinnedDigest = m_pinnedDigest;
    return std::make_shared<TPostgresSideReader>(db.connectionName(), std::make_shared<TPostgresDialect>(*this),
                                                 std::move(*settings));
}

std::unique_ptr<TChangeProbe> TPostgresDialect::NewChangeProbe(const QSqlDatabase &db) const
{
    if (m_driver == Driver::Odbc)
        return nullptr;   // no reader beside the session: nothing would read the rows changed
    std::optional<TPostgresTableRead::Settings> settings = TPostgresTableRead::SettingsOf(db);
    if (!settings)
        return nullptr;
    settings->commandTimeout = m_commandTimeout;
    settings->pinnedDigest = m_pinnedDigest;
    return std::make_unique<TPostgresChangeProbe>(std::move(*settings));
}

std::optional<QSqlQuery> TPostgresDialect::ExecuteDirect(const QSqlDatabase &db, const QString &sql,
                                                         const QVariantList &values, std::chrono::milliseconds, QSqlError &error) const
{
    if (m_driver != Driver::Native)
        return std::nullopt;
    return TPostgresResult::Execute(db, sql, values, error);
}

std::optional<std::vector<QSqlQuery>> TPostgresDialect::ExecuteBatch(const QSqlDatabase &db,
                                                                     const QList<TSqlStatement> &statements,
                                                                     QSqlError &error) const
{
    if (m_driver != Driver::Native)
        return std::nullopt;
    return TPostgresResult::ExecuteAll(db, statements, error);
}

std::optional<QSqlRecord> TPostgresDialect::ReadRows(const QSqlDatabase &db, const QString &sql, const RowsBind &bind,
                                                     TRowStore &store, std::vector<TRowStore::Record> &records,
                                                     QSqlError &error) const
{
    pg_conn *conn = m_driver == Driver::Native ? TPostgresFetch::Handle(db) : nullptr;
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE || !TPostgresFetch::Readable(sql))
        return std::nullopt;
    return TPostgresFetch::Read(conn, sql, bind, store, records, error);
}
