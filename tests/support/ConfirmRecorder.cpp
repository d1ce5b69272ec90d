/*
 * Puts a lambda holding `this` in place of the confirmation box, so `answer` is read afresh at
 * each question.
 */
#include "ConfirmRecorder.h"

#include "platform/ui/TMessageBox.h"

ConfirmRecorder::ConfirmRecorder()
{
    SetConfirmBoxAnswer([this](const QString &question) {
        questions.append(question);
        return answer;
    });
}

ConfirmRecorder::~ConfirmRecorder()
{
    SetConfirmBoxAnswer({});
}
