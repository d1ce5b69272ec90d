/*
 * Builds the SQL the backends have in common and gives the answers of a backend with no special
 * abilities. The statement builders meet in Parameter, which returns the text for one value and
 * appends what is bound for it to the caller's list, so text and list must grow in the same order.
 * The optional abilities answer nullopt, null or an empty list, which tells the caller to take its
 * ordinary way. Rows take the path from an executed query through TResultReader into a TRowStore.
 * The static helpers at the end tidy driver messages and turn catalog type names into field kinds.
 */
#include "platform/db/drivers/TSqlDialect.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/TChangeProbe.h"
#include "platform/db/drivers/TDatabaseWatch.h"
#include "platform/db/drivers/TQtResultRows.h"
#include "platform/db/drivers/TSideReader.h"

#include <QRegularExpression>

void TSqlDialect::AfterConnect(QSqlDatabase &) const
{
}

void TSqlDialect::AfterOpen(QSqlDatabase &) const
{
}

void TSqlDialect::LimitLockWait(QSqlDatabase &, int) const
{
}

int TSqlDialect::Socket(const QSqlDatabase &) const
{
    return -1;
}

void TSqlDialect::LimitStatement(QSqlQuery &, std::chrono::milliseconds) const
{
}

int TSqlDialect::WholeSeconds(std::chrono::milliseconds timeout)
{
    // Adding 999 before the integer division rounds up: 1 ms gives 1000 / 1000 = 1, and 1500 ms
    // gives 2499 / 1000 = 2. Plain division would turn a short limit into 0, the value that stands
    // for no limit.
    return timeout.count() > 0 ? int((timeout.count() + 999) / 1000) : 0;
}

QString TSqlDialect::OpenFailureText(const QSqlError &error, const TConnectionString &) const
{
    return ErrorText(error);
}

QSqlError TSqlDialect::FetchRows(const QSqlDatabase &, QSqlQuery &query, const QString &, const QList<int> &resultColumns,
                                 TRowStore &store, std::vector<TRowStore::Record> &records, const QString &) const
{
    const int count = store.ColumnCount();
    // One builder serves every row: values go in by store column order, and Finish gives the
    // record of the finished row. resultColumns therefore needs an entry for each store column,
    // and the store's kinds must be set before this point.
    TRowStore::RowBuilder row(store);
    TResultReader reader(query, *this);
    while (reader.Next()) {
        for (int c = 0; c < count; ++c)
            row.AddValue(reader.Value(resultColumns[c]));
        records.push_back(row.Finish());
    }
    // Next returns false both at the end and on a failure, so the reader's error is what tells the
    // two apart. Rows read before a failure stay in records.
    store.Squeeze();
    return reader.Error();
}

std::optional<QSqlRecord> TSqlDialect::ReadRows(const QSqlDatabase &, const QString &, const RowsBind &, TRowStore &,
                                                std::vector<TRowStore::Record> &, QSqlError &) const
{
    return std::nullopt;
}

std::optional<QSqlQuery> TSqlDialect::ExecuteDirect(const QSqlDatabase &, const QString &, const QVariantList &, std::chrono::milliseconds,
                                                    QSqlError &) const
{
    return std::nullopt;
}

std::unique_ptr<TResultReader::Rows> TSqlDialect::ResultRows(QSqlQuery &query) const
{
    return std::make_unique<TQtResultRows>(query);
}

std::shared_ptr<const TSideReader> TSqlDialect::SideReader(const QSqlDatabase &) const
{
    return nullptr;
}

std::unique_ptr<TDatabaseWatch> TSqlDialect::NewWatch() const
{
    return nullptr;
}

std::unique_ptr<TChangeProbe> TSqlDialect::NewChangeProbe(const QSqlDatabase &) const
{
    return nullptr;
}

TServerCertificates TSqlDialect::ServerCertificates(const TConnectionString &, int) const
{
    TServerCertificates none;
    none.problem = QStringLiteral("the program cannot read this server's certificate");
    return none;
}

QString TSqlDialect::QuoteIdentifier(const QString &name) const
{
    return QuotedWith(name, u'"', u'"');
}

QString TSqlDialect::QuotedWith(const QString &name, QChar open, QChar close)
{
    QString doubled = name;
    // Only the closing character needs doubling, since it alone could end the name early: with
    // double quotes a"b becomes "a""b", and with brackets a]b becomes [a]]b].
    doubled.replace(close, QString(2, close));
    return open + doubled + close;
}

QString TSqlDialect::SelectAll(const QString &table) const
{
    return QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table);
}

TSqlStatement TSqlDialect::SelectRow(const QString &table, const TColumnValue &key) const
{
    TSqlStatement statement;
    statement.sql = SelectAll(table) + QStringLiteral(" WHERE ") + QuoteIdentifier(key.column) + QStringLiteral(" = ")
        + Parameter(key.value, statement.values);
    return statement;
}

QString TSqlDialect::SelectRows(const QString &table, const QString &keyColumn, const std::set<std::int64_t> &keys) const
{
    QStringList numbers;
    numbers.reserve(qsizetype(keys.size()));
    // The keys are 64-bit integers, so their text is only digits and perhaps a minus sign and
    // needs no quoting. The set gives them ascending and without duplicates: 7 and 3 become IN
    // (3,7).
    for (const std::int64_t key : keys)
        numbers << QString::number(key);
    return SelectAll(table) + QStringLiteral(" WHERE ") + QuoteIdentifier(keyColumn) + QStringLiteral(" IN (")
        + numbers.join(u',') + u')';
}

QList<TSqlStatement> TSqlDialect::ReserveKey(const QString &, const QString &, const QStringList &, bool) const
{
    return {};
}

TSqlStatement TSqlDialect::GreatestKey(const QStringList &tables, const QString &keyColumn) const
{
    QStringList greatest;
    // The two-argument arg fills both places in one pass, so a column name that happens to contain
    // %2 is not filled in again.
    for (const QString &table : tables)
        greatest.append(QStringLiteral("SELECT MAX(%1) AS k FROM %2").arg(QuoteIdentifier(keyColumn), QuoteIdentifier(table)));
    // An empty table contributes a NULL, which the outer MAX skips: greatest keys 12, NULL and 40
    // give 40. UNION ALL spares the server the removal of duplicates, which cannot change a
    // maximum.
    return {QStringLiteral("SELECT MAX(k) FROM (%1) AS shared").arg(greatest.join(QStringLiteral(" UNION ALL "))), {}};
}

TSqlStatement TSqlDialect::InsertRow(const QString &table, const TColumnValues &values, bool explicitKey,
                                     const TColumnInfo &) const
{
    TSqlStatement statement;
    statement.sql = InsertInto(table, values, explicitKey, QString(), statement.values) + QStringLiteral(" RETURNING *");
    return statement;
}

QString TSqlDialect::InsertInto(const QString &table, const TColumnValues &values, bool explicitKey,
                                const QString &beforeValues, QVariantList &bound) const
{
    QString insert = QStringLiteral("INSERT INTO ") + QuoteIdentifier(table);
    // Without values there is no column list either, so the explicit key clause is left out even
    // when explicitKey is set; beforeValues still goes in.
    if (values.isEmpty())
        return insert + beforeValues + QStringLiteral(" DEFAULT VALUES");
    QStringList names;
    QStringList placeholders;
    // Names, placeholders and bound values grow in the same pass, which keeps each placeholder
    // under its column and the bound list in placeholder order.
    for (const TColumnValue &value : values) {
        names.append(QuoteIdentifier(value.column));
        placeholders.append(Parameter(value.value, bound));
    }
    insert += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + u')';
    if (explicitKey)
        insert += ExplicitKeyClause();
    return insert + beforeValues + QStringLiteral(" VALUES (") + placeholders.join(QStringLiteral(", ")) + u')';
}

QString TSqlDialect::ExplicitKeyClause() const
{
    return QString();
}

QString TSqlDialect::CountingClause() const
{
    return QString();
}

QList<TSqlStatement> TSqlDialect::AfterExplicitKeyInsert(const QString &, const QString &) const
{
    return {};
}

TSqlStatement TSqlDialect::UpdateRow(const QString &table, const TColumnValues &newValues, const TColumnValue &key,
                                     const TColumnValues &originals) const
{
    // An UPDATE needs at least one assignment, so with nothing changed the statement comes back
    // with empty sql and no values.
    if (newValues.isEmpty())
        return {};
    TSqlStatement statement;
    // Placeholders are matched by position, so the SET values must be bound before those of the
    // WHERE. The two named steps fix that order; C++ does not promise it for calls inside one +
    // expression. Setting Name to B where key 5 had A binds B and 5 first, then whatever
    // NullSafeEquals binds for A.
    const QString assignments = Assignments(newValues, statement.values);
    const QString where = KeyAndOriginals(key, originals, statement.values);
    statement.sql = QStringLiteral("UPDATE ") + QuoteIdentifier(table) + QStringLiteral(" SET ") + assignments
        + CountingClause() + QStringLiteral(" WHERE ") + where;
    return statement;
}

QString TSqlDialect::Assignments(const TColumnValues &newValues, QVariantList &values) const
{
    QStringList assignments;
    for (const TColumnValue &value : newValues)
        assignments.append(QuoteIdentifier(value.column) + QStringLiteral(" = ") + Parameter(value.value, values));
    return assignments.join(QStringLiteral(", "));
}

TSqlStatement TSqlDialect::DeleteRow(const QString &table, const TColumnValue &key, const TColumnValues &originals) const
{
    TSqlStatement statement;
    const QString where = KeyAndOriginals(key, originals, statement.values);
    // CountingClause stands before the WHERE but is given no value list, so it must contain no
    // placeholder.
    statement.sql = QStringLiteral("DELETE FROM ") + QuoteIdentifier(table) + CountingClause() + QStringLiteral(" WHERE ") + where;
    return statement;
}

QString TSqlDialect::KeyAndOriginals(const TColumnValue &key, const TColumnValues &originals, QVariantList &values) const
{
    // The key uses a plain equals, so a NULL key matches no row. The originals may be NULL and
    // need the null-safe form. If another program has changed one of them, the condition fails and
    // the statement touches no row, which is how the conflict shows.
    QString where = QuoteIdentifier(key.column) + QStringLiteral(" = ") + Parameter(key.value, values);
    for (const TColumnValue &original : originals)
        where += QStringLiteral(" AND ") + NullSafeEquals(QuoteIdentifier(original.column), original, values);
    return where;
}

QString TSqlDialect::ErrorText(const QSqlError &error) const
{
    return WithoutTrailingStops(ProviderText(error));
}

bool TSqlDialect::IsConnectionLost(const QSqlError &) const
{
    return false;
}

bool TSqlDialect::IsConnectionDead(const QSqlDatabase &) const
{
    return false;
}

QString TSqlDialect::Parameter(const QVariant &value, QVariantList &values) const
{
    // A statement held as a value is written in place, in parentheses so that it can stand as one
    // operand. Its own values are appended one by one at this point, so its placeholders line up
    // with the list: an expression with two placeholders adds two entries, one with none adds
    // nothing.
    if (value.metaType() == QMetaType::fromType<TSqlStatement>()) {
        const TSqlStatement expression = value.value<TSqlStatement>();
        values.append(expression.values);
        return u'(' + expression.sql + u')';
    }
    values.append(value);
    return QStringLiteral("?");
}

std::optional<std::vector<QSqlQuery>> TSqlDialect::ExecuteBatch(const QSqlDatabase &, const QList<TSqlStatement> &,
                                                                QSqlError &) const
{
    return std::nullopt;
}

std::optional<TSqlStatement> TSqlDialect::ReservedKey(const QString &, const QString &, const QStringList &) const
{
    return std::nullopt;
}

QString TSqlDialect::ProviderText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

QString TSqlDialect::WithoutTrailingStops(const QString &text)
{
    qsizetype end = text.size();
    // Blanks and stops are removed in any mixture, so "Login failed. ." becomes "Login failed"; a
    // text of nothing else becomes empty.
    while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1) == u'.'))
        --end;
    return text.left(end);
}

QString TSqlDialect::WithoutOdbcPrefixes(const QString &text)
{
    // A diagnostic record begins with its vendor and components in brackets ("[FreeTDS][SQL
    // Server]", "[unixODBC][Driver Manager]", "[Microsoft][ODBC Driver 18 for SQL Server]");
    // a word in brackets in the message itself ("[Телевизор]", "[error:...]") is the message's.
    static const QRegularExpression prefixes(QStringLiteral(
        "(?:^|\\s)\\[(?:FreeTDS|unixODBC|iODBC|Microsoft)\\](?:\\[[^\\[\\]]*(?:SQL Server|ODBC|Driver|DBNETLIB|Client)[^\\[\\]]*\\])*"));
    QStringList records;
    qsizetype pos = 0;
    auto addRecord = [&records](const QString &record) {
        // Blank pieces are dropped, such as the empty one before a prefix that opens the text. A
        // record equal to the one just before it is dropped too; the same text further back is
        // kept.
        const QString trimmed = record.trimmed();
        if (!trimmed.isEmpty() && (records.isEmpty() || records.last() != trimmed))
            records.append(trimmed);
    };
    // Each prefix ends one record and begins the next. "[FreeTDS][SQL Server]Login failed
    // [FreeTDS][SQL Server]Timeout" yields an empty piece, then "Login failed", and the text after
    // the last match, "Timeout", is added below the loop. A text without prefixes passes through
    // as a single trimmed record.
    for (auto it = prefixes.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        addRecord(text.mid(pos, match.capturedStart() - pos));
        pos = match.capturedEnd();
    }
    addRecord(text.mid(pos));
    return records.join(u'\n');
}

void TSqlDialect::SetKindFromTypeName(TColumnInfo &column, const QString &typeName, int size)
{
    // Takes a name of letters and spaces, then optionally a length in parentheses with anything
    // after a comma ignored. Names with digits or with words after the parentheses do not match,
    // leave base empty and so end as ftOther.
    static const QRegularExpression pattern(QStringLiteral("^([a-z ]+?)\\s*(?:\\(\\s*(\\d+|max)\\s*(?:,[^)]*)?\\))?$"));
    static const QStringList integers = {QStringLiteral("int"), QStringLiteral("integer")};
    static const QStringList strings = {
        QStringLiteral("varchar"), QStringLiteral("nvarchar"), QStringLiteral("char"), QStringLiteral("nchar"),
        QStringLiteral("character varying"), QStringLiteral("character"), QStringLiteral("national character varying"),
        QStringLiteral("national character"), QStringLiteral("text"), QStringLiteral("ntext")};

    column.typeName = typeName.trimmed();
    // Matching works on a lower-case copy with its spaces collapsed, while typeName keeps the
    // catalog's spelling.
    const QRegularExpressionMatch match = pattern.match(column.typeName.toLower().simplified());
    const QString base = match.hasMatch() ? match.captured(1) : QString();
    if (integers.contains(base)) {
        column.type = TFieldType::ftInteger;
    } else if (strings.contains(base)) {
        column.type = TFieldType::ftWideString;
        // A positive size from the caller wins over the one in the name: "nvarchar(50)" with size
        // 0 gives 50, with size 20 gives 20.
        column.size = size > 0 ? size : match.captured(2).toInt();   // "max" and none give 0
    } else {
        column.type = TFieldType::ftOther;
    }
}

std::optional<TSqlStatement> TSqlDialect::TablesColumnsStatement(const QStringList &) const
{
    return std::nullopt;
}

std::map<QString, TSqlDialect::TTableCatalog> TSqlDialect::TablesFromCatalog(QSqlQuery &, const QStringList &) const
{
    return {};
}
