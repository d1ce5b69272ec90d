#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Fresh home, settings and data folders for one run of the program (HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_CACHE_HOME point into one temporary folder), put back afterwards.
class ProgramFolders
{
public:
    ProgramFolders();
    ~ProgramFolders();
    ProgramFolders(const ProgramFolders &) = delete;
    ProgramFolders &operator=(const ProgramFolders &) = delete;

    QString Root() const { return m_dir.path(); }
    // $XDG_CONFIG_HOME/magazin/magazin.ini
    QString SettingsPath() const;
    // Writes the settings file, its folder first.
    bool WriteSettings(const QByteArray &content) const;

private:
    static constexpr int VariableCount = 4;
    QTemporaryDir m_dir;
    QByteArray m_saved[VariableCount];
    bool m_wasSet[VariableCount] = {};
};
