/*
 * Sends error box texts to a string list, each recorder remembering in `m_previous` the one it
 * displaced.
 */
#include "ErrorRecorder.h"

#include "platform/ui/TApplication.h"

namespace {
ErrorRecorder *Current = nullptr;
} // namespace

ErrorRecorder::ErrorRecorder()
    : ErrorRecorder(texts)
{
}

ErrorRecorder::ErrorRecorder(QStringList &into)
    : m_into(into)
    , m_application(Application)
    , m_previous(Current)
{
    Current = this;
    Install();
}

ErrorRecorder::~ErrorRecorder()
{
    Current = m_previous;
    if (m_application != Application)
        return;   // its application has gone already
    // The outer recorder takes over again only if it belongs to the same application; otherwise
    // the sink is cleared.
    if (m_previous && m_previous->m_application == m_application)
        m_previous->Install();
    else
        Application->SetErrorSink({});
}

void ErrorRecorder::Install()
{
    QStringList *into = &m_into;
    m_application->SetErrorSink([into](const QString &text) { into->append(text); });
}
