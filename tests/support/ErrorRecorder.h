#pragma once

#include <QStringList>

class TApplication;

// While it lives, the texts the application's error box would show are appended to a list
// instead: its own `texts`, or the list it is given. Recorders nest: when one goes, the one
// made before it on the same application records again; after the last, the box shows again.
class ErrorRecorder
{
public:
    ErrorRecorder();
    explicit ErrorRecorder(QStringList &into);
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList texts;

private:
    void Install();

    QStringList &m_into;
    TApplication *m_application;
    ErrorRecorder *m_previous;
};
