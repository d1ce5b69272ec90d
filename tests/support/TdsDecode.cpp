/*
 * Takes apart the payloads a TDS client sends. A Reader walks the bytes, and its ok flag stays
 * false once a read has run past the end; later reads then give zero or empty. So the functions
 * can read several fields in a row and look at ok afterwards. RemoteCall uses ReadTypedValue for
 * each parameter, which in turn uses ReadPlp for values sent in chunks.
 */
#include "TdsDecode.h"

namespace {

// Reads little-endian TDS values; any read past the end clears ok.
struct Reader
{
    const QByteArray &data;
    qsizetype pos = 0;
    bool ok = true;

    bool Has(qsizetype n)
    {
        // Once ok is false, even a read that would still fit fails, so nothing is decoded from a
        // wrong position.
        ok = ok && pos + n <= data.size();
        return ok;
    }
    quint64 Unsigned(int bytes)
    {
        if (!Has(bytes))
            return 0;
        quint64 v = 0;
        // The lowest byte comes first: 0x34 0x12 gives 0x1234.
        for (int i = 0; i < bytes; ++i)
            v |= quint64(quint8(data[pos + i])) << (8 * i);
        pos += bytes;
        return v;
    }
    quint8 U8() { return quint8(Unsigned(1)); }
    quint16 U16() { return quint16(Unsigned(2)); }
    quint32 U32() { return quint32(Unsigned(4)); }
    QByteArray Bytes(qsizetype n)
    {
        if (n < 0 || !Has(n))
            return {};
        const QByteArray bytes = data.mid(pos, n);
        pos += n;
        return bytes;
    }
    QString Ucs2(qsizetype chars)
    {
        // The count is in UTF-16 units, two bytes each; a character outside the basic plane takes
        // two of them.
        const QByteArray bytes = Bytes(chars * 2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    bool AtEnd() const { return pos >= data.size(); }
};

QString Ucs2Text(const QByteArray &bytes)
{
    // Halving the size drops an odd byte at the end. The units are taken in the machine's own
    // order, which matches the wire on a little-endian host.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

// Reads a total of eight bytes, then chunks with a four-byte length each, up to a chunk of length
// 0. The total only tells null (all bits set) and is not compared with the chunks. On data that
// breaks off, U32 gives 0 and the loop ends.
QByteArray ReadPlp(Reader &r, bool &isNull)
{
    const quint64 total = r.Unsigned(8);
    isNull = total == ~quint64(0);
    QByteArray bytes;
    while (!isNull && r.ok) {
        const quint32 chunk = r.U32();
        if (chunk == 0)
            break;
        bytes += r.Bytes(chunk);
    }
    return bytes;
}

// One value of a remote procedure call's parameter, with its TYPE_INFO in front.
bool ReadTypedValue(Reader &r, QVariant &value)
{
    const quint8 type = r.U8();
    auto integer = [&](int bytes) {
        const quint64 raw = r.Unsigned(bytes);
        const int shift = 64 - 8 * bytes;
        // Shifting up and back down extends the sign: two bytes 0xFFFE are shifted by 48 each way
        // and give -2.
        value = bytes == 0 ? QVariant() : QVariant(qlonglong(qint64(raw << shift) >> shift));
    };
    switch (type) {
    case 0x1F: value = QVariant(); return true;                             // NULL
    // TINYINT has no sign, so the byte is taken as it stands: 0xFF is 255.
    case 0x30: value = qlonglong(r.U8()); return r.ok;                      // TINYINT
    case 0x32: value = qlonglong(r.U8()); return r.ok;                      // BIT
    case 0x34: integer(2); return r.ok;
    case 0x38: integer(4); return r.ok;
    case 0x7F: integer(8); return r.ok;
    // No length byte precedes these types; their raw bytes are handed on undecoded.
    case 0x3A: case 0x3B: case 0x7A: value = r.Bytes(4); return r.ok;      // fixed 4-byte types
    case 0x3C: case 0x3D: case 0x3E: value = r.Bytes(8); return r.ok;      // fixed 8-byte types
    case 0x26: case 0x68: {                                                 // INTN, BITN
        // The first byte is the type's largest length, the second the length of this value, where
        // 0 means null.
        r.U8();
        const quint8 length = r.U8();
        if (length == 0)
            value = QVariant();
        else
            integer(length);
        return r.ok;
    }
    case 0x24: case 0x6D: case 0x6E: case 0x6F: {                           // GUID, FLTN, MONEYN, DATETIMN
        r.U8();
        const quint8 length = r.U8();
        value = length == 0 ? QVariant() : QVariant(r.Bytes(length));
        return r.ok;
    }
    case 0x6A: case 0x6C: {                                                 // DECIMALN, NUMERICN
        // Largest length, precision and scale are passed over, so the result is the raw sign byte
        // and magnitude without the scale.
        r.Bytes(3);
        const quint8 length = r.U8();
        value = length == 0 ? QVariant() : QVariant(r.Bytes(length));
        return r.ok;
    }
    case 0x28: case 0x29: case 0x2A: case 0x2B: {                           // DATE, TIME, DATETIME2, DATETIMEOFFSET
        // DATE has no scale byte; reading one would shift everything after it.
        if (type != 0x28)
            r.U8();
        const quint8 length = r.U8();
        value = length == 0 ? QVariant() : QVariant(r.Bytes(length));
        return r.ok;
    }
    case 0xA5: case 0xAD: case 0xA7: case 0xAF: case 0xE7: case 0xEF: {     // (N)(VAR)CHAR, (VAR)BINARY
        const quint16 maxLength = r.U16();
        const bool national = type == 0xE7 || type == 0xEF;
        // Character types carry a five-byte collation here, binary types none.
        if (national || type == 0xA7 || type == 0xAF)
            r.Bytes(5);
        bool isNull = false;
        QByteArray bytes;
        // A largest length of 0xFFFF marks a MAX type, whose value comes in chunks. Otherwise a
        // two-byte length follows, in which the same 0xFFFF means null.
        if (maxLength == 0xFFFF) {
            bytes = ReadPlp(r, isNull);
        } else {
            const quint16 length = r.U16();
            isNull = length == 0xFFFF;
            if (!isNull)
                bytes = r.Bytes(length);
        }
        // Only the national types become text; VARCHAR stays bytes, since its code page is not
        // applied here.
        value = isNull ? QVariant() : national ? QVariant(Ucs2Text(bytes)) : QVariant(bytes);
        return r.ok;
    }
    case 0x22: case 0x23: case 0x63: {                                      // IMAGE, TEXT, NTEXT
        r.U32();
        // IMAGE is binary and has no collation to pass over.
        if (type != 0x22)
            r.Bytes(5);
        const quint32 length = r.U32();
        if (length == 0xFFFFFFFFu) {
            value = QVariant();
            return r.ok;
        }
        const QByteArray bytes = r.Bytes(length);
        value = type == 0x63 ? QVariant(Ucs2Text(bytes)) : QVariant(bytes);
        return r.ok;
    }
    default:
        // The length of an unknown type is unknown too, so nothing after it can be read;
        // RemoteCall stops there.
        return false;
    }
}

} // namespace

QString TdsDecode::FromUcs2(const QByteArray &bytes)
{
    return Ucs2Text(bytes);
}

int TdsDecode::PreloginEncryption(const QByteArray &payload)
{
    // Options of five bytes (token, offset, length) up to 0xFF; ENCRYPTION is token 1.
    Reader r{payload};
    while (r.ok && !r.AtEnd()) {
        const quint8 token = r.U8();
        if (token == 0xFF)
            break;
        const QByteArray option = r.Bytes(4);                // offset and length, big-endian
        if (option.size() != 4)
            break;
        // These two are big-endian, unlike what Reader decodes, so they are put together by hand:
        // 0x00 0x1A is 26. The offset counts from the start of the payload.
        const int offset = (quint8(option[0]) << 8) | quint8(option[1]);
        const int length = (quint8(option[2]) << 8) | quint8(option[3]);
        if (token == 1 && length >= 1 && offset < payload.size())
            return quint8(payload[offset]);
    }
    return -1;
}

TdsLogin TdsDecode::Login(const QByteArray &packet)
{
    Reader r{packet};
    TdsLogin login;
    r.U32();
    login.tdsVersion = r.U32();
    login.packetSize = r.U32();
    // The table of strings starts here, one pair of offset and length for each.
    r.pos = 36;
    auto field = [&](bool password = false) {
        const quint16 offset = r.U16();
        const quint16 chars = r.U16();
        // The offset counts from the start of the packet and the length in characters, hence the
        // doubling. mid clips at the end of the packet, so a bad pair gives a short or empty
        // string.
        QByteArray bytes = packet.mid(offset, chars * 2);
        if (password) {
            for (char &c : bytes) {
                // Undoes the password's scrambling, XOR first and then the swap of the half-bytes:
                // 0xB3 becomes 0x16, then 0x61, the letter a.
                const quint8 b = quint8(c) ^ 0xA5;
                c = char(quint8((b << 4) | (b >> 4)));
            }
        }
        return Ucs2Text(bytes);
    };
    // Each call takes the next pair of the table, so the order is fixed, and unwanted entries must
    // still be read to get past them.
    login.hostName = field();
    login.userName = field();
    login.password = field(true);
    login.appName = field();
    login.serverName = field();
    r.U32();                                            // extension
    field();                                            // client library
    field();                                            // language
    login.database = field();
    return login;
}


QString TdsDecode::BatchText(const QByteArray &payload)
{
    Reader r{payload};
    // The first four bytes give the length of the headers, themselves included, so that number is
    // also the position of the text: 22 means it starts at byte 22.
    r.pos = r.U32();                                    // past ALL_HEADERS
    return Ucs2Text(payload.mid(r.pos));
}

TdsDecode::Call TdsDecode::RemoteCall(const QByteArray &payload)
{
    Reader r{payload};
    r.pos = r.U32();
    Call call;
    const quint16 nameLength = r.U16();
    // 0xFFFF in place of a name's length says that a procedure number follows instead.
    if (nameLength == 0xFFFF)
        call.procedure = r.U16();
    else
        call.name = r.Ucs2(nameLength);
    r.U16();                                            // option flags
    while (r.ok && !r.AtEnd()) {
        // Name and status are dropped, so parameters are known by position alone.
        r.Ucs2(r.U8());                                 // name
        r.U8();                                         // status
        QVariant value;
        // A value that cannot be read ends the list; the parameters before it are kept.
        if (!ReadTypedValue(r, value))
            break;
        call.parameters.append(value);
    }
    return call;
}

QString TdsDecode::TransactionRequest(const QByteArray &payload)
{
    Reader r{payload};
    r.pos = r.U32();
    switch (r.U16()) {
    case 5: return QStringLiteral("BEGIN TRANSACTION");
    case 7: return QStringLiteral("COMMIT TRANSACTION");
    case 8: return QStringLiteral("ROLLBACK TRANSACTION");
    default: return QStringLiteral("TRANSACTION REQUEST");
    }
}
