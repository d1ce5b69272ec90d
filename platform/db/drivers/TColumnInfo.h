#pragma once

#include "platform/db/core/TFieldType.h"

#include <QList>
#include <QString>

#include <limits>

// One column of a table or of a query result, as the backend's catalog reports it.
struct TColumnInfo
{
    QString name;
    TFieldType type = TFieldType::ftUnknown;
    QString typeName;      // the backend's own spelling, for messages about ftOther
    QString declaredType;  // as a declaration spells it ("int", "decimal(18,0)"), where the dialect needs it
    int size = 0;          // characters for strings, 0 when unknown
    bool primaryKey = false;
    bool autoIncrement = false;
    bool readOnly = false;
    // Whether the optimistic check of an update or delete compares the column (large objects,
    // kinds the program does not know and columns the server computes are not compared).
    bool compared = true;
    // A row version (SQL Server's rowversion): the server changes it with every write of the
    // row, so key and row version alone show whether the row changed.
    bool rowVersion = false;
    // Whether size counts UTF-16 code units (SQL Server: an emoji takes two) or characters.
    bool sizeInUtf16 = false;
    // The integers an integer column holds.
    qint64 minimum = std::numeric_limits<qint64>::min();
    qint64 maximum = std::numeric_limits<qint64>::max();
};

using TColumnList = QList<TColumnInfo>;
