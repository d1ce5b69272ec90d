#pragma once

#include <QStringList>

// While it lives, the confirmation box asks nobody: each question is appended to `questions`
// and answered with `answer`. After it, the box asks the user again.
class ConfirmRecorder
{
public:
    ConfirmRecorder();
    ~ConfirmRecorder();
    ConfirmRecorder(const ConfirmRecorder &) = delete;
    ConfirmRecorder &operator=(const ConfirmRecorder &) = delete;

    // Forgets the questions and answers "OK" again.
    void Clear();

    QStringList questions;
    bool answer = true;
};
