/*
 * Builds a benchmark SQLite file and the keystroke script that goes with it, both under temporary
 * names that become the final ones only when the content is complete. The rows are written first,
 * because the script is made from the goods names that writing collects. The script is moved into
 * place before the database, so after a first run a database under its final name has its script
 * beside it.
 */
#include "TBenchDatabase.h"

#include "TBenchRows.h"
#include "TKeystrokeScript.h"
#include "TNameGenerator.h"
#include "TSqliteRowSink.h"

#include "data/TSchemaInstaller.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(sqlite3 *db, const std::string &what)
{
    // The message is copied into the exception here, before the catch in WriteDatabase closes the
    // handle it belongs to.
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3 *db, const std::string &sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db, sql);
}

void WriteDatabase(const QString &path, int goods, std::vector<std::string> &names)
{
    sqlite3 *db = nullptr;
    // SQLite can hand out a handle even when opening fails, and it must be closed; closing null
    // does nothing.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path.toStdString());
    }
    try {
        // Nothing needs to survive a crash while the file is made under a temporary name.
        Exec(db, "PRAGMA journal_mode = OFF");
        Exec(db, "PRAGMA synchronous = OFF");
        Exec(db, "BEGIN");
        for (const QString &statement : TSchemaInstaller::ScriptStatements(QStringLiteral("sqlite.sql")))
            Exec(db, statement.toStdString());
        TBenchRows::Write(goods, [db](const QString &table, int columns) {
            return std::make_unique<TSqliteRowSink>(db, table, columns);
        }, names);
        // Comes after the rows, so that the index is built once instead of being updated for each
        // insert.
        Exec(db, std::string("CREATE INDEX \"") + TBenchDatabase::NameIndex() + "\" ON \"Tovary\" (\"Наименование\")");
        Exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    // Fails with SQLITE_BUSY while a statement is still unfinalized, so one left over from the
    // load is reported.
    if (sqlite3_close(db) != SQLITE_OK)
        throw std::runtime_error("cannot close " + path.toStdString());
}

void Replace(const QString &partial, const QString &path)
{
    // QFile::rename does not overwrite, so the old file has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename " + partial.toStdString());
}

} // namespace

QString TBenchDatabase::DatabasePath(const QString &folder, int goods)
{
    return QDir(folder).filePath(QStringLiteral("magazin-%1.sqlite").arg(goods));
}

QString TBenchDatabase::KeystrokesPath(const QString &folder, int goods)
{
    return QDir(folder).filePath(QStringLiteral("keystrokes-%1.txt").arg(goods));
}

QString TBenchDatabase::ConnectionString(const QString &databasePath)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + databasePath;
}

const char *TBenchDatabase::NameIndex()
{
    return "Tovary_Наименование";
}

void TBenchDatabase::Generate(const QString &folder, int goods)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    const QString path = DatabasePath(folder, goods);
    const QString keysPath = KeystrokesPath(folder, goods);
    const QString partial = path + QStringLiteral(".new");
    // A failed run may have left this file, and SQLITE_OPEN_CREATE would open it with its old
    // tables.
    QFile::remove(partial);
    std::vector<std::string> names;
    WriteDatabase(partial, goods, names);

    // The seed is derived from N, so the same size gets the same script.
    TNameGenerator random(TBenchRows::Seed(goods, 4));
    const TKeystrokeScript script = TKeystrokeScript::Make(names, random, 100);
    script.Save(keysPath + QStringLiteral(".new"));
    Replace(keysPath + QStringLiteral(".new"), keysPath);
    Replace(partial, path);
}
