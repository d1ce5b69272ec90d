/*
 * Prepares a database for a test and reads it back through separate connections. The constructor
 * installs the schema and runs the extra statements; the first failure is kept in m_error, which
 * ok() tests before each further step. The data module is opened only on request and lives in the
 * global FDM, so the destructor has to undo it. Statements go through Read, which opens a
 * connection for each call and hands the rows to a callback.
 */
#include "DemoMagazin.h"

#include "data/DM.h"
#include "data/TSchemaInstaller.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/connection/TADOConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>

DemoMagazin::DemoMagazin(const QString &backend, const QStringList &extraSql)
    : m_database(backend, QStringLiteral("Magazin.sqlite"))
{
    m_error = m_database.error();
    if (!ok())
        return;
    m_error = InstallMagazin(connectionString());
    for (const QString &sql : extraSql) {
        if (!ok())
            return;
        const QString error = Read(sql, {}, [](const QVariantList &) {});
        if (!error.isEmpty())
            m_error = sql + QStringLiteral(": ") + error;
    }
}

DemoMagazin::DemoMagazin(const QStringList &extraSql)
    : DemoMagazin(QStringLiteral("sqlite"), extraSql)
{
}

DemoMagazin::~DemoMagazin()
{
    // Windows go in reverse order of creation and before the data module, so FDM still exists
    // while they are destroyed.
    for (auto it = m_deleteWindows.rbegin(); it != m_deleteWindows.rend(); ++it)
        (*it)();
    if (m_ownsDataModule) {
        delete FDM;
        FDM = nullptr;
        TFDM::SetConnectionString(QString());
    }
}

void DemoMagazin::OpenDataModule()
{
    // Recording starts before the TFDM is made, so that errors shown while it opens land in
    // `errors` and can make ok() false below.
    m_recorder = std::make_unique<ErrorRecorder>(errors);
    TFDM::SetConnectionString(connectionString());
    FDM = new TFDM;
    m_ownsDataModule = true;
    if (!errors.isEmpty())
        m_error = errors.join(QLatin1Char('\n'));
}

QVariantList DemoMagazin::Row(const QString &sql, const QVariantList &values) const
{
    QVariantList first;
    // Every row is still fetched, and the error text is dropped: a failing statement gives an
    // empty list, as one without rows does.
    Read(sql, values, [&first](const QVariantList &row) {
        if (first.isEmpty())
            first = row;
    });
    return first;
}

QStringList DemoMagazin::Rows(const QString &sql, const QVariantList &values) const
{
    QStringList rows;
    // Values 1 and "x" become "1|x"; a NULL becomes an empty text between the bars.
    const QString error = Read(sql, values, [&rows](const QVariantList &row) {
        QStringList texts;
        for (const QVariant &value : row)
            texts.append(value.toString());
        rows.append(texts.join(QLatin1Char('|')));
    });
    if (!error.isEmpty())
        rows.append(QStringLiteral("error: ") + error);
    return rows;
}

QString DemoMagazin::Read(const QString &sql, const QVariantList &values,
                          const std::function<void(const QVariantList &)> &takeRow) const
{
    try {
        // Declared before the query, so the connection outlives it on return and when an exception
        // leaves the block.
        TADOConnection connection;
        connection.SetConnectionString(connectionString());
        QSqlQuery query = connection.Execute(sql, values);
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            takeRow(row);
        }
    } catch (const EDatabaseError &e) {
        return e.Message();
    }
    return QString();
}

int DemoMagazin::Count(const QString &table) const
{
    // The count is the only row, so "12" gives 12; an "error: ..." row is no number and gives 0.
    return Rows(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0).toInt();
}

QString InstallMagazin(const QString &connectionString, bool withDemoRows)
{
    try {
        TADOConnection connection;
        connection.SetConnectionString(connectionString);
        connection.Open();
        QSqlDatabase db = connection.Database();
        TSchemaInstaller::Install(db, TSchemaInstaller::BackendOf(db), withDemoRows);
    } catch (const EDatabaseError &error) {
        return error.Message();
    }
    return QString();
}
