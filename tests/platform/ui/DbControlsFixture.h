#pragma once

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TDataSource.h"
#include "support/ConfirmRecorder.h"
#include "support/ErrorRecorder.h"
#include "support/TestSqlite.h"
#include "support/UserInput.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

// A SQLite file with goods ("Tovary": hidden key, a long and a short text, a price), suppliers
// ("Supplier": a shown key, a name, an integer telephone) and an empty table ("Notes"), each
// opened as a table dataset with declared fields and a data source; and an active window to
// put the controls under test in, with a plain line edit to move the focus to.
class DbControlsFixture
{
public:
    DbControlsFixture();

    // While the fixture lives: the texts the error box would have shown, and the questions of
    // the confirmation box (answered with confirm.answer).
    QStringList errors;
    ErrorRecorder errorRecorder{errors};
    ConfirmRecorder confirm;

    TestSqlite file;
    TADOConnection connection;
    TADOTable goods;
    TADOTable suppliers;
    TADOTable notes;
    TDataSource goodsSource;
    TDataSource suppliersSource;
    TDataSource notesSource;
    QWidget window;
    QLineEdit *elsewhere = nullptr;

    // Shows the window and waits until it is active, so that focus moves as it does for a user.
    bool ShowWindow();
    // One column of a table as the database file holds it, in key order.
    QStringList Column(const QString &table, const QString &column);
    int RowCount(const QString &table);
};
