#pragma once

#include "support/TestSqlite.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QAbstractItemView;
class QWidget;

// A SQLite "Magazin" with the demo rows (six employees with their position, address and
// department rows; six suppliers), opened by a data module of its own as the program opens it.
// Errors that reach the error box are collected instead of shown.
class DemoMagazin
{
public:
    // extraSql runs on the file after the demo rows, before the data module opens it.
    explicit DemoMagazin(const QStringList &extraSql = {});
    ~DemoMagazin();
    DemoMagazin(const DemoMagazin &) = delete;
    DemoMagazin &operator=(const DemoMagazin &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Texts the error box was given since the data module opened.
    QStringList errors;

    // The rows a statement returns from the file, each row's values joined with "|".
    QStringList Rows(const QString &sql, const QVariantList &values = {}) const;
    int Count(const QString &table) const;

private:
    TestSqlite m_file;
    QString m_error;
};

// Input as a user gives it: keys always go to the widget that has the focus.
namespace User {
// One character at a time (Qt Test's keyClicks cannot type Cyrillic).
void Type(const QString &text);
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Click(QWidget *widget);
void ClickCell(QAbstractItemView *view, int row, int column);
// Shows a window and waits until it is active, so that the focus moves as it does for a user.
bool ShowAndActivate(QWidget *window);
} // namespace User
