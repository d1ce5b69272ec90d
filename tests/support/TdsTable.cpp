#include "TdsTable.h"

namespace {

QString TypeName(const TdsColumn &c)
{
    switch (c.kind) {
    case TdsColumn::Kind::TinyInt: return QStringLiteral("tinyint");
    case TdsColumn::Kind::SmallInt: return QStringLiteral("smallint");
    case TdsColumn::Kind::Int: return QStringLiteral("int");
    case TdsColumn::Kind::BigInt: return QStringLiteral("bigint");
    case TdsColumn::Kind::Bit: return QStringLiteral("bit");
    case TdsColumn::Kind::Money: return QStringLiteral("money");
    case TdsColumn::Kind::Decimal: return QStringLiteral("decimal");
    case TdsColumn::Kind::NVarChar: return QStringLiteral("nvarchar");
    case TdsColumn::Kind::VarChar: return QStringLiteral("varchar");
    case TdsColumn::Kind::VarBinary: return QStringLiteral("varbinary");
    // User type 80 also sets is_rowversion in CatalogReply, so the name and the flag change
    // together.
    case TdsColumn::Kind::Binary: return c.userType == 80 ? QStringLiteral("timestamp") : QStringLiteral("binary");
    case TdsColumn::Kind::NText: return QStringLiteral("ntext");
    case TdsColumn::Kind::Text: return QStringLiteral("text");
    }
    return QString();
}

// sys.columns.max_length: bytes, -1 for (MAX), 16 for the old large-object types.
int MaxLength(const TdsColumn &c)
{
    switch (c.kind) {
    // The size counts UTF-16 units of two bytes, so 50 gives 100; size 0 means (MAX).
    case TdsColumn::Kind::NVarChar: return c.size == 0 ? -1 : 2 * c.size;
    case TdsColumn::Kind::VarChar:
    case TdsColumn::Kind::VarBinary: return c.size == 0 ? -1 : c.size;
    case TdsColumn::Kind::NText:
    case TdsColumn::Kind::Text: return 16;
    // The size of a decimal is its precision, and the result is its storage in bytes: precision 18
    // gives 9.
    case TdsColumn::Kind::Decimal: return c.size <= 9 ? 5 : c.size <= 19 ? 9 : c.size <= 28 ? 13 : 17;
    default: return c.size;
    }
}

} // namespace

TdsReply TdsTable::CatalogReply() const
{
    TdsReply reply;
    reply.Columns({TdsColumn::NVarChar(QStringLiteral("name"), 128), TdsColumn::NVarChar(QStringLiteral("type"), 128),
                   TdsColumn::SmallInt(QStringLiteral("max_length")), TdsColumn::Bit(QStringLiteral("is_identity")),
                   TdsColumn::Bit(QStringLiteral("is_computed")), TdsColumn::Int(QStringLiteral("is_key")),
                   TdsColumn::Int(QStringLiteral("is_rowversion")), TdsColumn::TinyInt(QStringLiteral("precision")),
                   TdsColumn::TinyInt(QStringLiteral("scale"))});
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TdsColumn &c = columns[i];
        const int precision = c.kind == TdsColumn::Kind::Decimal ? c.size : c.kind == TdsColumn::Kind::Money ? 19 : 0;
        const int scale = c.kind == TdsColumn::Kind::Money ? 4 : 0;
        // Values are matched to the columns above by position. Only index 0 is flagged as key, so
        // the key must come first in the list.
        reply.Row({c.name, TypeName(c), MaxLength(c), c.identity ? 1 : 0, 0, i == 0 ? 1 : 0, c.userType == 80 ? 1 : 0,
                   precision, scale});
    }
    return reply.Done(columns.size());
}

TdsReply TdsTable::RowsReply(const QList<QVariantList> &someRows) const
{
    TdsReply reply;
    reply.Columns(columns);
    for (const QVariantList &row : someRows)
        reply.Row(row);
    return reply.Done(someRows.size());
}

void TdsTable::ScriptOn(TdsStandIn &server) const
{
    const QString quoted = u'[' + name + u']';
    // The handler outlives this call, so it captures the bracketed name by value. Both replies are
    // built now: later changes to the columns or rows do not reach the server.
    server.On([quoted](const TdsRequest &r) { return r.text.contains(QLatin1String("sys.columns")) && r.BoundText(0) == quoted; },
              CatalogReply());
    server.On(QStringLiteral("SELECT * FROM ") + quoted, RowsReply());
}

TdsFixture::TdsFixture(const TdsTable &t, const QString &password, const QString &extra)
{
    t.ScriptOn(server);
    connection.SetConnectionString(server.ConnectionString(password, extra));
    connection.SetConnectionTimeout(std::chrono::seconds(2));
    connection.SetCommandTimeout(std::chrono::seconds(2));
    table.SetConnection(&connection);
    table.SetTableName(t.name);
    table.setObjectName(QStringLiteral("ADOT") + t.name);
}
