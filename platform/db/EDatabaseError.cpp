/*
 * Builds the data layer's exception, keeping its text also as UTF-8, and throws it with an
 * optional component prefix.
 */
#include "EDatabaseError.h"

EDatabaseError::EDatabaseError(const QString &message)
    : m_message(message), m_utf8(message.toUtf8())
{
}

void EDatabaseError::Raise(const QString &message, const QString &componentName)
{
    if (componentName.isEmpty())
        throw EDatabaseError(message);
    throw EDatabaseError(componentName + QStringLiteral(": ") + message);
}
