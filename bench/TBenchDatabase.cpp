#include "TBenchDatabase.h"

#include "TKeystrokeScript.h"
#include "TNameGenerator.h"

#include "data/TSchemaInstaller.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(sqlite3 *db, const std::string &what)
{
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3 *db, const std::string &sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db, sql);
}

// One prepared INSERT, bound column by column and stepped once per row.
class Inserter
{
public:
    Inserter(sqlite3 *db, const std::string &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
            Fail(db, sql);
    }
    ~Inserter() { sqlite3_finalize(m_statement); }
    Inserter(const Inserter &) = delete;
    Inserter &operator=(const Inserter &) = delete;

    Inserter &Add(int value)
    {
        sqlite3_bind_int(m_statement, ++m_column, value);
        return *this;
    }
    Inserter &Add(const std::string &text)
    {
        sqlite3_bind_text(m_statement, ++m_column, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    void Row()
    {
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            Fail(m_db, "insert");
        sqlite3_reset(m_statement);
        m_column = 0;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    int m_column = 0;
};

// Each table draws from a stream of its own, so its rows depend only on N.
std::uint64_t Seed(int goods, int table)
{
    return std::uint64_t(goods) * 1000003ull + std::uint64_t(table) * 7919ull + 20240611ull;
}

void FillGoods(sqlite3 *db, int goods, std::vector<std::string> &names)
{
    TNameGenerator random(Seed(goods, 1));
    Inserter tovary(db, "INSERT INTO \"Tovary\" VALUES (?, ?, ?, ?, ?, ?)");
    Inserter types(db, "INSERT INTO \"Type_tovarov\" VALUES (?, ?)");
    Inserter makers(db, "INSERT INTO \"Proizvoditel\" VALUES (?, ?)");
    names.reserve(std::size_t(goods));
    for (int key = 1; key <= goods; ++key) {
        int kind = 0;
        int brand = 0;
        std::string name = random.GoodsName(kind, brand);
        tovary.Add(key).Add(name).Add(random.Model()).Add(kind + 1).Add(random.Between(199, 299999)).Add(brand + 1);
        tovary.Row();
        types.Add(key).Add(random.TypeName(kind));
        types.Row();
        makers.Add(key).Add(random.Manufacturer(brand));
        makers.Row();
        names.push_back(std::move(name));
    }
}

void FillStaff(sqlite3 *db, int employees, int goods)
{
    TNameGenerator random(Seed(goods, 2));
    Inserter people(db, "INSERT INTO \"Salespeople\" VALUES (?, ?, ?, ?, ?, ?, ?)");
    Inserter positions(db, "INSERT INTO \"Doljnosti\" VALUES (?, ?, ?, ?)");
    Inserter addresses(db, "INSERT INTO \"Address\" VALUES (?, ?, ?)");
    Inserter departments(db, "INSERT INTO \"Otdel\" VALUES (?, ?, ?)");
    for (int key = 1; key <= employees; ++key) {
        people.Add(key).Add(random.PersonName()).Add(key).Add(random.Phone()).Add(random.BirthDate()).Add(key).Add(key);
        people.Row();
        positions.Add(key).Add(random.Position()).Add(random.Between(30, 150) * 1000).Add(random.Between(0, 15));
        positions.Row();
        addresses.Add(key).Add(random.StreetAddress()).Add(random.Country());
        addresses.Row();
        departments.Add(key).Add(random.Department()).Add(random.PersonName());
        departments.Row();
    }
}

void FillSuppliers(sqlite3 *db, int suppliers, int goods)
{
    TNameGenerator random(Seed(goods, 3));
    Inserter supplier(db, "INSERT INTO \"Supplier\" VALUES (?, ?, ?, ?, ?)");
    for (int key = 1; key <= suppliers; ++key) {
        supplier.Add(key).Add(random.CompanyName()).Add(random.StreetAddress()).Add(random.Between(2000000, 9999999))
            .Add(random.Between(100000000, 2147483647));
        supplier.Row();
    }
}

void WriteDatabase(const QString &path, int goods, std::vector<std::string> &names)
{
    sqlite3 *db = nullptr;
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
        FillGoods(db, goods, names);
        FillStaff(db, goods / 10, goods);
        FillSuppliers(db, goods / 10, goods);
        Exec(db, std::string("CREATE INDEX \"") + TBenchDatabase::NameIndex() + "\" ON \"Tovary\" (\"Наименование\")");
        Exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    if (sqlite3_close(db) != SQLITE_OK)
        throw std::runtime_error("cannot close " + path.toStdString());
}

void Replace(const QString &partial, const QString &path)
{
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
    QFile::remove(partial);
    std::vector<std::string> names;
    WriteDatabase(partial, goods, names);

    TNameGenerator random(Seed(goods, 4));
    const TKeystrokeScript script = TKeystrokeScript::Make(names, random, 100);
    script.Save(keysPath + QStringLiteral(".new"));
    Replace(keysPath + QStringLiteral(".new"), keysPath);
    Replace(partial, path);
}
