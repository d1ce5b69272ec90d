#pragma once

#include <QString>

#include <functional>

// The error box: the message as given, a stop icon, one "OK" button, captioned with the
// application's title. Returns when it is closed.
void ErrorBox(const QString &message);

// The confirmation box: captioned "Confirm", a question-mark icon, the message, "OK" (the
// default) and "Cancel" (also Escape and closing the box), centred on the screen. True only
// for OK.
bool ConfirmBox(const QString &message);

// Tests: answers every confirmation box instead of showing it (the message is passed on).
// An empty function shows the box again.
void SetConfirmBoxAnswer(std::function<bool(const QString &)> answer);
