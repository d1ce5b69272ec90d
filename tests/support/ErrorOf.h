#pragma once

#include "platform/db/core/EDatabaseError.h"

#include <QString>

#include <functional>

// The message of the data-layer error an action raises, or an empty string when it raises none
// (an error without a message gives "(empty message)", so that it is not taken for success).
inline QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDatabaseError &e) {
        return e.Message().isEmpty() ? QStringLiteral("(empty message)") : e.Message();
    }
    return QString();
}
