/*
 * Builds the queries that read columns from SQL Server's catalog and turns their rows into
 * TColumnInfo. Both queries share one list of nine values, which ColumnFromRow reads by position,
 * so the list's order and the indexes there must change together. Column derives kind, range, size
 * and declaration from the type name and its numbers alone; ColumnFromRow then adds key, identity,
 * computed and row version, and overrides some of what Column set. The caller binds the table
 * names and runs the queries.
 */
#include "platform/db/drivers/mssql/TMssqlCatalog.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <array>

namespace {

struct TIntegerType
{
    QLatin1String name;
    qint64 minimum;
    qint64 maximum;
};

// The types that hold integers, by the range each holds (money: its whole part).
const std::array<TIntegerType, 7> kIntegerTypes = {{
    {QLatin1String("tinyint"), 0, 255},
    {QLatin1String("smallint"), -32768, 32767},
    {QLatin1String("int"), -2147483648LL, 2147483647LL},
    {QLatin1String("bigint"), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()},
    {QLatin1String("bit"), 0, 1},
    {QLatin1String("smallmoney"), -214748, 214748},
    {QLatin1String("money"), -922337203685477LL, 922337203685477LL},
}};

// The comparison is exact, so names must come in lower case, as Column makes them. Null means the
// type is not in the table.
const TIntegerType *IntegerType(const QString &typeName)
{
    for (const TIntegerType &type : kIntegerTypes) {
        if (typeName == type.name)
            return &type;
    }
    return nullptr;
}

bool IsDecimal(const QString &typeName)
{
    return typeName == QLatin1String("decimal") || typeName == QLatin1String("numeric");
}

bool IsNational(const QString &typeName)
{
    return typeName == QLatin1String("nvarchar") || typeName == QLatin1String("nchar");
}

bool IsSizedText(const QString &typeName)
{
    return IsNational(typeName) || typeName == QLatin1String("varchar") || typeName == QLatin1String("char");
}

// The largest number of `digits` decimal digits, as far as 64 bits hold it.
qint64 LargestOfDigits(int digits)
{
    // 19 nines are more than the largest qint64, 9223372036854775807, so the range is capped
    // there; 18 nines still fit.
    if (digits >= 19)
        return std::numeric_limits<qint64>::max();
    qint64 largest = 0;
    for (int i = 0; i < digits; ++i)
        largest = largest * 10 + 9;
    return largest;
}

QString DeclaredType(const QString &typeName, int maxLength, int precision, int scale)
{
    static const QStringList withLength = {QStringLiteral("varchar"), QStringLiteral("char"), QStringLiteral("nvarchar"),
                                           QStringLiteral("nchar"), QStringLiteral("varbinary"), QStringLiteral("binary")};
    static const QStringList withScale = {QStringLiteral("datetime2"), QStringLiteral("time"), QStringLiteral("datetimeoffset")};
    // A timestamp column is filled by the server and takes no written value, so a table variable
    // that is to hold such a key declares its 8 bytes as binary.
    if (typeName == QLatin1String("timestamp"))
        return QStringLiteral("binary(8)");
    if (IsDecimal(typeName))
        return QStringLiteral("%1(%2,%3)").arg(typeName).arg(precision).arg(scale);
    if (withLength.contains(typeName)) {
        // nvarchar with a max_length of 100 becomes nvarchar(50), varchar with 100 becomes
        // varchar(100), and -1 becomes (max).
        const QString length = maxLength < 0 ? QStringLiteral("max") : QString::number(IsNational(typeName) ? maxLength / 2 : maxLength);
        return QStringLiteral("%1(%2)").arg(typeName, length);
    }
    if (withScale.contains(typeName))
        return QStringLiteral("%1(%2)").arg(typeName).arg(scale);
    return typeName;
}

} // namespace

namespace {

// The columns' part of the catalog queries: what ColumnsQuery answers for each column.
const QLatin1String kColumnValues(
    "c.name, TYPE_NAME(c.system_type_id), c.max_length, c.is_identity, c.is_computed, "
    "CASE WHEN EXISTS (SELECT 1 FROM sys.indexes AS i JOIN sys.index_columns AS ic "
    "ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
    "WHERE i.object_id = c.object_id AND i.is_primary_key = 1 AND ic.column_id = c.column_id) THEN 1 ELSE 0 END, "
    "CASE WHEN t.name = 'timestamp' THEN 1 ELSE 0 END, c.precision, c.scale");

} // namespace

QString TMssqlCatalog::ColumnsQuery()
{
    // The type is the system type under an alias type, so that an alias of int is an integer.
    return QStringLiteral("SELECT ") + kColumnValues
        + QStringLiteral(" FROM sys.columns AS c JOIN sys.types AS t ON t.user_type_id = c.user_type_id "
                         "WHERE c.object_id = OBJECT_ID(%1) ORDER BY c.column_id");
}

QString TMssqlCatalog::TablesColumnsQuery(int count, const QString &placeholder)
{
    QStringList asked;
    // For two tables and the placeholder "?" this gives (0, ?), (1, ?). The number comes back as
    // q.n and tells which table a row belongs to.
    for (int i = 0; i < count; ++i)
        asked << QStringLiteral("(%1, %2)").arg(i).arg(placeholder);
    // Index 0 is a heap and 1 a clustered index; a table has one or the other, and adding its
    // further indexes would count the same rows again. A name that OBJECT_ID does not resolve
    // joins to no column and so gives no row.
    return QStringLiteral("SELECT q.n, (SELECT SUM(p.rows) FROM sys.partitions AS p WHERE p.object_id = c.object_id "
                          "AND p.index_id IN (0, 1)), ")
        + kColumnValues
        + QStringLiteral(" FROM (VALUES %1) AS q (n, name) JOIN sys.columns AS c ON c.object_id = OBJECT_ID(q.name) "
                         "JOIN sys.types AS t ON t.user_type_id = c.user_type_id ORDER BY q.n, c.column_id")
              .arg(asked.join(QStringLiteral(", ")));
}

TColumnInfo TMssqlCatalog::Column(const QString &name, const QString &typeName, int maxLength, int precision, int scale)
{
    TColumnInfo column;
    column.name = name;
    column.typeName = typeName.trimmed().toLower();
    column.declaredType = DeclaredType(column.typeName, maxLength, precision, scale);
    column.sizeInUtf16 = true;
    if (const TIntegerType *integer = IntegerType(column.typeName)) {
        column.type = TFieldType::ftInteger;
        column.minimum = integer->minimum;
        column.maximum = integer->maximum;
    } else if (IsDecimal(column.typeName) && scale == 0) {
        column.type = TFieldType::ftInteger;
        // decimal(5,0) gets the range -99999 to 99999, while decimal(5,2) falls through to
        // ftOther.
        column.maximum = LargestOfDigits(precision);
        column.minimum = -column.maximum;
    } else if (IsSizedText(column.typeName)) {
        column.type = TFieldType::ftWideString;
        // max_length is in bytes, two per character for the national types, -1 for (MAX)
        column.size = maxLength < 0 ? 0 : IsNational(column.typeName) ? maxLength / 2 : maxLength;
        // A (MAX) column arrives with -1, so it gets size 0 and is left out of the comparison.
        column.compared = maxLength > 0;
    } else if (column.typeName == QLatin1String("ntext") || column.typeName == QLatin1String("text")) {
        column.type = TFieldType::ftWideString;
        column.compared = false;     // "=" on these is a server error
    } else {
        column.type = TFieldType::ftOther;
        column.compared = false;
    }
    return column;
}

TColumnList TMssqlCatalog::Columns(QSqlQuery &rows)
{
    TColumnList columns;
    while (rows.next())
        columns.append(ColumnFromRow(rows, 0));
    return columns;
}

TColumnInfo TMssqlCatalog::ColumnFromRow(const QSqlQuery &rows, int first)
{
    // `first` skips what a query puts in front: 0 for ColumnsQuery, 2 for TablesColumnsQuery,
    // whose rows begin with the table's number and row count.
    auto value = [&](int i) { return rows.value(first + i); };
    TColumnInfo column = Column(value(0).toString(), value(1).toString(), value(2).toInt(), value(7).toInt(), value(8).toInt());
    column.primaryKey = value(5).toInt() == 1;
    // Identity replaces the kind but keeps the range Column found: an int identity is ftAutoInc
    // with the limits of int.
    if (value(3).toInt() == 1) {
        column.type = TFieldType::ftAutoInc;
        column.autoIncrement = true;
    }
    column.rowVersion = value(6).toInt() == 1;
    column.readOnly = value(4).toInt() == 1 || column.rowVersion;
    // This has to follow Column, which turns the comparison on for sized text: a computed
    // nvarchar(50) would otherwise stay compared.
    if (column.readOnly)
        column.compared = false;
    return column;
}
