#pragma once

#include <QString>
#include <QTemporaryDir>

// A SQLite database file in a temporary folder of its own, removed with the object.
// The file itself does not exist until something opens it.
class TestSqlite
{
public:
    explicit TestSqlite(const QString &fileName = QStringLiteral("test.sqlite"));

    bool ok() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    const QString &path() const { return m_path; }
    // "Provider=SQLite;Data Source=/path"
    QString connectionString() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};
