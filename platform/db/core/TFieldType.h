#pragma once

#include <QString>

// Field kinds the data layer knows. ftOther stands for any column kind the program does not
// handle (dates, floats, blobs); it only appears in type-mismatch messages.
enum class TFieldType { ftUnknown, ftAutoInc, ftInteger, ftWideString, ftOther };

// The kind's name as the data layer spells it in messages ("Integer", "WideString", "AutoInc").
QString FieldTypeName(TFieldType type);
