/*
 * Points four environment variables at subfolders of a temporary folder while the object lives,
 * then restores them. The change holds for the whole process, so programs started meanwhile
 * inherit it.
 */
#include "support/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Entry i here belongs to entry i of Folders; both need VariableCount entries.
const char *const Variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
const char *const Folders[] = {"home", "config", "data", "cache"};
} // namespace

ProgramFolders::ProgramFolders()
{
    for (int i = 0; i < VariableCount; ++i) {
        // Kept beside the value, so that a variable set to empty text is not unset afterwards.
        m_wasSet[i] = qEnvironmentVariableIsSet(Variables[i]);
        m_saved[i] = qgetenv(Variables[i]);
        const QString folder = m_dir.filePath(QString::fromLatin1(Folders[i]));
        QDir().mkpath(folder);
        qputenv(Variables[i], QFile::encodeName(folder));
    }
}

ProgramFolders::~ProgramFolders()
{
    for (int i = 0; i < VariableCount; ++i) {
        if (m_wasSet[i])
            qputenv(Variables[i], m_saved[i]);
        else
            qunsetenv(Variables[i]);
    }
}

QString ProgramFolders::SettingsPath() const
{
    return m_dir.filePath(QStringLiteral("config/magazin/magazin.ini"));
}

bool ProgramFolders::WriteSettings(const QByteArray &content) const
{
    QDir().mkpath(QFileInfo(SettingsPath()).absolutePath());
    QFile file(SettingsPath());
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
