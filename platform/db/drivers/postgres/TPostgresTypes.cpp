/*
 * Maps a column's type OID to a Qt type with one stateless switch, asking the server nothing.
 */
#include "platform/db/drivers/postgres/TPostgresTypes.h"

QMetaType::Type TPostgresTypes::QtTypeOf(Oid type)
{
    switch (type) {
    case Bool:
        return QMetaType::Bool;
    case Bytea:
        return QMetaType::QByteArray;
    case Int8:
        return QMetaType::LongLong;
    case Int2:
    case Int4:
    case ObjectId:
        return QMetaType::Int;
    case Float4:
    case Float8:
    case Numeric:
        return QMetaType::Double;
    case Date:
        return QMetaType::QDate;
    case Time:
        return QMetaType::QTime;
    case Timestamp:
    case Timestamptz:
        return QMetaType::QDateTime;
    // Char, Name, Text, Unknown, Bpchar and Varchar land here too: 1043 has no case, so it gives
    // QString.
    default:
        return QMetaType::QString;
    }
}
