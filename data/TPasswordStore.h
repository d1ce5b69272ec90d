#pragma once

#include <QString>

#include <optional>

// Where the database password comes from. The environment variable MAGAZIN_PASSWORD wins when
// it is set (even to an empty value: then the keyring is not asked at all); otherwise the desktop
// keyring, under service "magazin" and account "<UserID>@<DataSource>". The password is never
// logged, shown or written to a file, and no problem text ever holds it.
class TPasswordStore
{
public:
    static QString ServiceName() { return QStringLiteral("magazin"); }
    static QString EnvironmentVariable() { return QStringLiteral("MAGAZIN_PASSWORD"); }
    static QString AccountName(const QString &userID, const QString &dataSource);

    // The password for the account, or nothing; problem (when given) then says why.
    static std::optional<QString> Read(const QString &account, QString *problem = nullptr);
    // Puts the password into the keyring. False, with the reason in problem, without a keyring.
    static bool Store(const QString &account, const QString &password, QString *problem = nullptr);

    // How long one keyring request may take before it counts as "no keyring".
    static constexpr int KeyringTimeoutMs = 5000;
};
