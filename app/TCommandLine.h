#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// What --setup was told; an empty text means the option was not given.
struct TSetupOptions
{
    QString provider;
    QString server;
    QString database;
    QString user;
    QString driver;
    QString timeout;
    QString encrypt;
    QString caFile;
    QString liveInterval;     // milliseconds between two looks for other tills' changes
    QString pinCertificate;   // the SHA-256 fingerprint of the server's certificate to pin
    bool demo = false;
    bool force = false;   // write the settings even when the check fails, keeping numbered backups
};

// The program's command line. Without arguments the program starts its windows; the switches
// are for an administrator: --check, --setup with its options, --help and --version. Qt's own
// options (-platform, -style, -display...) are Qt's: they are passed over here and left to the
// application object of the windows.
class TCommandLine
{
public:
    enum class Command { Windows, Help, Version, Check, Setup, Mistake };

    // The exit status for a command line that cannot be followed.
    static constexpr int UsageError = 2;

    // Reads the arguments, the program's name first. Needs the application object.
    explicit TCommandLine(const QStringList &arguments);

    Command WhatToDo() const { return m_command; }
    // For Mistake: what is wrong, ending with a pointer to --help.
    const QString &Mistake() const { return m_mistake; }
    const TSetupOptions &Setup() const { return m_setup; }
    QString HelpText() const { return m_parser.helpText(); }

    // The arguments without Qt's own options and their values.
    static QStringList WithoutQtOptions(const QStringList &arguments);

private:
    void Read(const QStringList &arguments);
    QString SetupOnlyOptionGiven() const;

    QCommandLineParser m_parser;
    Command m_command = Command::Windows;
    QString m_mistake;
    TSetupOptions m_setup;
};
