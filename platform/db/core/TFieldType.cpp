/*
 * Turns a field kind into the word that messages show.
 */
#include "platform/db/core/TFieldType.h"

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftAutoInc:
        return QStringLiteral("AutoInc");
    case TFieldType::ftInteger:
        return QStringLiteral("Integer");
    case TFieldType::ftWideString:
        return QStringLiteral("WideString");
    // Both share one name, so a mismatch on a date column reads "actual: Unknown".
    case TFieldType::ftUnknown:
    case TFieldType::ftOther:
        break;
    }
    // Outside the switch, which has no default, so compilers can warn about a kind left out.
    return QStringLiteral("Unknown");
}
