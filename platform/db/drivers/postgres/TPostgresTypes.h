#pragma once

#include <QMetaType>

#include <postgres_ext.h>

// The server's type OIDs (pg_type.h) that this driver tells apart, and the Qt type QPSQL
// gives a column of each: one map for the rows copied into a store and for the results of
// statements with values.
class TPostgresTypes
{
public:
    enum : Oid {
        Bool = 16,
        Bytea = 17,
        Char = 18,
        Name = 19,
        Int8 = 20,
        Int2 = 21,
        Int4 = 23,
        Text = 25,
        ObjectId = 26,
        Float4 = 700,
        Float8 = 701,
        Unknown = 705,
        Bpchar = 1042,
        Varchar = 1043,
        Date = 1082,
        Time = 1083,
        Timestamp = 1114,
        Timestamptz = 1184,
        Numeric = 1700,
    };

    // Text for every type not named here, as QPSQL does.
    static QMetaType::Type QtTypeOf(Oid type);
};
