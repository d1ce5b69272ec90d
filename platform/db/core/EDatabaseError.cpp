/*
 * Keeps the message in UTF-8 too, because what() returns a pointer into those bytes.
 */
#include "platform/db/core/EDatabaseError.h"

EDatabaseError::EDatabaseError(const QString &message)
    : m_message(message), m_utf8(message.toUtf8())
{
}
