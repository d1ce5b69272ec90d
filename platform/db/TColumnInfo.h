#pragma once

#include "TFieldType.h"

#include <QList>
#include <QString>

// One column of a table or of a query result, as the backend's catalog reports it.
struct TColumnInfo
{
    QString name;
    TFieldType type = TFieldType::ftUnknown;
    QString typeName;      // the backend's own spelling, for messages about ftOther
    int size = 0;          // characters for strings, 0 when unknown
    bool primaryKey = false;
    bool autoIncrement = false;
    bool readOnly = false;
};

using TColumnList = QList<TColumnInfo>;
