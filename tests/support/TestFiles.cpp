/*
 * Reads and writes whole files and searches folders for files whose bytes contain a text.
 */
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool Holds(const QByteArray &bytes, const QString &text)
{
    // The size counts 16-bit units, hence the doubling: "abc" gives 6 bytes, in the machine's byte
    // order.
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes.contains(text.toUtf8()) || bytes.contains(utf16);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Opening this way truncates an existing file, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList FilesHolding(const QString &folder, const QString &text, const QDateTime &since, bool recursive)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // An invalid time, the default, turns this filter off; a file modified exactly at the
        // given time is kept.
        if (since.isValid() && info.lastModified() < since)
            continue;
        if (info.size() > 64 * 1024 * 1024)
            continue;
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly) && Holds(file.readAll(), text))
            found << info.filePath();
    }
    return found;
}
