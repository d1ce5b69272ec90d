#pragma once

#include "app/TCommandLine.h"
#include "platform/db/drivers/TServerTrust.h"

#include <QString>

#include <functional>
#include <optional>

class QTextStream;
class TSettingsWriter;

// magazin --setup: points this user's program at a server or a SQLite file. Takes the values
// from the options and asks for the missing ones when standard input is a terminal; takes the
// password from MAGAZIN_PASSWORD or asks for it without echo; runs the check on the new settings
// with that password, and only when it passes (or --force insists) writes the settings file and
// puts the password into the keyring under the entry the program looks up. A setup that fails
// leaves the settings and the keyring as they were.
class TSetupCommand
{
public:
    TSetupCommand(const TSetupOptions &options, QTextStream &out, QTextStream &err);

    // The exit status: 0 when the check passed and the settings were written; 1 when the check
    // or writing failed (nothing is written when the check failed, unless --force); TCommandLine::UsageError when a value is missing or wrong (nothing
    // is written then). Needs the application object.
    int Run();

private:
    struct Question
    {
        QString option;       // the option's name, without "--"
        QString given;        // its value on the command line
        QString text;         // the question on the terminal
        QString answerWhenEmpty;
        std::function<QString(const QString &)> problemOf;   // empty when the value will do
        bool neededOnCommandLine = false;   // answerWhenEmpty is only the terminal's suggestion
    };

    bool CompleteValues();
    std::optional<QString> Obtain(const Question &question);
    void NoteUnusedOptions();
    bool MakeSqliteFile();
    bool LookAtServerCertificate();
    bool PinServerCertificate(const TServerCertificates &certificates);
    bool WriteSettings();
    bool WritePinnedCertificate(const QString &path);
    void FillSettings(TSettingsWriter &writer, const QString &pinnedFile) const;
    std::optional<QString> ObtainPassword();
    bool CheckNewSettings(const std::optional<QString> &password);
    void SayNothingWritten();
    void StorePassword(std::optional<QString> password);
    void SayHowTheTillGetsThePassword(const QString &problem);
    std::optional<QString> AskPassword(const QString &account);

    TSetupOptions m_values;
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_interactive = false;
    bool m_sqlite = false;
    QByteArray m_pinnedPem;   // the server's certificate chain, to be pinned
};
