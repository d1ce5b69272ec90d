#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// What a SQL Server answers to one request, as TDS 7.4 tokens: result sets, row counts,
// messages. Built by a test, sent by TdsStandIn; whether the request was a batch or a remote
// procedure call decides how the DONE tokens are sent (TdsStandIn does that).
//
//     TdsReply().Columns({TdsColumn::Int("Код"), TdsColumn::NVarChar("Наименование", 50)})
//               .Row({1, QStringLiteral("Телевизор")}).Done(1)
class TdsColumn
{
public:
    enum class Kind { TinyInt, SmallInt, Int, BigInt, Bit, Money, Decimal, NVarChar, VarChar, VarBinary, Binary, NText, Text };

    static TdsColumn Int(const QString &name) { return {name, Kind::Int, 4}; }
    static TdsColumn BigInt(const QString &name) { return {name, Kind::BigInt, 8}; }
    static TdsColumn SmallInt(const QString &name) { return {name, Kind::SmallInt, 2}; }
    static TdsColumn TinyInt(const QString &name) { return {name, Kind::TinyInt, 1}; }
    static TdsColumn Bit(const QString &name) { return {name, Kind::Bit, 1}; }
    static TdsColumn Money(const QString &name) { return {name, Kind::Money, 8}; }
    // DECIMAL(precision, 0): the integer part only.
    static TdsColumn Decimal(const QString &name, int precision) { return {name, Kind::Decimal, precision}; }
    // size in characters; 0 is (MAX).
    static TdsColumn NVarChar(const QString &name, int size) { return {name, Kind::NVarChar, size}; }
    // A code-page column of the Cyrillic_General_CI_AS collation (Windows-1251); size in bytes.
    static TdsColumn VarChar(const QString &name, int size) { return {name, Kind::VarChar, size}; }
    static TdsColumn VarBinary(const QString &name, int size) { return {name, Kind::VarBinary, size}; }
    // A ROWVERSION column (BINARY(8), never NULL).
    static TdsColumn RowVersion(const QString &name) { return {name, Kind::Binary, 8, false, 80}; }
    static TdsColumn NText(const QString &name) { return {name, Kind::NText, 0}; }
    static TdsColumn Text(const QString &name) { return {name, Kind::Text, 0}; }

    TdsColumn Identity() const
    {
        TdsColumn c = *this;
        c.identity = true;
        c.nullable = false;
        return c;
    }

    QString name;
    Kind kind = Kind::Int;
    int size = 4;
    bool nullable = true;
    quint32 userType = 0;
    bool identity = false;
};
using TdsColumns = QList<TdsColumn>;

class TdsReply
{
public:
    // A result set: its columns, then Row for each row.
    TdsReply &Columns(const TdsColumns &columns);
    // One value per column: a null QVariant is NULL; integers, QString, QByteArray as the column holds.
    TdsReply &Row(const QVariantList &values);
    // The end of one statement: its row count (-1: none, as under SET NOCOUNT ON).
    TdsReply &Done(qint64 rowCount = -1);
    // A server message of severity `severity` (11 and up: an error that ends the statement,
    // 20 and up: fatal, the server closes the session).
    TdsReply &Error(int number, int severity, const QString &text, int state = 1);
    TdsReply &Info(int number, const QString &text);
    // The tokens of another reply after these.
    TdsReply &Append(const TdsReply &other);

    // The tokens, for a batch (DONE) or inside a procedure call (DONEINPROC).
    QByteArray Tokens(bool insideProcedure) const;
    bool IsEmpty() const { return m_parts.isEmpty(); }

    // Token helpers shared with the stand-in.
    static void PutDone(QByteArray &out, quint8 token, quint16 status, qint64 rowCount);
    static void PutBVarChar(QByteArray &out, const QString &text);
    static void PutUsVarChar(QByteArray &out, const QString &text);
    static void PutUInt16(QByteArray &out, quint16 value);
    static void PutUInt32(QByteArray &out, quint32 value);
    static void PutUInt64(QByteArray &out, quint64 value);
    static QByteArray Ucs2(const QString &text);
    // The collation sent with character columns: Cyrillic_General_CI_AS.
    static QByteArray Collation();

private:
    struct Part
    {
        enum class Type { Columns, Row, Done, Message } type;
        TdsColumns columns;
        QVariantList values;
        qint64 rowCount = -1;
        QByteArray message;    // a whole ERROR or INFO token
        bool error = false;
    };
    static void PutColumn(QByteArray &out, const TdsColumn &column);
    static void PutValue(QByteArray &out, const TdsColumn &column, const QVariant &value);

    QList<Part> m_parts;
    TdsColumns m_current;
};
