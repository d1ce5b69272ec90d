/*
 * Supplies the Russian texts printed to the administrator, as whole sentences, report lines and
 * short fragments, from inline functions that keep no state. TCommandLine hands the option
 * descriptions and value names to its parser, which lays them out as the help, and puts a mistake
 * fragment into CommandLineMistake. TConnectionCheck writes the check lines one after another as
 * its report. Fragments begin in lower case and have no full stop because they are read after a
 * colon, while sentences stand on their own line. The placeholder numbers are a contract with the
 * arg calls, so a number changed here must change there too.
 */
#pragma once

#include <QString>

// The program's own texts of the command line, the connection check and the setup, in one place
// (the data module's are in DataMessages.h, the form layer's in UiMessages.h): each as the
// administrator reads it, with its %-placeholders; the caller ends the last line.
namespace AppMessages {

// --- help -----------------------------------------------------------------------------------
inline QString ProgramDescription()
{
    // The parser prints this above the option list. The last line of the text holds because
    // TCommandLine::WithoutQtOptions takes Qt's own options out before the parser could call them
    // unknown.
    return QStringLiteral("Магазин: товары, сотрудники и поставщики магазина в одной базе данных.\n"
                          "Без ключей открывает окна программы. Ключи --check и --setup — для администратора.\n"
                          "Ключи самой Qt (-platform, -style, -display и другие) принимаются как обычно.");
}
inline QString HelpOption() { return QStringLiteral("Показать эту справку."); }
inline QString VersionOption() { return QStringLiteral("Показать версию программы."); }
inline QString CheckOption()
{
    // Eight is the length of the table list in PrintTables, so a table added there changes this
    // sentence. The check also wants the three queries open and no error text gathered, though the
    // queries get no line of their own in the report.
    return QStringLiteral("Открыть соединение из настроек и восемь таблиц без окон, показать, куда подключились и "
                          "сколько строк в каждой таблице, или ошибки. Код выхода 0, только когда всё открылось.");
}
inline QString SetupOption()
{
    // An option left out reaches TSetupOptions as an empty text, which is how a value still to be
    // asked for can be told from one that was given.
    return QStringLiteral("Записать файл настроек для сервера (или файла SQLite), сохранить пароль в связке ключей и "
                          "проверить соединение, как --check. Чего не задано ключами, спрашивается на терминале.");
}
// The three provider names are spelt out here, in ProviderQuestion and in ProviderUnknown, so a
// provider added or renamed has to be changed in all three.
inline QString ProviderOption() { return QStringLiteral("Для --setup: SQLOLEDB.1 (SQL Server), PostgreSQL или SQLite."); }
// Value names like this one stand after the option in the help, as in --provider <провайдер>. They
// must not be empty, because the parser takes an option without a value name for a plain switch.
inline QString ProviderValue() { return QStringLiteral("провайдер"); }
// One option carries two meanings: TSetupOptions::server holds a host with an optional port, or a
// file path when the provider is SQLite. The port follows a comma, as SQL Server writes it, not a
// colon.
inline QString ServerOption() { return QStringLiteral("Для --setup: сервер как host или host,port; для SQLite — файл базы данных."); }
inline QString ServerValue() { return QStringLiteral("сервер"); }
// The defaults named in these help texts are words only. TCommandLine leaves the field empty when
// the option is absent, so a default changed where the options are used must be changed here by
// hand.
inline QString DatabaseOption() { return QStringLiteral("Для --setup: база данных (Magazin, если не задана)."); }
inline QString DatabaseValue() { return QStringLiteral("база"); }
inline QString UserOption() { return QStringLiteral("Для --setup: имя входа на сервер."); }
inline QString UserValue() { return QStringLiteral("пользователь"); }
inline QString DriverOption() { return QStringLiteral("Для --setup: ODBC-драйвер (для SQL Server — FreeTDS, если не задан)."); }
inline QString DriverValue() { return QStringLiteral("драйвер"); }
inline QString TimeoutOption() { return QStringLiteral("Для --setup: сколько секунд ждать сервер при соединении (15)."); }
inline QString TimeoutValue() { return QStringLiteral("секунды"); }
inline QString EncryptOption()
{
    // TCommandLine copies the value without looking at it, so a text other than yes or no passes
    // the command line stage; EncryptInvalid is worded for that case.
    return QStringLiteral("Для --setup: шифровать ли соединение с сервером (yes, если не задано; no — только для сервера "
                          "без TLS в надёжной сети).");
}
inline QString EncryptValue() { return QStringLiteral("yes|no"); }
inline QString CAFileOption() { return QStringLiteral("Для --setup: файл сертификатов CA (PEM), которым проверяется сертификат сервера."); }
inline QString CAFileValue() { return QStringLiteral("файл"); }
inline QString LiveIntervalOption()
{
    // The limits are written into the text here, while LiveIntervalInvalid takes them as
    // placeholders, so new limits must be typed here too. In plain terms 50 ms is twenty looks a
    // second, 250 ms is four, and 600000 ms is one look in ten minutes.
    return QStringLiteral("Для --setup: через сколько миллисекунд смотреть, не изменили ли данные другие кассы (от 50 до "
                          "600000; 250, если не задано).");
}
inline QString LiveIntervalValue() { return QStringLiteral("мс"); }
inline QString PinCertificateOption()
{
    // A SHA-256 fingerprint has 32 bytes, which makes 64 hex digits, or 95 characters with a colon
    // between the bytes (64 + 31).
    return QStringLiteral("Для --setup с PostgreSQL: закрепить сертификат сервера, которого не знают системные CA, если "
                          "его отпечаток SHA-256 такой (сверьте его на сервере); потом программа соединяется только с "
                          "сервером с этим сертификатом.");
}
inline QString PinCertificateValue() { return QStringLiteral("отпечаток"); }
inline QString DemoOption() { return QStringLiteral("Для --setup с SQLite: в новый файл записать демонстрационные строки."); }
inline QString ForceOption()
{
    // The backup names are plain text, not placeholders, so a change in how backups are named has
    // to be repeated in this example.
    return QStringLiteral("Для --setup: записать настройки, даже если проверка не прошла; каждый прежний файл настроек "
                          "сохраняется под своим номером (magazin.ini.bak.1, .bak.2, …).");
}

// --- command line mistakes ------------------------------------------------------------------
// %1 the program, %2 what is wrong.
inline QString CommandLineMistake() { return QStringLiteral("%1: %2\nСправка по ключам: %1 --help"); }
// Here %1 brings its own dashes, since AsWritten returns the option as it was typed; the text must
// not add any.
inline QString UnknownOption() { return QStringLiteral("неизвестный ключ %1"); }
// Names just the first stray argument: "magazin a.db b.db" complains of a.db.
inline QString ExtraArgument() { return QStringLiteral("лишний аргумент %1: программа не открывает файлов"); }
inline QString CheckWithSetup() { return QStringLiteral("--check и --setup вместе не задаются: --setup и так проверяет соединение"); }
// The dashes belong to this text because SetupOnlyOptionGiven returns a bare name: "force" is
// shown as --force.
inline QString SetupOnlyOption() { return QStringLiteral("ключ --%1 задаётся только вместе с --setup"); }

// --- check ----------------------------------------------------------------------------------
inline QString SettingsNotYetWritten() { return QStringLiteral("Настройки: новые, ещё не записанные в %1"); }
inline QString SettingsFrom() { return QStringLiteral("Настройки: %1"); }
// A missing settings file is reported but does not fail the check by itself; the verdict rests on
// the datasets and the gathered errors.
inline QString SettingsMissingDefaultOpened() { return QStringLiteral("Настройки: файла %1 нет, открыта встроенная база по умолчанию"); }
inline QString ProviderLine() { return QStringLiteral("Провайдер: %1"); }
inline QString DatabaseFileLine() { return QStringLiteral("Файл базы данных: %1"); }
inline QString ServerLine() { return QStringLiteral("Сервер: %1"); }
inline QString DatabaseLine() { return QStringLiteral("База данных: %1"); }
inline QString UserLine() { return QStringLiteral("Пользователь: %1"); }
// The four encryption texts match the four kinds of TServerTrust, one each. A SQLite connection
// gets none of them, because PrintConnection returns before it reaches the switch.
inline QString EncryptionOff() { return QStringLiteral("Шифрование: нет (Encrypt=no)"); }
inline QString EncryptionSystemStore()
{
    // This text and EncryptionCAFile are both filled from CertificatesFile(), so the wording alone
    // tells the administrator whether the system's certificates or a chosen file are in use.
    return QStringLiteral("Шифрование: да, сертификат сервера и его имя проверяются по системным сертификатам CA (%1)");
}
inline QString EncryptionCAFile() { return QStringLiteral("Шифрование: да, сертификат сервера и его имя проверяются по %1"); }
inline QString EncryptionPinned()
{
    // %1 is the certificate file and %2 the digest in upper-case hex with colons, the form in
    // which openssl prints a fingerprint, so the two can be compared by eye.
    return QStringLiteral("Шифрование: да, принимается только сертификат, закреплённый при настройке (%1, SHA-256 %2)");
}
inline QString TablesHeading() { return QStringLiteral("Таблицы, строк:"); }
// The two leading spaces set the line under TablesHeading, and TableNotOpen has the same indent.
// An open table without rows shows 0, which keeps it apart from one that did not open.
inline QString TableRows() { return QStringLiteral("  %1: %2"); }
inline QString TableNotOpen() { return QStringLiteral("  %1: не открыта"); }
// %1 is the reason given by the data module. This line is a notice: it does not turn a passed
// check into a failed one.
inline QString LiveUpdatesNotTold() { return QStringLiteral("Изменения других касс: %1; видны после обновления и раз в минуту"); }
inline QString CheckPassed() { return QStringLiteral("Проверка пройдена: соединение и все таблицы открыты."); }
// The error texts go to a separate stream and are written after this line, once the report has
// been flushed.
inline QString CheckFailed() { return QStringLiteral("Проверка не пройдена: сообщения об ошибках выведены в стандартный поток ошибок."); }

// --- setup: questions and answers -----------------------------------------------------------
inline QString ProviderQuestion() { return QStringLiteral("Провайдер: SQLOLEDB.1 (SQL Server), PostgreSQL или SQLite"); }
inline QString SqliteFileQuestion() { return QStringLiteral("Файл базы данных SQLite"); }
inline QString ServerQuestion() { return QStringLiteral("Сервер (host или host,port)"); }
inline QString DatabaseQuestion() { return QStringLiteral("База данных"); }
inline QString UserQuestion() { return QStringLiteral("Имя входа на сервер"); }
inline QString DriverQuestion() { return QStringLiteral("ODBC-драйвер (пусто: FreeTDS для SQL Server, без ODBC для PostgreSQL)"); }
inline QString TimeoutQuestion() { return QStringLiteral("Сколько секунд ждать сервер при соединении"); }
inline QString EncryptQuestion() { return QStringLiteral("Шифровать соединение (no — только для сервера без TLS в надёжной сети)"); }
inline QString CAFileQuestion() { return QStringLiteral("Файл сертификатов CA для проверки сервера (пусто: системные сертификаты CA)"); }
inline QString ProviderNeeded() { return QStringLiteral("нужен провайдер"); }
inline QString ProviderUnknown() { return QStringLiteral("неизвестный провайдер «%1»: известны SQLOLEDB.1 (SQL Server), PostgreSQL и SQLite"); }
inline QString ServerNeeded() { return QStringLiteral("нужен сервер: host или host,port"); }
// Ports are 16-bit numbers, so 65535 is the largest, and 0 is not a port one can connect to:
// "db,1433" is in range, "db,0" and "db,70000" are not.
inline QString ServerBadPort() { return QStringLiteral("порт после запятой должен быть числом от 1 до 65535"); }
inline QString SqliteFileNeeded() { return QStringLiteral("нужен путь к файлу базы данных SQLite"); }
inline QString SqliteFileIsFolder() { return QStringLiteral("%1 — папка, а нужен файл базы данных"); }
inline QString PathHasControlCharacter() { return QStringLiteral("в пути не может быть управляющих символов (перевода строки, табуляции)"); }
inline QString DatabaseNeeded() { return QStringLiteral("нужно имя базы данных"); }
inline QString UserNeeded() { return QStringLiteral("нужно имя входа на сервер"); }
inline QString TimeoutInvalid() { return QStringLiteral("нужно целое число секунд больше нуля"); }
// %1 is the lower limit and %2 the upper; they should agree with the numbers written out in
// LiveIntervalOption.
inline QString LiveIntervalInvalid() { return QStringLiteral("нужно целое число миллисекунд от %1 до %2"); }
inline QString EncryptInvalid() { return QStringLiteral("нужно yes или no"); }
inline QString CAFileUnreadable() { return QStringLiteral("файл %1 не найден или его нельзя прочитать"); }
inline QString OptionNotGivenNoTerminal() { return QStringLiteral("magazin: не задан ключ --%1, а спросить нельзя: стандартный ввод не терминал"); }
// The text supplies the dashes, so %1 is a bare name. With "timeout", "0" and TimeoutInvalid it
// reads "magazin: --timeout 0: нужно целое число секунд больше нуля".
inline QString OptionValueWrong() { return QStringLiteral("magazin: --%1 %2: %3"); }
inline QString InputEnded() { return QStringLiteral("magazin: ввод кончился, настройки не записаны"); }
inline QString DemoNeedsSqlite() { return QStringLiteral("magazin: --demo задаётся только с --provider SQLite"); }
inline QString UnusedForSqlite() { return QStringLiteral("Для SQLite не нужны и пропущены: %1"); }

// --- setup: SQLite file ---------------------------------------------------------------------
inline QString SqliteFileKept() { return QStringLiteral("Файл базы данных %1 уже есть и оставлен как есть."); }
// Same outcome as SqliteFileKept, but for a run with --demo, where the administrator would
// otherwise expect the demonstration rows in the file.
inline QString SqliteFileKeptDemoNotApplied() { return QStringLiteral("Файл базы данных %1 уже есть и оставлен как есть (--demo не применён)."); }
// Pass the path and the reason in one arg call. With two chained calls, a path that contains "%2"
// would have the reason written into it as well.
inline QString SqliteFileNotCreated() { return QStringLiteral("magazin: не удалось создать файл базы данных %1: %2"); }
inline QString SqliteFileCreatedEmpty() { return QStringLiteral("Создан файл базы данных %1 с таблицами «Magazin», пока пустыми."); }
inline QString SqliteFileCreatedWithDemo() { return QStringLiteral("Создан файл базы данных %1 с таблицами «Magazin» и демонстрационными строками."); }

// --- setup: server certificate --------------------------------------------------------------
inline QString PinIgnoredForCAFile() { return QStringLiteral("--pin-certificate пропущен: задан --ca-file."); }
inline QString PinIgnoredUnencrypted() { return QStringLiteral("--pin-certificate пропущен: соединение не шифруется."); }
inline QString CertificateNotRead() { return QStringLiteral("magazin: сертификат сервера не прочитан (%1), закрепить нечего"); }
inline QString CertificateTrusted() { return QStringLiteral("Сертификат сервера подписан известным системе CA и выдан на этот сервер."); }
inline QString CertificateNotVerified() { return QStringLiteral("Сертификат сервера не проверен (%1)."); }
inline QString CertificateFingerprint() { return QStringLiteral("Его отпечаток SHA-256: %1"); }
inline QString FingerprintMismatch()
{
    return QStringLiteral("magazin: отпечаток сертификата сервера не тот, что задан в --pin-certificate (%1): настройки не "
                          "записаны. Возможно, соединение перехватывают");
}
inline QString CompareFingerprint()
{
    // Takes no arguments: the part in angle brackets is for the reader to replace, not a
    // placeholder.
    return QStringLiteral("Сверьте отпечаток на сервере (openssl x509 -noout -fingerprint -sha256 -in <сертификат сервера>).");
}
inline QString PinQuestion()
{
    // The brackets announce "no" as the default, so pinning has to take a typed yes. The text ends
    // with a space because the answer follows on the same line.
    return QStringLiteral("Закрепить этот сертификат: соединяться только с сервером, у которого он? (yes/no) [no]: ");
}
inline QString NotPinnedWillBeRefused() { return QStringLiteral("Сертификат не закреплён: соединение с этим сервером будет отклонено."); }
inline QString NotPinnedHowToPin()
{
    return QStringLiteral("Сертификат не закреплён: сверьте отпечаток на сервере и запустите --setup ещё раз с "
                          "--pin-certificate <отпечаток> (или задайте --ca-file).");
}
inline QString NoCAToPin()
{
    return QStringLiteral("magazin: сервер не прислал сертификат CA, которым подписан его сертификат, и закрепить его нельзя: "
                          "задайте этот CA с --ca-file");
}
inline QString CertificateNotWritten() { return QStringLiteral("magazin: сертификат сервера не записан в %1: %2"); }
inline QString CertificatePinned() { return QStringLiteral("Сертификат сервера закреплён: %1."); }

// --- setup: check and settings file ---------------------------------------------------------
inline QString NewSettingsNotChecked() { return QStringLiteral("magazin: новые настройки не удалось проверить: %1"); }
inline QString CheckingNewSettings() { return QStringLiteral("Проверка соединения с новыми настройками:"); }
inline QString NothingChanged()
{
    // Claims that neither the file nor the keyring was touched, so it is true only while both are
    // written after the check.
    return QStringLiteral("Файл настроек %1 не изменён, и в связке ключей ничего не изменено: проверка не прошла, прежние "
                          "настройки остались как были.");
}
inline QString HowToRetry()
{
    // The program's name is fixed in this text, unlike in CommandLineMistake, which takes it from
    // the command line.
    return QStringLiteral("Исправьте значения и запустите magazin --setup снова; с --force настройки запишутся и без "
                          "проверки (каждый прежний файл настроек сохранится под своим номером).");
}
inline QString SettingsNotWritten() { return QStringLiteral("magazin: файл настроек %1 не записан: %2"); }
// Promises access for the owner alone, so the permissions must already be set when this is
// printed.
inline QString SettingsWritten() { return QStringLiteral("Записан файл настроек %1 (читать и менять его может только владелец)."); }
inline QString PreviousSettingsKept() { return QStringLiteral("Прежний файл сохранён как %1."); }

// --- setup: password ------------------------------------------------------------------------
inline QString PasswordQuestion() { return QStringLiteral("Пароль для %1 (не показывается): "); }
inline QString PasswordHasNul() { return QStringLiteral("В пароле не может быть символа NUL (Ctrl+@), введите его ещё раз."); }
inline QString PasswordNotGiven()
{
    return QStringLiteral("Пароль не задан (нет переменной %1, а стандартный ввод не терминал): в связке ключей ничего не "
                          "изменено.");
}
inline QString PasswordStored()
{
    // %1 is the keyring service and %2 the entry within it; swapped, they would send the
    // administrator to the wrong place.
    return QStringLiteral("Пароль записан в связку ключей: служба «%1», запись «%2». При каждом запуске программа берёт его "
                          "оттуда.");
}
// %1 why the keyring did not take it, %2 the environment variable.
inline QString PasswordNotStored()
{
    // %2 occurs twice and both are filled by one argument. The sample line uses shell syntax that
    // sets the variable for that single run; the single quotes keep the shell from expanding
    // characters such as $ in the password.
    return QStringLiteral("Пароль не записан в связку ключей: %1.\n"
                          "Проверка шла с этим паролем. При каждом запуске программа возьмёт пароль только из переменной "
                          "окружения %2; задайте её в сценарии, который запускает кассу, например:\n"
                          "  %2='пароль' magazin\n"
                          "или запустите magazin --setup снова в сеансе рабочего стола со связкой ключей. В файл настроек "
                          "пароль не пишется.");
}

} // namespace AppMessages
