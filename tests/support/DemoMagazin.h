#pragma once

#include "ErrorRecorder.h"
#include "TestDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

// The "Magazin" database with its schema and the demo rows (twelve goods with their type and
// manufacturer rows, six employees with their position, address and department rows, six
// suppliers), and any extra statements after them, on one backend (see TestDatabase).
//
// The program's side comes on request (OpenProgram), made as the program makes it and reached
// through the global references: the data module FDM, then the windows asked for. From then
// on, what the error box would show is recorded in `errors` instead; the windows and the data
// module go with the fixture.
class DemoMagazin
{
public:
    explicit DemoMagazin(const QString &backend, const QStringList &extraSql = {});
    // On SQLite.
    explicit DemoMagazin(const QStringList &extraSql = {});
    ~DemoMagazin();
    DemoMagazin(const DemoMagazin &) = delete;
    DemoMagazin &operator=(const DemoMagazin &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &backend() const { return m_database.backend(); }
    bool isSqlite() const { return m_database.isSqlite(); }
    const QString &connectionString() const { return m_database.connectionString(); }
    TestPg *pg() const { return m_database.pg(); }
    TestSqlite *sqlite() const { return m_database.sqlite(); }

    // Opens the data module FDM on the database, then creates the windows, in that order:
    //     magazin.OpenProgram(FTovary, FEditTovar);
    // Does nothing when the database could not be made. Errors the data module reports while
    // it opens make ok() false (and are in `errors`).
    template <class... Forms>
    void OpenProgram(Forms *&...windows)
    {
        if (!ok())
            return;
        OpenDataModule();
        (CreateWindow(windows), ...);
    }

    QStringList errors;

    // What another program reads from the database, through a connection of its own: the
    // first row of a statement; each row with its values joined by "|" ("error: ..." when the
    // statement fails); the rows of a table.
    QVariantList Row(const QString &sql, const QVariantList &values = {}) const;
    QStringList Rows(const QString &sql, const QVariantList &values = {}) const;
    int Count(const QString &table) const;

private:
    // Runs a statement through a connection of its own, handing each row on; the error text.
    QString Read(const QString &sql, const QVariantList &values,
                 const std::function<void(const QVariantList &)> &takeRow) const;
    void OpenDataModule();
    template <class Form>
    void CreateWindow(Form *&reference)
    {
        reference = new Form;
        m_deleteWindows.push_back([&reference] {
            delete reference;
            reference = nullptr;
        });
    }

    TestDatabase m_database;
    QString m_error;
    std::unique_ptr<ErrorRecorder> m_recorder;
    bool m_ownsDataModule = false;
    std::vector<std::function<void()>> m_deleteWindows;
};

// Opens the database, runs the backend's schema script and, withDemoRows, its demo rows.
// Returns the database's error text, or an empty string.
QString InstallMagazin(const QString &connectionString, bool withDemoRows = true);
