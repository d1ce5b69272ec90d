/*
 * Opened records the device and inode found at the path and whether SQLite got the file read-only;
 * Check looks at the path again and compares. Check changes no state, so a difference is reported
 * at each call until Opened or Forget is called.
 */
#include "platform/db/drivers/sqlite/TSqliteFile.h"

#include <QFile>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool OpenedReadOnly(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    return sqlite3_db_readonly(*static_cast<sqlite3 *const *>(handle.constData()), "main") == 1;
}

// Whether this process may write the file now: an open for writing (which changes nothing)
// asks the kernel with the very rights SQLite's open would have.
bool Writable(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

void TSqliteFile::Opened(const QSqlDatabase &db, const QString &path)
{
    m_path = path;
    struct stat file {};
    m_watched = ::stat(QFile::encodeName(path).constData(), &file) == 0 && S_ISREG(file.st_mode);
    m_device = file.st_dev;
    m_inode = file.st_ino;
    m_readOnly = m_watched && OpenedReadOnly(db);
}

TSqliteFile::Change TSqliteFile::Check() const
{
    if (!m_watched)
        return Change::None;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat file {};
    if (::stat(name.constData(), &file) != 0)
        return Change::Gone;
    // Inode numbers are unique only within one file system, so the device is compared too.
    if (file.st_dev != m_device || file.st_ino != m_inode)
        return Change::Replaced;
    // Tried only for a connection that was read-only at open, and after the identity check, so a
    // replaced file is reported as Replaced even if writable.
    if (m_readOnly && Writable(name))
        return Change::NowWritable;
    return Change::None;
}
