#pragma once

#include <QSqlDatabase>
#include <QString>

#include <sys/types.h>

// The file a SQLite connection has open, and what became of it at its path behind the
// program's back: deleted or moved away, replaced by another file (a copy restored, a file
// moved over it), or made writable after SQLite had to open it read-only. SQLite itself keeps
// to the file it opened, so it would go on refusing every write ("attempt to write a readonly
// database"), or write into a file that is no longer the one at the path.
class TSqliteFile
{
public:
    enum class Change { None, Gone, Replaced, NowWritable };

    // Remembers the file just opened at path (a name that is no file, such as ":memory:", is
    // never watched).
    void Opened(const QSqlDatabase &db, const QString &path);
    void Forget() { m_watched = false; }
    Change Check() const;
    const QString &Path() const { return m_path; }

private:
    QString m_path;
    bool m_watched = false;
    bool m_readOnly = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
