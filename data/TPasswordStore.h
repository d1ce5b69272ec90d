#pragma once

#include <QString>

#include <optional>

// Where the database password comes from. The environment variable MAGAZIN_PASSWORD wins when
// it is set (even to an empty value: then the keyring is not asked at all); otherwise the desktop
// keyring, under service "magazin" and account "<UserID>@<DataSource>". The password is never
// logged, shown or written to a file, and no problem text ever holds it.
// The variable is taken out of the environment as soon as it is read, so that no process the
// program starts (dbus-launch for the keyring, a helper of the platform) inherits it.
class TPasswordStore
{
public:
    static QString ServiceName() { return QStringLiteral("magazin"); }
    static QString EnvironmentVariable() { return QStringLiteral("MAGAZIN_PASSWORD"); }
    static QString AccountName(const QString &userID, const QString &dataSource);

    // Moves MAGAZIN_PASSWORD, when set, out of the environment into the store, where the next
    // Read finds it. The program calls this before it creates anything that may start a process.
    static void TakeFromEnvironment();
    // The password taken from the environment that no Read has handed out yet, left where it is.
    static std::optional<QString> TakenFromEnvironment();
    // The password the next Read hands out, as one taken from the environment: what --setup was
    // told, for the check it runs before anything is stored.
    static void Offer(const QString &password);

    // The password for the account, or nothing; problem (when given) then says why. A password
    // taken from the environment is handed out once: a later Read asks the keyring again.
    static std::optional<QString> Read(const QString &account, QString *problem = nullptr);
    // Puts the password into the keyring. False, with the reason in problem, without a keyring.
    static bool Store(const QString &account, const QString &password, QString *problem = nullptr);

    // How long one keyring request may take before it counts as "no keyring".
    static constexpr int KeyringTimeoutMs = 5000;
};
