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

    QStringList questions;
    bool answer = true;
};
