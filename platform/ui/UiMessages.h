#pragma once

#include <QString>

// The form layer's own message texts, in one place (the data layer's are in DbMessages.h).
namespace UiMessages {

inline QString ConfirmTitle() { return QStringLiteral("Confirm"); }
inline QString DeleteRecord() { return QStringLiteral("Delete record?"); }
inline QString QuitDroppingChanges() { return QStringLiteral("Quit and drop the changes that could not be saved?"); }
inline QString UnknownError() { return QStringLiteral("Unknown error"); }

} // namespace UiMessages
