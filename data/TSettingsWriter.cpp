#include "TSettingsWriter.h"

#include "DataMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Files and folders made while it lives are closed to the group and to others from the start,
// not only once their permissions are set.
class OwnerOnlyUmask
{
public:
    OwnerOnlyUmask() : m_saved(::umask(077)) {}
    ~OwnerOnlyUmask() { ::umask(m_saved); }
    OwnerOnlyUmask(const OwnerOnlyUmask &) = delete;
    OwnerOnlyUmask &operator=(const OwnerOnlyUmask &) = delete;

private:
    mode_t m_saved;
};

// A quoted INI value: the reader takes backslash escapes inside quotes, and a value that
// starts with "@" is written with a second one, which the reader drops.
QString QuotedValue(const QString &value)
{
    QString quoted = QStringLiteral("\"");
    if (value.startsWith(u'@'))
        quoted += u'@';
    for (const QChar c : value) {
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// Writes the bytes to a new file beside path and renames it over path; the old file, if any,
// stays whole until then.
bool ReplaceFile(const QString &path, const QByteArray &bytes, QString *problem)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString();
        return false;
    }
    // A file written over keeps the old file's permissions otherwise.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        *problem = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

TSettingsWriter::TSettingsWriter(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
}

void TSettingsWriter::SetValue(const QString &key, const QString &value)
{
    m_values.append({key, value});
}

bool TSettingsWriter::CanHold(const QString &value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QByteArray TSettingsWriter::Content() const
{
    QString text = QStringLiteral("; Written by magazin --setup. The password is not kept here: it is in the\n"
                                  "; keyring, or in the environment variable MAGAZIN_PASSWORD.\n"
                                  "[Connection]\n");
    for (const auto &[key, value] : m_values)
        text += key + u'=' + QuotedValue(value) + u'\n';
    return text.toUtf8();
}

bool TSettingsWriter::Write()
{
    m_backedUp = false;
    m_error.clear();
    for (const auto &[key, value] : m_values) {
        if (!CanHold(value))
            return Fail(DataMessages::SettingsValueHasControlCharacter().arg(key));
    }

    OwnerOnlyUmask ownerOnly;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return Fail(DataMessages::SettingsFolderNotCreated().arg(folder));

    QString problem;
    if (m_numberedBackups)
        m_backupPath = NextNumberedBackup();
    if (QFileInfo::exists(m_path)) {
        QFile old(m_path);
        if (!old.open(QIODevice::ReadOnly))
            return Fail(DataMessages::PreviousSettingsUnreadable().arg(old.errorString()));
        if (!ReplaceFile(BackupPath(), old.readAll(), &problem))
            return Fail(DataMessages::PreviousSettingsNotKept().arg(BackupPath(), problem));
        m_backedUp = true;
    }
    if (!ReplaceFile(m_path, Content(), &problem))
        return Fail(DataMessages::SettingsNotWritten().arg(m_path, problem));
    return true;
}

QString TSettingsWriter::NextNumberedBackup() const
{
    int number = 1;
    while (QFileInfo::exists(m_path + QStringLiteral(".bak.%1").arg(number)))
        ++number;
    return m_path + QStringLiteral(".bak.%1").arg(number);
}

bool TSettingsWriter::Fail(const QString &problem)
{
    m_error = problem;
    return false;
}
