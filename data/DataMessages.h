/*
 * Supplies message texts as inline functions, each returning a QString built from a literal, so
 * that several sources can include the header without duplicate definitions. Callers fill the
 * placeholders with QString::arg, or append a reason where a text ends in a colon or a space.
 * TConnectionSettings::AddError puts the path of the file concerned in front of the texts it is
 * given, so those need not name it. The placeholders are matched to arguments by number alone, so
 * a change to them has to be made at the calls too.
 */
#pragma once

#include <QString>

// The program's own texts of the data module and its settings, in one place (the data layer's
// are in DbMessages.h, the form layer's in UiMessages.h): each as the user or the administrator
// reads it, with its %-placeholders.
namespace DataMessages {

// The four kinds finish the sentence begun by SettingsNotARegularFile, hence the lower case and no
// full stop: "это не обычный файл, а папка".
inline QString KindFolder() { return QStringLiteral("папка"); }
inline QString KindFifo() { return QStringLiteral("именованный канал (FIFO)"); }
inline QString KindSocket() { return QStringLiteral("сокет"); }
inline QString KindDevice() { return QStringLiteral("устройство"); }
// %1 is the target the link points to; the path of the link itself is already in the prefix.
inline QString SettingsDanglingLink() { return QStringLiteral("это символическая ссылка на несуществующий файл %1"); }
inline QString SettingsLinkLoop() { return QStringLiteral("символические ссылки на этом пути замыкаются в петлю"); }
inline QString SettingsFolderNotSearchable() { return QStringLiteral("нет права просматривать папку, в которой лежит файл"); }
// The trailing colon and space matter: the system's error text is appended directly, with no
// placeholder.
inline QString SettingsFileUnreachable() { return QStringLiteral("файл недоступен: "); }
inline QString SettingsNotARegularFile() { return QStringLiteral("это не обычный файл, а "); }
inline QString SettingsFileTooLarge() { return QStringLiteral("файл в %1 байт слишком велик для файла настроек (их размер — сотни байт), он не прочитан"); }
inline QString SettingsUnreadableBecause() { return QStringLiteral("файл не удалось прочитать: "); }
inline QString EmbeddedDefaultNotCreated() { return QStringLiteral("не удалось создать базу данных по умолчанию: "); }
// Used when QSettings reports only an access error, without a reason that could be appended as for
// SettingsUnreadableBecause.
inline QString SettingsUnreadable() { return QStringLiteral("файл не удалось прочитать"); }
inline QString SettingsLinesSkipped() { return QStringLiteral("часть строк не удалось разобрать, они пропущены"); }
// %1 is the key as spelled in the file and %2 the environment variable. The value is not passed
// in, so a password written there does not reach the message.
inline QString PasswordKeySkipped() { return QStringLiteral("ключ %1 пропущен: пароль берётся не из этого файла, а из связки ключей или из переменной %2"); }
inline QString UnknownSettingsKey() { return QStringLiteral("неизвестный ключ %1 в группе [Connection]"); }
inline QString ProviderMissing() { return QStringLiteral("не задан ключ Provider (SQLOLEDB.1, SQLite или PostgreSQL)"); }
inline QString ProviderUnknown() { return QStringLiteral("неизвестный Provider=%1 (известны SQLOLEDB.1, SQLite и PostgreSQL)"); }
inline QString DataSourceMissing() { return QStringLiteral("не задан ключ DataSource (сервер или файл базы данных)"); }
inline QString DataSourceBadPort() { return QStringLiteral("в DataSource=%1 порт после запятой должен быть числом от 1 до 65535"); }
inline QString UserIDMissing() { return QStringLiteral("не задан ключ UserID"); }
// %1 is the rejected text as written, %2 the default that stays in force.
inline QString ConnectTimeoutInvalid() { return QStringLiteral("ConnectTimeout=%1: нужно целое число секунд больше нуля; взято %2"); }
// The "yes" taken instead is fixed in the text, so it is true only while m_liveUpdates starts as
// true. EncryptInvalid depends on the initial m_encrypt in the same way.
inline QString LiveUpdatesInvalid() { return QStringLiteral("LiveUpdates=%1: нужно yes или no; взято yes"); }
// Filled in the order rejected text, lowest, highest, default: for "10" it names 50, 600000 and
// 250.
inline QString LiveIntervalInvalid() { return QStringLiteral("LiveInterval=%1: нужно целое число миллисекунд от %2 до %3; взято %4"); }
inline QString EncryptInvalid() { return QStringLiteral("Encrypt=%1: нужно yes или no; соединение остаётся зашифрованным"); }
// %1 is the key, %2 the value as written and %3 the absolute path made from it, so a relative name
// shows where it was looked for.
inline QString CertificateFileUnreadable() { return QStringLiteral("%1=%2: файл %3 не найден или его нельзя прочитать"); }
// %2 is a reason placed in mid-sentence, so it has to read as a clause without a full stop.
inline QString PasswordMissing() { return QStringLiteral("нет пароля для %1: %2, а переменная %3 не задана"); }
inline QString KeyringTimedOut() { return QStringLiteral("связка ключей не ответила за %1 с"); }
inline QString KeyringEntryMissing() { return QStringLiteral("в связке ключей нет записи %1 службы %2"); }
inline QString KeyringLocked() { return QStringLiteral("связка ключей заперта или не дала доступа (%1)"); }
inline QString KeyringUnavailable() { return QStringLiteral("связка ключей недоступна (%1)"); }
inline QString KeyringNeedsApplication() { return QStringLiteral("связка ключей недоступна без объекта приложения"); }
inline QString KeyringNotBuiltIn() { return QStringLiteral("программа собрана без поддержки связки ключей"); }
inline QString SettingsValueHasControlCharacter() { return QStringLiteral("значение %1 содержит управляющий символ (перевод строки, табуляцию)"); }
inline QString SettingsFolderNotCreated() { return QStringLiteral("не удалось создать папку %1"); }
inline QString PreviousSettingsUnreadable() { return QStringLiteral("прежний файл не удалось прочитать: %1"); }
inline QString PreviousSettingsNotKept() { return QStringLiteral("не удалось сохранить прежний файл как %1: %2"); }
inline QString SettingsNotWritten() { return QStringLiteral("не удалось записать %1: %2"); }
inline QString SchemaScriptMissing() { return QStringLiteral("Schema script '%1' not found"); }
inline QString NoSchemaForDriver() { return QStringLiteral("No schema for the database of driver %1"); }
inline QString DatabaseFolderNotCreated() { return QStringLiteral("Cannot create the folder %1"); }
inline QString DatabasePermissionsNotRestricted() { return QStringLiteral("Cannot restrict the permissions of %1"); }
inline QString DatabaseNotCreated() { return QStringLiteral("Cannot create the database %1"); }

} // namespace DataMessages
