#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Writes a connection settings file (see TConnectionSettings for the keys): group [Connection]
// with the values in the order given, each quoted so that TConnectionSettings reads back
// exactly what was written. Never given the password.
class TSettingsWriter
{
public:
    explicit TSettingsWriter(const QString &path);

    void SetValue(const QString &key, const QString &value);

    // Instead of the one backup BackupPath() names: each file replaced is kept under the next
    // free number, <file>.bak.1, <file>.bak.2..., so that no earlier file is ever lost.
    void KeepNumberedBackups() { m_numberedBackups = true; }

    // Makes the folder when it is missing, keeps an existing file as BackupPath(), and puts
    // the new file in place in one step; the folder made, the file and the backup are their
    // owner's alone. False, with the reason in Error(), when anything failed: the settings
    // file is then as it was.
    bool Write();

    const QString &Path() const { return m_path; }
    // Where the existing file is kept (after a Write with numbered backups: where it was kept).
    QString BackupPath() const { return m_backupPath.isEmpty() ? m_path + QStringLiteral(".bak") : m_backupPath; }
    // Whether the last Write kept a file that was there before.
    bool BackedUp() const { return m_backedUp; }
    const QString &Error() const { return m_error; }

    // Whether a value can be written: no control characters (a line break would end it).
    static bool CanHold(const QString &value);

    // The file's text.
    QByteArray Content() const;

private:
    bool Fail(const QString &problem);
    QString NextNumberedBackup() const;

    QString m_path;
    QList<QPair<QString, QString>> m_values;
    bool m_backedUp = false;
    bool m_numberedBackups = false;
    QString m_backupPath;
    QString m_error;
};
