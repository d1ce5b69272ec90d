/*
 * Builds a TDS server's answer in two stages. Columns, Row, Error, Info and Done only record parts
 * in order and can be chained; Tokens then encodes them, so one reply can be sent as a batch's
 * answer or as from inside a procedure. Each Row takes a copy of the latest column layout, so
 * Columns has to come before its rows. The Put functions append to a byte array, low byte first.
 */
#include "TdsReply.h"

#include <QStringEncoder>

namespace {

enum : quint8 {
    kColMetadata = 0x81, kRow = 0xD1, kError = 0xAA, kInfo = 0xAB, kDone = 0xFD, kDoneInProc = 0xFF,
};
enum : quint16 { kDoneMore = 0x01, kDoneError = 0x02, kDoneCount = 0x10 };
enum : quint8 {
    kIntN = 0x26, kBitN = 0x68, kMoneyN = 0x6E, kDecimalN = 0x6A, kNVarChar = 0xE7, kBigVarChar = 0xA7,
    kBigVarBinary = 0xA5, kBigBinary = 0xAD, kNText = 0x63, kText = 0x23,
};

bool IsMax(const TdsColumn &c)
{
    // A size of 0 stands for the MAX form, which changes both the column's description and the way
    // its values are written. Binary is left out, as it has no such form.
    return c.size == 0 && (c.kind == TdsColumn::Kind::NVarChar || c.kind == TdsColumn::Kind::VarChar
                           || c.kind == TdsColumn::Kind::VarBinary);
}

int DecimalBytes(int precision)
{
    // The sign byte is counted: a precision of 18 gives 9 bytes, one for the sign and eight for
    // the magnitude.
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

QByteArray CodePageBytes(const QVariant &value)
{
    // Bytes pass through untouched, so a test can send an exact sequence; other values are encoded
    // from text.
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    QStringEncoder encoder("windows-1251");
    return encoder.encode(value.toString());
}

QByteArray ValueBytes(const TdsColumn &c, const QVariant &value)
{
    switch (c.kind) {
    case TdsColumn::Kind::NVarChar:
    case TdsColumn::Kind::NText:
        return TdsReply::Ucs2(value.toString());
    case TdsColumn::Kind::VarChar:
    case TdsColumn::Kind::Text:
        return CodePageBytes(value);
    default:
        return value.toByteArray();
    }
}

void PutPlp(QByteArray &out, const QVariant &value, const QByteArray &bytes)
{
    if (value.isNull()) {
        // All bits set means null, and neither a chunk nor the closing zero follows.
        TdsReply::PutUInt64(out, ~quint64(0));
        return;
    }
    TdsReply::PutUInt64(out, quint64(bytes.size()));
    // In chunks of an odd size, so that a character may be split between two of them.
    constexpr qsizetype chunk = 999;
    // 2000 bytes go out as 999, 999 and 2. An empty value has no chunk, only a total of 0 and the
    // closing zero, which sets it apart from null.
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const QByteArray piece = bytes.mid(at, chunk);
        TdsReply::PutUInt32(out, quint32(piece.size()));
        out += piece;
    }
    TdsReply::PutUInt32(out, 0);
}

} // namespace

void TdsReply::PutUInt16(QByteArray &out, quint16 value)
{
    out += char(value & 0xFF);
    out += char(value >> 8);
}

void TdsReply::PutUInt32(QByteArray &out, quint32 value)
{
    // The low half goes first, so with PutUInt16 the whole number is little-endian.
    PutUInt16(out, quint16(value & 0xFFFF));
    PutUInt16(out, quint16(value >> 16));
}

void TdsReply::PutUInt64(QByteArray &out, quint64 value)
{
    PutUInt32(out, quint32(value & 0xFFFFFFFFu));
    PutUInt32(out, quint32(value >> 32));
}

QByteArray TdsReply::Ucs2(const QString &text)
{
    QByteArray bytes;
    // Goes by UTF-16 units, so a surrogate pair is written as two of them.
    for (QChar c : text)
        PutUInt16(bytes, c.unicode());
    return bytes;
}

void TdsReply::PutBVarChar(QByteArray &out, const QString &text)
{
    // The length counts UTF-16 units, not bytes, and has one byte, so the text must not be longer
    // than 255 units.
    out += char(quint8(text.size()));
    out += Ucs2(text);
}

void TdsReply::PutUsVarChar(QByteArray &out, const QString &text)
{
    PutUInt16(out, quint16(text.size()));
    out += Ucs2(text);
}

QByteArray TdsReply::Collation()
{
    // LCID 0x0419 (Russian), ignore case, kana and width; sort id 0.
    return QByteArray("\x19\x04\xD0\x00\x00", 5);
}

void TdsReply::PutDone(QByteArray &out, quint8 token, quint16 status, qint64 rowCount)
{
    out += char(token);
    // A negative rowCount means there is no count: the flag stays off and 0 is written in its
    // place, while a real count of 0 sets the flag.
    PutUInt16(out, status | (rowCount >= 0 ? kDoneCount : 0));
    PutUInt16(out, 0);
    PutUInt64(out, rowCount >= 0 ? quint64(rowCount) : 0);
}

TdsReply &TdsReply::Columns(const TdsColumns &columns)
{
    // Remembered for the Row calls that follow.
    m_current = columns;
    m_parts.append({Part::Type::Columns, columns, {}, -1, {}, false});
    return *this;
}

TdsReply &TdsReply::Row(const QVariantList &values)
{
    m_parts.append({Part::Type::Row, m_current, values, -1, {}, false});
    return *this;
}

TdsReply &TdsReply::Done(qint64 rowCount)
{
    m_parts.append({Part::Type::Done, {}, {}, rowCount, {}, false});
    return *this;
}

TdsReply &TdsReply::Error(int number, int severity, const QString &text, int state)
{
    // The body is built first because its length stands in front of it in the token.
    QByteArray body;
    PutUInt32(body, quint32(number));
    body += char(state);
    body += char(severity);
    PutUsVarChar(body, text);
    PutBVarChar(body, QStringLiteral("STANDIN"));
    PutBVarChar(body, QString());
    PutUInt32(body, 1);
    // Both tokens have the same layout; a severity above 10 makes it an error, which also makes
    // Tokens flag the next Done as failed.
    QByteArray token(1, char(severity > 10 ? kError : kInfo));
    PutUInt16(token, quint16(body.size()));
    m_parts.append({Part::Type::Message, {}, {}, -1, token + body, severity > 10});
    return *this;
}

TdsReply &TdsReply::Info(int number, const QString &text)
{
    // Severity 0 is below the limit, so this becomes an info token and does not mark the statement
    // as failed.
    return Error(number, 0, text);
}

void TdsReply::PutColumn(QByteArray &out, const TdsColumn &c)
{
    PutUInt32(out, c.userType);
    const quint16 updatable = c.identity || c.userType == 80 ? 0 : 1;
    // A plain nullable column gives 0x01 | 0x04 = 0x05; an identity column that is not nullable
    // gives 0x10 alone.
    PutUInt16(out, quint16((c.nullable ? 0x01 : 0) | (updatable << 2) | (c.identity ? 0x10 : 0)));
    switch (c.kind) {
    case TdsColumn::Kind::TinyInt:
    case TdsColumn::Kind::SmallInt:
    case TdsColumn::Kind::Int:
    case TdsColumn::Kind::BigInt:
        // The nullable form is used even for columns that are not nullable, so every integer value
        // carries a length byte, as PutValue writes it.
        out += char(kIntN);
        out += char(c.size);
        break;
    case TdsColumn::Kind::Bit:
        out += char(kBitN);
        out += char(1);
        break;
    case TdsColumn::Kind::Money:
        out += char(kMoneyN);
        out += char(8);
        break;
    case TdsColumn::Kind::Decimal:
        out += char(kDecimalN);
        out += char(DecimalBytes(c.size));
        out += char(c.size);
        // The scale is 0, which fits PutValue: it writes decimals as whole numbers.
        out += char(0);
        break;
    case TdsColumn::Kind::NVarChar:
        out += char(kNVarChar);
        // The size is in characters but the wire wants bytes: 50 becomes 100. 0xFFFF announces the
        // MAX form and must agree with the choice PutValue makes through IsMax.
        PutUInt16(out, IsMax(c) ? 0xFFFF : quint16(c.size * 2));
        out += Collation();
        break;
    case TdsColumn::Kind::VarChar:
        out += char(kBigVarChar);
        PutUInt16(out, IsMax(c) ? 0xFFFF : quint16(c.size));
        out += Collation();
        break;
    case TdsColumn::Kind::VarBinary:
        out += char(kBigVarBinary);
        PutUInt16(out, IsMax(c) ? 0xFFFF : quint16(c.size));
        break;
    case TdsColumn::Kind::Binary:
        out += char(kBigBinary);
        PutUInt16(out, quint16(c.size));
        break;
    case TdsColumn::Kind::NText:
    case TdsColumn::Kind::Text:
        out += char(c.kind == TdsColumn::Kind::NText ? kNText : kText);
        PutUInt32(out, 0x7FFFFFFE);
        out += Collation();
        // These types also name their table; this is the number of parts in the name.
        out += char(1);
        PutUsVarChar(out, QStringLiteral("T"));
        break;
    }
    PutBVarChar(out, c.name);
}

void TdsReply::PutValue(QByteArray &out, const TdsColumn &c, const QVariant &value)
{
    switch (c.kind) {
    case TdsColumn::Kind::TinyInt:
    case TdsColumn::Kind::SmallInt:
    case TdsColumn::Kind::Int:
    case TdsColumn::Kind::BigInt:
    case TdsColumn::Kind::Bit: {
        if (value.isNull()) {
            out += char(0);
            return;
        }
        // For a Bit column the size has to be 1, since PutColumn announces one byte whatever the
        // size says.
        out += char(c.size);
        const quint64 v = quint64(value.toLongLong());
        // Takes the low bytes of the two's complement: -2 in two bytes is FE FF.
        for (int i = 0; i < c.size; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return;
    }
    case TdsColumn::Kind::Money: {
        if (value.isNull()) {
            out += char(0);
            return;
        }
        out += char(8);
        // Money counts ten-thousandths, so 5 is sent as 50000. The high half goes before the low
        // one, each of them little-endian, which is why PutUInt64 does not fit here.
        const quint64 v = quint64(value.toLongLong() * 10000);
        PutUInt32(out, quint32(v >> 32));
        PutUInt32(out, quint32(v & 0xFFFFFFFFu));
        return;
    }
    case TdsColumn::Kind::Decimal: {
        if (value.isNull()) {
            out += char(0);
            return;
        }
        const int bytes = DecimalBytes(c.size);
        const qint64 v = value.toLongLong();
        out += char(bytes);
        // The sign is a byte of its own, 1 for zero and above, and the magnitude follows without a
        // sign.
        out += char(v < 0 ? 0 : 1);
        const quint64 magnitude = quint64(v < 0 ? -v : v);
        // Past the eighth byte zeros fill up the width; shifting a 64-bit number by 64 or more
        // would be undefined.
        for (int i = 0; i < bytes - 1; ++i)
            out += char(i < 8 ? (magnitude >> (8 * i)) & 0xFF : 0);
        return;
    }
    case TdsColumn::Kind::NText:
    case TdsColumn::Kind::Text: {
        if (value.isNull()) {
            // A text pointer of length 0 means null, and no pointer, timestamp or data follows.
            out += char(0);
            return;
        }
        const QByteArray bytes = ValueBytes(c, value);
        out += char(16);
        out += QByteArray(16, '\x01');    // text pointer
        out += QByteArray(8, '\x02');     // its timestamp
        PutUInt32(out, quint32(bytes.size()));
        out += bytes;
        return;
    }
    default:
        break;
    }
    const QByteArray bytes = ValueBytes(c, value);
    // A null is passed on too, because in the MAX form it is marked by the total and not by a
    // two-byte length.
    if (IsMax(c)) {
        PutPlp(out, value, bytes);
    } else if (value.isNull()) {
        PutUInt16(out, 0xFFFF);
    } else {
        PutUInt16(out, quint16(bytes.size()));
        out += bytes;
    }
}

TdsReply &TdsReply::Append(const TdsReply &other)
{
    m_parts += other.m_parts;
    // A Row added after this belongs to the layout the other reply ended with; if that had none,
    // the present layout stays.
    if (!other.m_current.isEmpty())
        m_current = other.m_current;
    return *this;
}

QByteArray TdsReply::Tokens(bool insideProcedure) const
{
    QByteArray out;
    const quint8 done = insideProcedure ? kDoneInProc : kDone;
    bool failed = false;
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts[i];
        switch (part.type) {
        case Part::Type::Columns:
            out += char(kColMetadata);
            PutUInt16(out, quint16(part.columns.size()));
            for (const TdsColumn &c : part.columns)
                PutColumn(out, c);
            break;
        case Part::Type::Row:
            out += char(kRow);
            // A row with too few values is filled up with nulls, and surplus values are ignored,
            // so the row matches its column description.
            for (qsizetype c = 0; c < part.columns.size(); ++c)
                PutValue(out, part.columns[c], c < part.values.size() ? part.values[c] : QVariant());
            break;
        case Part::Type::Message:
            out += part.message;
            failed = failed || part.error;
            break;
        case Part::Type::Done: {
            // The client reads on while this flag is set. Inside a procedure even the last Done
            // has it, so further tokens must follow these.
            const bool more = insideProcedure || i != m_parts.size() - 1;
            PutDone(out, done, quint16((more ? kDoneMore : 0) | (failed ? kDoneError : 0)), part.rowCount);
            // An error marks only the Done that closes its own statement, not those after it.
            failed = false;
            break;
        }
        }
    }
    // A reply that does not end in Done, an empty one included, gets one without a row count, so
    // the client sees the statement end.
    if (m_parts.isEmpty() || m_parts.last().type != Part::Type::Done)
        PutDone(out, done, quint16((insideProcedure ? kDoneMore : 0) | (failed ? kDoneError : 0)), -1);
    return out;
}
