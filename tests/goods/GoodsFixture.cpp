/*
 * Sets up a SQLite goods database, then the data module and the windows over it, and simulates
 * typing and clicking on them. Checks read the file through a second, named connection, so they
 * see what the program has written rather than what its datasets still hold. If the database can't
 * be prepared, no window is created and ok() is false, which a test has to ask before it uses the
 * windows.
 */
#include "GoodsFixture.h"

#include "data/DM.h"
#include "data/TSchemaInstaller.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/db/EDatabaseError.h"
#include "platform/db/TField.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TDBGrid.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString CheckConnection = QStringLiteral("goods-check");

} // namespace

GoodsFixture::GoodsFixture(const QStringList &extraSql)
{
    MakeDatabase(extraSql);
    if (!ok())
        return;
    // Set before the data module and the windows are created, so that errors reported during their
    // creation are collected and make ok() false below.
    Application->SetErrorSink([this](const QString &text) { errors << text; });
    TFDM::SetConnectionString(m_file.connectionString());
    FDM = new TFDM;
    FTovary = new TFTovary;
    FEditTovar = new TFEditTovar;
    FAddTovary = new TFAddTovary;
    if (!errors.isEmpty())
        m_error = errors.join(QLatin1Char('\n'));
}

GoodsFixture::~GoodsFixture()
{
    // Reverse order of creation: the windows go before the data module they work on. The sink is
    // cleared because it captures this object.
    delete FAddTovary;
    FAddTovary = nullptr;
    delete FEditTovar;
    FEditTovar = nullptr;
    delete FTovary;
    FTovary = nullptr;
    delete FDM;
    FDM = nullptr;
    Application->SetErrorSink({});
    QSqlDatabase::removeDatabase(CheckConnection);
}

void GoodsFixture::MakeDatabase(const QStringList &extraSql)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), CheckConnection);
    db.setDatabaseName(m_file.path());
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    try {
        TSchemaInstaller::Install(db, TSchemaInstaller::Backend::SQLite, true);
    } catch (const EDatabaseError &e) {
        m_error = e.Message();
        return;
    }
    // A failing statement doesn't stop the later ones; the text of the last failure is kept.
    for (const QString &sql : extraSql) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            m_error = query.lastError().text();
    }
}

QVariantList GoodsFixture::Row(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(CheckConnection));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QVariantList row;
    // A failed query and one without rows both give an empty list, which Count turns into 0.
    if (query.exec() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
    }
    return row;
}

int GoodsFixture::Count(const QString &table) const
{
    return Row(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0).toInt();
}

void TypeText(QWidget *widget, const QString &text)
{
    // The character travels in the event's text, so it needs no key code of its own.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void TypeOver(QWidget *box, const QString &text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    TypeText(box, text);
}

void ClickCell(TDBGrid *grid, int row, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

QString CellText(const TDBGrid *grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

QString CurrentGoodsName()
{
    return FDM->ADOTovary->FieldByName(QStringLiteral("Наименование"))->AsString();
}
