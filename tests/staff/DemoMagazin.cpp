/*
 * Gives a test a demo shop in an SQLite file, with the data module opened on it, and helpers that
 * act as the user at the keyboard and mouse. The constructor installs schema and data, routes
 * error boxes into a list and only then creates the global data module; the destructor undoes
 * this. Rows and Count read the file through a separate named connection, so they report what is
 * stored, not what a dataset holds in memory.
 */
#include "DemoMagazin.h"

#include "data/DM.h"
#include "data/TSchemaInstaller.h"
#include "platform/db/EDatabaseError.h"
#include "platform/ui/TApplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString FixtureConnection = QStringLiteral("demo-magazin-fixture");

// Returns an empty string on success. A failing extra statement does not stop the ones after it,
// and the last failure is the one reported.
QString Install(const QString &path, const QStringList &extraSql)
{
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FixtureConnection);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            try {
                TSchemaInstaller::Install(db, TSchemaInstaller::Backend::SQLite, true);
                for (const QString &sql : extraSql) {
                    QSqlQuery query(db);
                    if (!query.exec(sql))
                        error = sql + QStringLiteral(": ") + query.lastError().text();
                }
            } catch (const EDatabaseError &e) {
                error = e.Message();
            }
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
    // inner block that destroys them first.
    QSqlDatabase::removeDatabase(FixtureConnection);
    return error;
}

} // namespace

DemoMagazin::DemoMagazin(const QStringList &extraSql)
{
    m_error = Install(m_file.path(), extraSql);
    Application->SetErrorSink([this](const QString &text) { errors.append(text); });
    TFDM::SetConnectionString(m_file.connectionString());
    FDM = new TFDM;
}

DemoMagazin::~DemoMagazin()
{
    // Deleted while the error sink is still set, so an error shown during teardown still reaches
    // the list. The sink captures this object and must be cleared before it is gone.
    delete FDM;
    FDM = nullptr;
    TFDM::SetConnectionString(QString());
    Application->SetErrorSink({});
}

// Values bind to the placeholders in order. Each row becomes one string: 3, NULL, "x" gives
// "3||x". A failed query yields a single "error: ..." row.
QStringList DemoMagazin::Rows(const QString &sql, const QVariantList &values) const
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FixtureConnection);
        db.setDatabaseName(m_file.path());
        db.open();
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            rows.append(QStringLiteral("error: ") + query.lastError().text());
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i).toString());
            rows.append(row.join(QLatin1Char('|')));
        }
    }
    QSqlDatabase::removeDatabase(FixtureConnection);
    return rows;
}

int DemoMagazin::Count(const QString &table) const
{
    return Rows(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0).toInt();
}

namespace User {

void Type(const QString &text)
{
    for (const QChar c : text) {
        // Looked up for each character, since a key may move the focus.
        QWidget *target = QApplication::focusWidget();
        if (c.unicode() < 0x80)
            QTest::keyClick(target, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void Press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

void Click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void ClickCell(QAbstractItemView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

bool ShowAndActivate(QWidget *window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // The offscreen platform keeps a hidden window as its focus window, so showing it again
    // does not make it the active window of the widgets again.
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    return QApplication::activeWindow() == window;
}

} // namespace User
