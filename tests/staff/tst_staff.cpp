// The employee list and the employee editor on a real SQLite "Magazin", driven by real keys and
// mouse clicks.
#include "support/ApplicationTestMain.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"
#include "support/PostCounter.h"
#include "support/UserInput.h"

#include "data/DM.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridModel.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TMessageBox.h"
#include "platform/ui/TRadioButton.h"
#include "staff/Editor.h"
#include "staff/Sotrudniki.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

namespace {

// The demo database with the employee list and the editor, created as the program creates them.
struct StaffWindows
{
    // The extra statements reach the database before the data module opens it. This is how a test
    // starts from an odd state: a dropped "Otdel" table shows up as an open error right after
    // construction.
    explicit StaffWindows(const QStringList &extraSql = {})
        : magazin(extraSql)
    {
        magazin.OpenProgram(FSotrudniki, FEditor);
    }

    // The tests reach the windows and datasets through the globals FSotrudniki, FEditor and FDM,
    // so keep the StaffWindows object alive for as long as they are used. Its errors list collects
    // what the error box was given, and Rows and Count read what was really stored.
    DemoMagazin magazin;
};

// The control the test row names, in the window with that title; null, the test failed, when the
// title is another or the window has no such control.
QWidget *ControlOfTheRow(QWidget *window, const QString &title)
{
    // QFETCH reads from the data row of the running test, so a test that calls this helper must
    // declare a QString column called "name".
    QFETCH(QString, name);
    QWidget *control = window->findChild<QWidget *>(name);
    // On failure QCOMPARE and QVERIFY2 execute a plain return, which does not compile in a
    // function that returns a pointer. The void lambda gives them something to return from, and
    // the result is read back from Qt Test afterwards.
    [&] {
        QCOMPARE(window->windowTitle(), title);
        QVERIFY2(control, qPrintable(name));
    }();
    // A failed check does not end the calling test by itself. The null result tells the caller to
    // return before it uses the control.
    return QTest::currentTestFailed() ? nullptr : control;
}

// Titles come from the grid's model, in model column order, so they follow whatever data source
// the grid is bound to at that moment.
QStringList ColumnTitles(const QTableView *grid)
{
    QStringList titles;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        titles.append(grid->model()->headerData(column, Qt::Horizontal).toString());
    return titles;
}

// Gives one string per row with the cells joined by "|", the same form that DemoMagazin's Rows
// returns. An empty cell keeps its separator: a department without a head reads "Склад|".
QStringList GridRows(const QTableView *grid)
{
    QStringList rows;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            cells.append(grid->model()->index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// Reads the dataset's current row, including values typed but not yet posted. The field name is
// taken as UTF-8, because the columns have Cyrillic names.
QString Text(TDataSet *dataSet, const char *field)
{
    return dataSet->FieldByName(QString::fromUtf8(field))->AsString();
}

// The key of the current row. The detail tables use the same "Код" value as the employee they
// belong to, so one number identifies all four rows.
int Key(TDataSet *dataSet)
{
    return dataSet->FieldByName(QStringLiteral("Код"))->AsInteger();
}

// The object names of the widgets that take the focus by Tab, in the window's tab order.
QStringList TabOrder(QWidget *window, const QStringList &names)
{
    // The focus chain is a ring, so starting at the window and stopping on return to it visits
    // each widget once. It also holds labels and inner widgets that never take the focus; the name
    // list filters those out.
    QStringList order;
    QWidget *widget = window;
    do {
        widget = widget->nextInFocusChain();
        if (names.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order.append(widget->objectName());
    } while (widget != window);
    return order;
}

// Runs the steps in the editor once it is up; `shown` tells afterwards whether the editor was
// the active modal window.
void InEditor(bool &shown, std::function<void()> steps)
{
    // Call this before the click that opens the editor. The editor is modal, so that click returns
    // only when the editor is closed, and the steps must therefore end by closing it. `shown` is
    // held by reference and must outlive the click; the steps are copied.
    WhenModalShown([&shown, steps](QWidget *modal) {
        // The steps run even when this is false, so each test has to check `shown` after the
        // opening click.
        shown = modal == FEditor && FEditor->isModal() && QTest::qWaitForWindowActive(FEditor);
        steps();
    });
}

} // namespace

// Each test builds its own demo database and windows, so none depends on rows another one left
// behind. Most editor tests follow one pattern: register the steps with InEditor, click the button
// that opens the editor, then check the copied values, the collected errors and the stored rows.
class TstStaff : public QObject
{
    Q_OBJECT
private slots:
    void listControlsStandWhereDeclared_data();
    void listControlsStandWhereDeclared();
    void editorControlsStandInTheirGroups_data();
    void editorControlsStandInTheirGroups();
    void tabOrder();

    void newEmployeeIsSavedWithItsThreeDetails();
    void editingOnlyTheDepartmentHeadPostsOnlyTheDepartment_data();
    void editingOnlyTheDepartmentHeadPostsOnlyTheDepartment();
    void employeeWithoutDetailsShowsEmptyGroups();
    void addAnotherEmployeeSavesThePreviousOne();
    void boxesKeepToTheirFields();
    void navigatorMovesTheGroupsAlong();
    void editOnEmptyTableOpensWithEmptyBoxes();
    void failingAppendStopsBeforeTheEditor();

    void lowerGridStartsOnPositionsAndSwitches();
    void searchPostsTheEmployeeBeingEdited_data();
    void searchPostsTheEmployeeBeingEdited();
    void searchWithoutMatchLeavesTheRow();
    void escapeDropsARefusedRow();
    void editorOpensWithTheFocusInTheFullName();
    void editorClosedWhileTypingShowsThePendingNameInTheList();
    void arrowKeysMoveThroughTheRadioButtonsInTabOrder_data();
    void arrowKeysMoveThroughTheRadioButtonsInTabOrder();
    void doubleClickOnAnEmployeeOpensTheEditor();
    // This test takes its database from the "backend" column. The others go through StaffWindows,
    // which passes on nothing but the extra statements.
    void deletingAnEmployeeDeletesItsRowsInOneGo_data() { Backends::AddRows(); }
    void deletingAnEmployeeDeletesItsRowsInOneGo();
    void refreshReadsTheDetailsAgain();
};

// Geometry is relative to the control's parent. DBGrid2 has no row here because its place depends
// on the window's size; lowerGridStartsOnPositionsAndSwitches checks it.
void TstStaff::listControlsStandWhereDeclared_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(0, 80, 913, 153) << "";
    QTest::newRow("RadioButton1") << "RadioButton1" << QRect(40, 264, 97, 17) << "Должность";
    QTest::newRow("RadioButton2") << "RadioButton2" << QRect(240, 264, 65, 17) << "Адрес";
    // The height of 9, against 17 for its neighbours, matters beyond the looks:
    // arrowKeysMoveThroughTheRadioButtonsInTabOrder relies on this odd place to show that the keys
    // follow the tab order.
    QTest::newRow("RadioButton3") << "RadioButton3" << QRect(408, 264, 65, 9) << "Отдел";
    QTest::newRow("Button1") << "Button1" << QRect(728, 24, 107, 25) << "Новый сотрудник";
    QTest::newRow("Button2") << "Button2" << QRect(360, 32, 91, 25) << "Редактировать";
    QTest::newRow("Edit1") << "Edit1" << QRect(72, 40, 185, 21) << "";
    QTest::newRow("Label1") << "Label1" << QRect(96, 16, 137, 13) << "Найти по ФИО сотрудника";
}

void TstStaff::listControlsStandWhereDeclared()
{
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    StaffWindows windows;
    QWidget *control = ControlOfTheRow(FSotrudniki, "Сотрудники");
    if (!control)
        return;
    QCOMPARE(control->geometry(), geometry);
    // A widget without a "text" property returns an invalid QVariant. The grid is skipped this
    // way, and its empty expected text is never compared.
    const QVariant shown = control->property("text");
    if (shown.isValid())
        QCOMPARE(shown.toString(), text);
    // No radio button is checked at the start, although the lower grid already shows the
    // positions.
    if (auto *radio = qobject_cast<QRadioButton *>(control))
        QVERIFY(!radio->isChecked());
}

// The binding column holds "source.field" for an edit box, the source alone for the navigator, and
// nothing for controls that show no data. Field names must match the database letter for letter,
// including the spelling "Наименвание".
void TstStaff::editorControlsStandInTheirGroups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("binding");
    QTest::newRow("GroupBox1") << "GroupBox1" << "FEditor" << QRect(0, 0, 705, 113) << "Личные данные" << "";
    QTest::newRow("DBEdit1") << "DBEdit1" << "GroupBox1" << QRect(112, 24, 217, 21) << "" << "DSSotrudniki.ФИО";
    QTest::newRow("DBEdit2") << "DBEdit2" << "GroupBox1" << QRect(112, 72, 121, 21) << "" << "DSSotrudniki.Телефон";
    QTest::newRow("DBEdit3") << "DBEdit3" << "GroupBox1" << QRect(496, 24, 121, 21) << "" << "DSSotrudniki.Дата_рождения";
    QTest::newRow("Label1") << "Label1" << "GroupBox1" << QRect(48, 24, 27, 13) << "ФИО" << "";
    QTest::newRow("Label2") << "Label2" << "GroupBox1" << QRect(40, 72, 45, 13) << "Телефон" << "";
    QTest::newRow("Label3") << "Label3" << "GroupBox1" << QRect(400, 24, 79, 13) << "Дата рождения" << "";
    QTest::newRow("GroupBox2") << "GroupBox2" << "FEditor" << QRect(0, 120, 705, 105) << "Должность" << "";
    QTest::newRow("DBEdit4") << "DBEdit4" << "GroupBox2" << QRect(112, 24, 121, 21) << "" << "DSDoljnosti.Наименвание";
    QTest::newRow("DBEdit5") << "DBEdit5" << "GroupBox2" << QRect(112, 72, 121, 21) << "" << "DSDoljnosti.Оклад";
    QTest::newRow("DBEdit6") << "DBEdit6" << "GroupBox2" << QRect(488, 32, 121, 21) << "" << "DSDoljnosti.Процент_с_продаж";
    QTest::newRow("Label4") << "Label4" << "GroupBox2" << QRect(40, 24, 58, 13) << "Должность" << "";
    QTest::newRow("Label5") << "Label5" << "GroupBox2" << QRect(56, 72, 32, 13) << "Оклад" << "";
    QTest::newRow("Label6") << "Label6" << "GroupBox2" << QRect(376, 32, 93, 13) << "Процент с продаж" << "";
    QTest::newRow("GroupBox3") << "GroupBox3" << "FEditor" << QRect(0, 232, 713, 113) << "Подразделение" << "";
    QTest::newRow("DBEdit7") << "DBEdit7" << "GroupBox3" << QRect(104, 32, 121, 21) << "" << "DSOtdel.Наименование_отдела";
    QTest::newRow("DBEdit8") << "DBEdit8" << "GroupBox3" << QRect(472, 32, 121, 21) << "" << "DSOtdel.Начальник_отдела";
    QTest::newRow("Label7") << "Label7" << "GroupBox3" << QRect(48, 32, 31, 13) << "Отдел" << "";
    QTest::newRow("Label8") << "Label8" << "GroupBox3" << QRect(352, 32, 93, 13) << "Начальник отдела" << "";
    QTest::newRow("GroupBox4") << "GroupBox4" << "FEditor" << QRect(0, 352, 705, 105) << "Адрес" << "";
    QTest::newRow("DBEdit9") << "DBEdit9" << "GroupBox4" << QRect(112, 40, 121, 21) << "" << "DSAddress.Адрес";
    QTest::newRow("DBEdit10") << "DBEdit10" << "GroupBox4" << QRect(416, 40, 121, 21) << "" << "DSAddress.Страна";
    QTest::newRow("Label9") << "Label9" << "GroupBox4" << QRect(16, 40, 88, 13) << "Домашний адрес" << "";
    QTest::newRow("Label10") << "Label10" << "GroupBox4" << QRect(360, 40, 36, 13) << "Страна" << "";
    QTest::newRow("DBNavigator1") << "DBNavigator1" << "FEditor" << QRect(424, 472, 210, 25) << "" << "DSSotrudniki";
    QTest::newRow("Button1") << "Button1" << "FEditor" << QRect(40, 472, 153, 25) << "Сохранить и выйти" << "";
    QTest::newRow("Button2") << "Button2" << "FEditor" << QRect(232, 472, 145, 25) << "Добавить еще сотрудника" << "";
}

void TstStaff::editorControlsStandInTheirGroups()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, binding);
    StaffWindows windows;
    QWidget *control = ControlOfTheRow(FEditor, "FEditor");
    if (!control)
        return;
    // The window is recognised by its pointer and a group box by its object name, so a control
    // moved to another group fails here even if its coordinates happen to agree.
    QCOMPARE(control->parentWidget() == FEditor ? QString("FEditor") : control->parentWidget()->objectName(), parent);
    // A label may be wider than stated, to show its whole text.
    if (qobject_cast<QLabel *>(control)) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QCOMPARE(control->height(), geometry.height());
        QVERIFY(control->width() >= geometry.width());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    // Only group boxes, labels and push buttons have their caption compared. For edit boxes and
    // the navigator the text column is left empty and unused.
    if (auto *group = qobject_cast<QGroupBox *>(control))
        QCOMPARE(group->title(), text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    // For DBEdit5 the source name "DSDoljnosti" and the field give "DSDoljnosti.Оклад"; the
    // navigator has no field and stays at "DSSotrudniki". Controls that are not data-aware skip
    // this block.
    if (auto *aware = dynamic_cast<TDataAware *>(control)) {
        QString bound = aware->DataSource()->objectName();
        if (auto *edit = qobject_cast<TDBEdit *>(control))
            bound += QLatin1Char('.') + edit->DataField();
        QCOMPARE(bound, binding);
    }
}

void TstStaff::tabOrder()
{
    StaffWindows windows;
    const QStringList list = {"DBGrid1", "DBGrid2", "RadioButton1", "RadioButton2", "RadioButton3", "Button1", "Button2", "Edit1"};
    // The list is both the filter and the expected order, so a name missing from the window fails
    // the comparison as well.
    QCOMPARE(TabOrder(FSotrudniki, list), list);
    QCOMPARE(FSotrudniki->Label1->focusPolicy(), Qt::NoFocus);

    // In the editor, Tab itself walks the boxes group by group, then the two buttons, passing the
    // navigator by.
    QVERIFY(User::ShowAndActivate(FEditor));
    // The window must be active before this point, because QApplication::focusWidget() is null
    // while no window of the program has the focus.
    FEditor->DBEdit1->setFocus();
    QStringList walked = {QApplication::focusWidget()->objectName()};
    // Ten boxes and two buttons make twelve stops, so the twelfth Tab comes back to DBEdit1. With
    // the starting box recorded first, the walk has thirteen entries.
    for (int i = 0; i < 12; ++i) {
        User::Press(Qt::Key_Tab);
        walked.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(walked, QStringList({"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "DBEdit6", "DBEdit7",
                                  "DBEdit8", "DBEdit9", "DBEdit10", "Button1", "Button2", "DBEdit1"}));
    // The editor was shown directly here, without a button or a modal loop, so the test hides it
    // itself.
    FEditor->hide();
}

// Follows one new employee through the editor into four tables. The key given to the employee row
// must turn up in its position, department and address rows, and the list must stand on the new
// row afterwards.
void TstStaff::newEmployeeIsSavedWithItsThreeDetails()
{
    StaffWindows windows;
    QVERIFY2(windows.magazin.ok(), qPrintable(windows.magazin.error()));
    QVERIFY(User::ShowAndActivate(FSotrudniki));

    bool editorShown = false;
    // The steps copy what they see into locals that are checked after the editor has closed. A
    // failing check inside the lambda would leave only the lambda, not the test.
    bool editorOnNewRows = false;
    InEditor(editorShown, [&] {
        // An insert state with empty boxes shows that the editor opened on fresh rows for the
        // employee and its position, not on the details of the employee selected before.
        editorOnNewRows = FDM->ADOTSotrudniki->State() == TDataSetState::dsInsert
                          && FEditor->DBEdit1->text().isEmpty() && FEditor->DBEdit4->text().isEmpty();
        User::TypeInto(FEditor->DBEdit1, "Яковлев Пётр Ильич");
        User::TypeInto(FEditor->DBEdit2, "+7 (843) 200-00-01");
        User::TypeInto(FEditor->DBEdit4, "Продавец");
        User::TypeInto(FEditor->DBEdit5, "40000");
        User::TypeInto(FEditor->DBEdit7, "Торговый зал");
        User::TypeInto(FEditor->DBEdit8, "Петрова А. С.");
        User::TypeInto(FEditor->DBEdit9, "г. Казань, ул. Тукая, д. 1");
        User::Click(FEditor->Button1);
    });
    // Returns only after the steps have pressed "Сохранить и выйти" and the editor has closed.
    User::Click(FSotrudniki->Button1);
    QVERIFY(editorShown);

    QVERIFY(editorOnNewRows);
    QVERIFY(!FEditor->isVisible());
    QCOMPARE(windows.magazin.errors, QStringList());
    const QStringList employees = windows.magazin.Rows(
        R"(SELECT "Код", "ФИО", "Телефон" FROM "Salespeople" WHERE "ФИО" = ?)", {"Яковлев Пётр Ильич"});
    QCOMPARE(employees.size(), 1);
    // The database chose this key, so it is read back from the stored row and then used to look up
    // the three details.
    const QString key = employees[0].section('|', 0, 0);
    QCOMPARE(employees[0], key + "|Яковлев Пётр Ильич|+7 (843) 200-00-01");
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Наименвание", "Оклад" FROM "Doljnosti" WHERE "Код" = ?)", {key}),
             QStringList({"Продавец|40000"}));
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Наименование_отдела", "Начальник_отдела" FROM "Otdel" WHERE "Код" = ?)", {key}),
             QStringList({"Торговый зал|Петрова А. С."}));
    // No country was typed, so nothing follows the separator.
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Адрес", "Страна" FROM "Address" WHERE "Код" = ?)", {key}),
             QStringList({"г. Казань, ул. Тукая, д. 1|"}));
    // Six demo rows plus the new one in each table. A second, stray detail row would make it
    // eight.
    for (const char *table : {"Salespeople", "Doljnosti", "Otdel", "Address"})
        QCOMPARE(windows.magazin.Count(table), 7);

    // The list stands on the new employee, and the lower grid shows each of its details.
    QCOMPARE(Text(FDM->ADOTSotrudniki, "ФИО"), QString("Яковлев Пётр Ильич"));
    QCOMPARE(QString::number(Key(FDM->ADOTSotrudniki)), key);
    // The percentage was left empty, hence the trailing separator.
    QCOMPARE(GridRows(FSotrudniki->DBGrid2), QStringList({"Продавец|40000|"}));
    User::Click(FSotrudniki->RadioButton3);
    QCOMPARE(GridRows(FSotrudniki->DBGrid2), QStringList({"Торговый зал|Петрова А. С."}));
    User::Click(FSotrudniki->RadioButton2);
    QCOMPARE(GridRows(FSotrudniki->DBGrid2), QStringList({"г. Казань, ул. Тукая, д. 1|"}));
    // RecNo counts from 1 and model rows count from 0.
    const int row = FDM->ADOTSotrudniki->RecNo() - 1;
    QCOMPARE(FSotrudniki->DBGrid1->model()->index(row, 0).data().toString(), QString("Яковлев Пётр Ильич"));
}

void TstStaff::editingOnlyTheDepartmentHeadPostsOnlyTheDepartment_data()
{
    // The button pressed without the focus leaving the box (as a shortcut or the default button
    // does): what was typed there is saved all the same.
    QTest::addColumn<bool>("focusStaysInTheBox");
    QTest::newRow("button clicked") << false;
    QTest::newRow("focus stays in the box") << true;
}

// Checks that saving writes only what changed. Every dataset's posts are counted, so a needless
// write of an untouched employee, position or address fails the test even though the stored values
// would look right.
void TstStaff::editingOnlyTheDepartmentHeadPostsOnlyTheDepartment()
{
    QFETCH(bool, focusStaysInTheBox);
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    // The second row is the employee with key 2, whose department row is read back at the end.
    User::ClickCell(FSotrudniki->DBGrid1, 1, 0);
    QCOMPARE(Text(FDM->ADOTSotrudniki, "ФИО"), QString("Петрова Анна Сергеевна"));

    // Created before the editor opens so that no post is missed. The counts come in the order
    // listed here: {0, 0, 1, 0} means one post, in ADOTOtdel.
    const PostCounter posts{FDM->ADOTSotrudniki, FDM->ADOTDoljnosti, FDM->ADOTOtdel, FDM->ADOTAddress};
    QString shownHead;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        shownHead = FEditor->DBEdit8->text();
        // Walking through other boxes without changing them changes nothing.
        User::Click(FEditor->DBEdit1);
        User::Click(FEditor->DBEdit4);
        User::TypeInto(FEditor->DBEdit8, "Сидоров А. Н.");
        if (focusStaysInTheBox) {
            QCOMPARE(QApplication::focusWidget(), FEditor->DBEdit8);
            // Calling click() presses the button without moving the focus, so the box gets no
            // chance to hand over its text on leaving. The save itself has to fetch it.
            FEditor->Button1->click();
        } else {
            User::Click(FEditor->Button1);
        }
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);

    QCOMPARE(shownHead, QString("Петрова А. С."));
    QCOMPARE(windows.magazin.errors, QStringList());
    QCOMPARE(posts.Counts(), QList<int>({0, 0, 1, 0}));
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Начальник_отдела" FROM "Otdel" WHERE "Код" = 2)"),
             QStringList({"Сидоров А. Н."}));
    QVERIFY(!FEditor->isVisible());
    // No department edit may stay pending after the editor has closed.
    QCOMPARE(FDM->ADOTOtdel->State(), TDataSetState::dsBrowse);
}

// An employee may lack all of its detail rows. Its boxes must then be empty instead of showing
// another employee's values, and typing into one group must create only that group's row.
void TstStaff::employeeWithoutDetailsShowsEmptyGroups()
{
    StaffWindows windows({R"(INSERT INTO "Salespeople" ("Код", "ФИО") VALUES (7, 'Яшин Лев Иванович'))"});
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    User::Click(FSotrudniki->Edit1);
    User::Type("Яш");
    // Typing the first letters of a full name moves the list: "Яш" finds "Яшин Лев Иванович", the
    // row with key 7 added above.
    QCOMPARE(Key(FDM->ADOTSotrudniki), 7);
    QCOMPARE(FSotrudniki->DBGrid2->model()->rowCount(), 0);

    QStringList shown;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        for (QLineEdit *box : {FEditor->DBEdit4, FEditor->DBEdit5, FEditor->DBEdit6, FEditor->DBEdit7, FEditor->DBEdit8,
                               FEditor->DBEdit9, FEditor->DBEdit10})
            shown.append(box->text());
        // The name is put in front of the seven detail boxes, which gives one name and seven empty
        // texts in the comparison below.
        shown.prepend(FEditor->DBEdit1->text());
        User::TypeInto(FEditor->DBEdit7, "Склад");
        User::Click(FEditor->Button1);
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);

    QCOMPARE(shown, QStringList({"Яшин Лев Иванович", "", "", "", "", "", "", ""}));
    QCOMPARE(windows.magazin.errors, QStringList());
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Наименование_отдела" FROM "Otdel" WHERE "Код" = 7)"), QStringList({"Склад"}));
    // Looking at the position and address groups without typing must leave no empty rows behind,
    // so both tables still have their six demo rows.
    QCOMPARE(windows.magazin.Count("Doljnosti"), 6);
    QCOMPARE(windows.magazin.Count("Address"), 6);
    User::Click(FSotrudniki->RadioButton3);
    QCOMPARE(GridRows(FSotrudniki->DBGrid2), QStringList({"Склад|"}));
}

void TstStaff::addAnotherEmployeeSavesThePreviousOne()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QWidget *focusAfterAdd = nullptr;
    TDataSetState stateAfterAdd = TDataSetState::dsInactive;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        User::TypeInto(FEditor->DBEdit1, "Первый Новый");
        User::TypeInto(FEditor->DBEdit4, "Кассир");
        User::Click(FEditor->Button2);
        // Taken straight after the click and before any typing, since the next keys change both
        // the boxes and the dataset.
        focusAfterAdd = QApplication::focusWidget();
        stateAfterAdd = FDM->ADOTSotrudniki->State();
        // The cursor is in the full-name box: typing goes straight there.
        User::Type("Второй Новый");
        User::Click(FEditor->Button1);
    });
    User::Click(FSotrudniki->Button1);
    QVERIFY(editorShown);

    QCOMPARE(windows.magazin.errors, QStringList());
    QCOMPARE(focusAfterAdd, FEditor->DBEdit1);
    QCOMPARE(stateAfterAdd, TDataSetState::dsInsert);
    // Keys above 6 are the employees added here. The left join keeps the second one, who has no
    // position, and shows it as "Второй Новый|".
    const QStringList added = windows.magazin.Rows(
        R"(SELECT s."ФИО", d."Наименвание" FROM "Salespeople" s LEFT JOIN "Doljnosti" d ON d."Код" = s."Код"
           WHERE s."Код" > 6 ORDER BY s."Код")");
    // The untouched department and address rows of the first were dropped, and the second
    // employee's untouched detail rows too.
    QCOMPARE(added, QStringList({"Первый Новый|Кассир", "Второй Новый|"}));
    QCOMPARE(windows.magazin.Count("Otdel"), 6);
    QCOMPARE(windows.magazin.Count("Address"), 6);
}

void TstStaff::boxesKeepToTheirFields()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QString salaryTyped;
    QWidget *focusAfterRefusal = nullptr;
    QString birthDateTyped;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        // The box for an integer field drops the "x" and the space but accepts digits and signs,
        // so "5x0 -" becomes "50-". That is still no number, which is noticed only when the box is
        // left.
        User::TypeInto(FEditor->DBEdit5, "5x0 -");
        salaryTyped = FEditor->DBEdit5->text();
        // Leaving the box is refused: the error is reported once and the focus goes back to
        // DBEdit5, although DBEdit6 was clicked.
        User::Click(FEditor->DBEdit6);
        focusAfterRefusal = QApplication::focusWidget();
        // The refused text stands selected; the user takes back the sign.
        User::Press(Qt::Key_End);
        User::Press(Qt::Key_Backspace);
        // Eleven characters are typed and the box keeps ten, so the last "0" is lost and
        // "01.02.1999" remains. Moving here also leaves the salary box, which now holds the valid
        // "50".
        User::TypeInto(FEditor->DBEdit3, "01.02.19990");
        birthDateTyped = FEditor->DBEdit3->text();
        User::Click(FEditor->Button1);
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    QCOMPARE(salaryTyped, QString("50-"));
    QCOMPARE(focusAfterRefusal, FEditor->DBEdit5);
    QCOMPARE(birthDateTyped, QString("01.02.1999"));
    // Exactly one message: the corrected value must not be reported again when the row is saved.
    QCOMPARE(windows.magazin.errors, QStringList({"'50-' is not a valid integer value for field 'Оклад'"}));
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Оклад" FROM "Doljnosti" WHERE "Код" = 1)"), QStringList({"50"}));
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Дата_рождения" FROM "Salespeople" WHERE "Код" = 1)"),
             QStringList({"01.02.1999"}));
}

void TstStaff::navigatorMovesTheGroupsAlong()
{
    StaffWindows windows;
    TDBNavigator *navigator = FEditor->DBNavigator1;
    // The list is compared whole, so a button added to the navigator fails here. There are none
    // for editing, posting or cancelling.
    QCOMPARE(navigator->VisibleButtonNames(), QString("First,Prior,Next,Last,Insert,Delete,Refresh"));
    QCOMPARE(navigator->focusPolicy(), Qt::NoFocus);
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QStringList shown;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        // The editor opens on the first employee, so two moves reach the third, Сидоров. One box
        // from each of the four groups is then read, to show that the details follow the employee.
        User::Click(navigator->Button(TNavigateButton::nbNext));
        User::Click(navigator->Button(TNavigateButton::nbNext));
        shown << FEditor->DBEdit1->text() << FEditor->DBEdit4->text() << FEditor->DBEdit7->text()
              << FEditor->DBEdit9->text();
        User::Click(navigator->Button(TNavigateButton::nbLast));
        shown << FEditor->DBEdit1->text() << FEditor->DBEdit8->text();
        FEditor->close();
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    QCOMPARE(shown, QStringList({"Сидоров Алексей Николаевич", "Продавец-консультант", "Торговый зал",
                                 "г. Казань, пр. Победы, д. 100, кв. 241", "Фёдорова Ольга Игоревна",
                                 "Фёдорова О. И."}));
    QCOMPARE(windows.magazin.errors, QStringList());
}

void TstStaff::editOnEmptyTableOpensWithEmptyBoxes()
{
    StaffWindows windows({R"(DELETE FROM "Salespeople")"});
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QStringList shown;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        for (QLineEdit *box : FEditor->findChildren<QLineEdit *>())
            shown.append(box->text());
        FEditor->close();
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    // Compares the number of boxes as well as their texts: all ten must be there and empty.
    QCOMPARE(shown, QStringList(10, QString()));
    QCOMPARE(windows.magazin.errors, QStringList());
}

void TstStaff::failingAppendStopsBeforeTheEditor()
{
    StaffWindows windows({R"(DROP TABLE "Otdel")"});
    QCOMPARE(windows.magazin.errors.size(), 1); // ADOTOtdel failed to open
    // Drops the message from opening the database, so that only what the button reports is
    // compared below.
    windows.magazin.errors.clear();
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    // No steps are registered with InEditor, because the editor must not open at all.
    User::Click(FSotrudniki->Button1);
    QCOMPARE(windows.magazin.errors, QStringList({"ADOTOtdel: Cannot perform this operation on a closed dataset."}));
    QVERIFY(!FEditor->isVisible());
    // The states show the order of the appends. Employee and position were started, the closed
    // department dataset failed, and the address was never reached, so it is still browsing.
    QCOMPARE(FDM->ADOTSotrudniki->State(), TDataSetState::dsInsert);
    QCOMPARE(FDM->ADOTDoljnosti->State(), TDataSetState::dsInsert);
    QCOMPARE(FDM->ADOTAddress->State(), TDataSetState::dsBrowse);
}

void TstStaff::lowerGridStartsOnPositionsAndSwitches()
{
    StaffWindows windows;
    TDBGrid *grid = FSotrudniki->DBGrid2;
    QCOMPARE(grid->DataSource(), FDM->DSDoljnosti);
    // The key column "Код" is not among the titles; the user sees only the employee's own data.
    QCOMPARE(ColumnTitles(FSotrudniki->DBGrid1), QStringList({"ФИО", "Телефон", "Дата_рождения"}));
    QCOMPARE(ColumnTitles(grid), QStringList({"Наименвание", "Оклад", "Процент_с_продаж"}));
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QCOMPARE(GridRows(grid), QStringList({"Директор магазина|95000|1"}));
    // The lower grid lies along the bottom edge, whatever the window's size.
    QCOMPARE(grid->geometry(), QRect(0, FSotrudniki->height() - 120, FSotrudniki->width(), 120));
    FSotrudniki->resize(900, 600);
    // The strip keeps its height of 120: in a window 600 high it starts at 600 - 120 = 480.
    QCOMPARE(grid->geometry(), QRect(0, 480, 900, 120));

    // From here on the lower grid must show the details of the fourth employee, whichever button
    // picks the table.
    User::ClickCell(FSotrudniki->DBGrid1, 3, 0);
    User::Click(FSotrudniki->RadioButton2);
    QCOMPARE(grid->DataSource(), FDM->DSAddress);
    QCOMPARE(ColumnTitles(grid), QStringList({"Адрес", "Страна"}));
    QCOMPARE(GridRows(grid), QStringList({"г. Зеленодольск, ул. Ленина, д. 7|Россия"}));
    User::Click(FSotrudniki->RadioButton3);
    QVERIFY(!FSotrudniki->RadioButton2->isChecked());
    QCOMPARE(ColumnTitles(grid), QStringList({"Наименование_отдела", "Начальник_отдела"}));
    QCOMPARE(GridRows(grid), QStringList({"Касса|Петрова А. С."}));
    User::Click(FSotrudniki->RadioButton1);
    QCOMPARE(grid->DataSource(), FDM->DSDoljnosti);
    QCOMPARE(GridRows(grid), QStringList({"Кассир|36000|1"}));

    // A switch that does not take the focus from the grid drops the text of the open cell.
    User::ClickCell(grid, 0, 0);
    User::Type("Продавец");
    QVERIFY(grid->CellEditor());
    // click() leaves the focus in the grid, so the cell editor is still open with "Продавец" when
    // the data source changes. The checks below make sure this text reached neither the old
    // dataset nor the new one.
    FSotrudniki->RadioButton2->click();
    QCOMPARE(grid->DataSource(), FDM->DSAddress);
    QCOMPARE(Text(FDM->ADOTDoljnosti, "Наименвание"), QString("Кассир"));
    QVERIFY(!FDM->ADOTDoljnosti->Modified());

    // The binding and the search text survive hiding and showing.
    User::Click(FSotrudniki->RadioButton3);
    User::Click(FSotrudniki->Edit1);
    // The search moves the list to Смирнов, the employee with key 5, whose department row is
    // changed at the end of this test.
    User::Type("Сми");
    FSotrudniki->hide();
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QCOMPARE(grid->DataSource(), FDM->DSOtdel);
    QCOMPARE(FSotrudniki->Edit1->text(), QString("Сми"));
    QCOMPARE(GridRows(grid), QStringList({"Склад|Смирнов Д. А."}));

    // A department typed into the lower grid goes to the current employee's row.
    User::ClickCell(grid, 0, 1);
    User::Type("Новиков");
    User::Press(Qt::Key_Return);
    // Return finishes the cell and Down leaves the row. The grid has a single row here and Down
    // has nowhere to go, but the change must still be stored.
    User::Press(Qt::Key_Down);
    QCOMPARE(windows.magazin.errors, QStringList());
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Начальник_отдела" FROM "Otdel" WHERE "Код" = 5)"), QStringList({"Новиков"}));
}

void TstStaff::searchPostsTheEmployeeBeingEdited_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::newRow("changed row") << false;
    QTest::newRow("new row") << true;
}

void TstStaff::searchPostsTheEmployeeBeingEdited()
{
    QFETCH(bool, newRow);
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    TDBGrid *grid = FSotrudniki->DBGrid1;
    if (newRow) {
        // Row 5 is the last of the six, so Down from it starts a new row.
        User::ClickCell(grid, 5, 1);
        User::Press(Qt::Key_Down);
        QCOMPARE(FDM->ADOTSotrudniki->State(), TDataSetState::dsInsert);
    } else {
        User::ClickCell(grid, 0, 1);
    }
    User::Type("123");
    // Leaving the grid writes the cell but does not post the row.
    User::Click(FSotrudniki->Edit1);
    // The change exists only in the dataset so far. The database still has six employees, and none
    // of them has the phone "123".
    QVERIFY(FDM->ADOTSotrudniki->Modified());
    QCOMPARE(windows.magazin.Count("Salespeople"), 6);
    QCOMPARE(windows.magazin.Rows(R"(SELECT COUNT(*) FROM "Salespeople" WHERE "Телефон" = '123')"), QStringList({"0"}));

    // The first letters typed into the search box must post the pending row before the list moves
    // to another employee. Otherwise the move would lose the change or be blocked by it.
    User::Type("Пе");
    QCOMPARE(windows.magazin.errors, QStringList());
    QCOMPARE(FDM->ADOTSotrudniki->State(), TDataSetState::dsBrowse);
    QCOMPARE(windows.magazin.Rows(R"(SELECT COUNT(*) FROM "Salespeople" WHERE "Телефон" = '123')"), QStringList({"1"}));
    // Six plus the inserted row, or still six when an existing row was changed.
    QCOMPARE(windows.magazin.Count("Salespeople"), newRow ? 7 : 6);
    QCOMPARE(Text(FDM->ADOTSotrudniki, "ФИО"), QString("Петрова Анна Сергеевна"));
    QCOMPARE(GridRows(FSotrudniki->DBGrid2), QStringList({"Старший продавец-консультант|52000|4"}));
}

void TstStaff::searchWithoutMatchLeavesTheRow()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    User::Click(FSotrudniki->Edit1);
    User::Type("Ку");
    QCOMPARE(Key(FDM->ADOTSotrudniki), 4);
    // "Ку" found the employee with key 4, but "Куц" matches nobody, so the list stays where it is.
    User::Type("ц");
    QCOMPARE(Key(FDM->ADOTSotrudniki), 4);
    // Three Backspaces empty the box again. An empty search must not move the list either, nor
    // must the unmatched "Щ" typed after it.
    User::Press(Qt::Key_Backspace);
    User::Press(Qt::Key_Backspace);
    User::Press(Qt::Key_Backspace);
    User::Type("Щ");
    QCOMPARE(Key(FDM->ADOTSotrudniki), 4);
    QCOMPARE(windows.magazin.errors, QStringList());
}

// A save the database refuses keeps the row pending; Escape in its box (which shows the
// field's value by then) drops it, and moving and saving work again.
void TstStaff::escapeDropsARefusedRow()
{
    // The unique index makes the database itself refuse the save, because the phone typed below
    // already belongs to another employee.
    StaffWindows windows({R"(CREATE UNIQUE INDEX "one phone" ON "Salespeople" ("Телефон"))"});
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QStringList errorsAfterSave;
    QString shownAfterEscape;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        User::TypeInto(FEditor->DBEdit2, "+7 (843) 233-10-02");
        User::Click(FEditor->Button1);
        // A copy taken now lets the end of the test prove that Escape, the move, the refresh and
        // the second save added no further error.
        errorsAfterSave = windows.magazin.errors;
        User::Click(FEditor->DBEdit2);
        User::Press(Qt::Key_Escape);
        // The box must show the stored phone again, not the refused one.
        shownAfterEscape = FEditor->DBEdit2->text();
        // Moving and refreshing would both run into the refused row if it were still pending. The
        // editor ends up on the second employee, hence key 2 below.
        User::Click(FEditor->DBNavigator1->Button(TNavigateButton::nbNext));
        User::Click(FEditor->DBNavigator1->Button(TNavigateButton::nbRefresh));
        User::Click(FEditor->Button1);
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    QCOMPARE(errorsAfterSave.size(), 1);
    QVERIFY2(errorsAfterSave.value(0).contains("UNIQUE constraint failed"), qPrintable(errorsAfterSave.value(0)));
    QCOMPARE(windows.magazin.errors, errorsAfterSave);
    QCOMPARE(shownAfterEscape, QString("+7 (843) 212-45-67"));
    QVERIFY(!FEditor->isVisible());
    QCOMPARE(FDM->ADOTSotrudniki->State(), TDataSetState::dsBrowse);
    QCOMPARE(Key(FDM->ADOTSotrudniki), 2);
    QCOMPARE(windows.magazin.Rows(R"(SELECT "Телефон" FROM "Salespeople" WHERE "Код" = 1)"),
             QStringList({"+7 (843) 212-45-67"}));
}

// The focus left in the address box last time does not carry over: typing goes into "ФИО".
void TstStaff::editorOpensWithTheFocusInTheFullName()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    bool editorShown = false;
    InEditor(editorShown, [&] {
        // Leaves the focus in the address box on purpose, as the starting point for the second
        // opening.
        User::Click(FEditor->DBEdit9);
        FEditor->close();
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    // Reset for the second opening; a value left over from the first would hide an editor that
    // never appeared.
    editorShown = false;
    InEditor(editorShown, [&] {
        // Type sends the keys to whatever has the focus, unlike TypeInto, which is given the box.
        // Choosing the box here would defeat the test.
        User::Type("Яковлев Пётр Ильич");
        User::Click(FEditor->Button1);
    });
    User::Click(FSotrudniki->Button1);
    QVERIFY(editorShown);
    QCOMPARE(windows.magazin.errors, QStringList());
    QCOMPARE(windows.magazin.Rows(R"(SELECT "ФИО" FROM "Salespeople" WHERE "Код" = 7)"),
             QStringList({"Яковлев Пётр Ильич"}));
    // Had the name landed in the address box, a seventh address would have been stored.
    QCOMPARE(windows.magazin.Count("Address"), 6);
}

// Closed with its close button while "ФИО" is being typed into, the editor leaves the change
// pending where the list shows it: the typed name with the editing marker, not the old name; the
// next move saves what is shown.
void TstStaff::editorClosedWhileTypingShowsThePendingNameInTheList()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    User::ClickCell(FSotrudniki->DBGrid1, 1);
    const QString before = FSotrudniki->DBGrid1->model()->index(1, 0).data().toString();
    bool editorShown = false;
    InEditor(editorShown, [&] {
        User::TypeOver(FEditor->DBEdit1, QStringLiteral("Яковлев Пётр Ильич"));
        // close() comes while the box still has the focus, so the typed name has to be handed to
        // the dataset as the window goes away.
        FEditor->close();
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    QVERIFY(!FEditor->isVisible());
    QCOMPARE(windows.magazin.errors, QStringList());
    const QAbstractItemModel *rows = FSotrudniki->DBGrid1->model();
    QVERIFY(GridRows(FSotrudniki->DBGrid1).join('\n').contains(QStringLiteral("Яковлев Пётр Ильич")));
    QVERIFY(!GridRows(FSotrudniki->DBGrid1).join('\n').contains(before));
    // The marker in the row header shows that this row is still being edited and has not been
    // posted.
    QCOMPARE(rows->headerData(1, Qt::Vertical).toString(), TDBGridModel::EditMarker);
    QCOMPARE(Text(FDM->ADOTSotrudniki, "ФИО"), QStringLiteral("Яковлев Пётр Ильич"));
    // Selecting another employee moves the dataset, and that move posts the pending name.
    User::ClickCell(FSotrudniki->DBGrid1, 0);
    QCOMPARE(windows.magazin.errors, QStringList());
    QVERIFY(windows.magazin.Rows(R"(SELECT "ФИО" FROM "Salespeople")").contains(QStringLiteral("Яковлев Пётр Ильич")));
}

void TstStaff::arrowKeysMoveThroughTheRadioButtonsInTabOrder_data()
{
    // "from" and "to" number the radio buttons from 1, as their names do. The order does not wrap:
    // Up on the first and Down on the last stay in place.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("Down from Должность") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("Right from Должность") << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("Down from Адрес") << 2 << int(Qt::Key_Down) << 3;
    QTest::newRow("Up from Отдел") << 3 << int(Qt::Key_Up) << 2;
    QTest::newRow("Left from Адрес") << 2 << int(Qt::Key_Left) << 1;
    QTest::newRow("Up from Должность stays") << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("Down from Отдел stays") << 3 << int(Qt::Key_Down) << 3;
}

// Through the group in tab order, whatever the buttons' places (the 9-pixel "Отдел" is not
// below "Должность"); the key checks the button and runs its handler, as a click does.
void TstStaff::arrowKeysMoveThroughTheRadioButtonsInTabOrder()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    const QList<TRadioButton *> buttons = {FSotrudniki->RadioButton1, FSotrudniki->RadioButton2, FSotrudniki->RadioButton3};
    // Parallel to the list of buttons: the second button shows the addresses and the third the
    // departments. Keep both lists in the same order.
    const QList<TDataSource *> sources = {FDM->DSDoljnosti, FDM->DSAddress, FDM->DSOtdel};
    User::Click(buttons[from - 1]);
    // The handler of the button it starts from is seen to run, and not again.
    FSotrudniki->DBGrid2->SetDataSource(FDM->DSSotrudniki);
    User::Press(key);
    QCOMPARE(QApplication::focusWidget(), buttons[to - 1]);
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons[i]->isChecked(), i == to - 1);
    QCOMPARE(FSotrudniki->DBGrid2->DataSource(), to == from ? FDM->DSSotrudniki : sources[to - 1]);
}

// A double-click on an employee opens the editor on that employee, as "Редактировать" does,
// instead of a cell; typing still opens a cell.
void TstStaff::doubleClickOnAnEmployeeOpensTheEditor()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    TDBGrid *grid = FSotrudniki->DBGrid1;
    // A cell in the phone column, to show that a double-click anywhere in the row opens the
    // editor, not only on the name.
    const QPoint cell = grid->visualRect(grid->model()->index(4, 1)).center();
    bool shown = false;
    QString name;
    InEditor(shown, [&] {
        name = FEditor->DBEdit1->text();
        FEditor->close();
    });
    // The single click selects the row first, as it does for a user. The steps are registered
    // before it, because the double-click that follows returns only once the editor is closed.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(shown);
    QCOMPARE(name, grid->model()->index(4, 0).data().toString());
    QCOMPARE(Text(FDM->ADOTSotrudniki, "ФИО"), name);
    QVERIFY(!grid->CellEditor());
    // The editor was the active window, so the list is activated again before keys are sent to it.
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    grid->setFocus();
    User::Type("7");
    QVERIFY(grid->CellEditor());
    QCOMPARE(windows.magazin.errors, QStringList());
}

// Deleting an employee deletes its position, address and department rows in the same unit of
// work: all of them or, when the database refuses one, none. A lower grid whose employee has
// its one row already starts no second one.
void TstStaff::deletingAnEmployeeDeletesItsRowsInOneGo()
{
    QFETCH(QString, backend);
    // A badge refers to department 2, so that row cannot be deleted.
    DemoMagazin magazin(backend, {R"(CREATE TABLE "Badge" ("Отдел" int REFERENCES "Otdel" ("Код")))",
                                  R"(INSERT INTO "Badge" VALUES (2))"});
    magazin.OpenProgram(FSotrudniki, FEditor);
    QVERIFY2(magazin.ok(), qPrintable(magazin.error()));
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    // Answers yes to the question asked before a delete. The answer stays set for both deletions
    // and is cleared after the second, so that it does not reach later tests.
    SetConfirmBoxAnswer([](const QString &) { return true; });
    // Names the tables that still hold a row with the given key. There are four placeholders, so
    // the same key is passed four times.
    const QString rowsOf = R"(SELECT 'employee' FROM "Salespeople" WHERE "Код" = ? UNION ALL
                              SELECT 'position' FROM "Doljnosti" WHERE "Код" = ? UNION ALL
                              SELECT 'address' FROM "Address" WHERE "Код" = ? UNION ALL
                              SELECT 'department' FROM "Otdel" WHERE "Код" = ?)";
    const QStringList all{"employee", "position", "address", "department"};

    User::ClickCell(FSotrudniki->DBGrid1, 1, 0);
    QCOMPARE(Key(FDM->ADOTSotrudniki), 2);
    User::Press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(magazin.errors.size(), 1);
    // The database refused only the department, yet the employee, position and address must be
    // there as well, which shows that the deletes were undone together.
    QCOMPARE(magazin.Rows(rowsOf, {2, 2, 2, 2}), all);
    QCOMPARE(FSotrudniki->DBGrid1->model()->rowCount(), 6);
    // After the refusal the list stays on the same employee and still shows all six rows.
    QCOMPARE(Key(FDM->ADOTSotrudniki), 2);

    User::ClickCell(FSotrudniki->DBGrid1, 2, 0);
    QCOMPARE(Key(FDM->ADOTSotrudniki), 3);
    User::Press(Qt::Key_Delete, Qt::ControlModifier);
    SetConfirmBoxAnswer({});
    // Still the one error from the first attempt: nothing refers to department 3, so this delete
    // goes through.
    QCOMPARE(magazin.errors.size(), 1);
    QCOMPARE(magazin.Rows(rowsOf, {3, 3, 3, 3}), QStringList());
    // Six departments less one. The list then moves on to the next employee, key 4, and the lower
    // grid shows that employee's single row.
    QCOMPARE(magazin.Count("Otdel"), 5);
    QCOMPARE(FSotrudniki->DBGrid1->model()->rowCount(), 5);
    QCOMPARE(Key(FDM->ADOTSotrudniki), 4);
    QCOMPARE(GridRows(FSotrudniki->DBGrid2).size(), 1);

    // Insert and Down past the last row start no second position.
    User::ClickCell(FSotrudniki->DBGrid2, 0, 0);
    User::Press(Qt::Key_Insert);
    User::Press(Qt::Key_Down);
    QCOMPARE(FDM->ADOTDoljnosti->State(), TDataSetState::dsBrowse);
    QCOMPARE(FSotrudniki->DBGrid2->model()->rowCount(), 1);
    QCOMPARE(magazin.errors.size(), 1);
}

// Refresh in the editor reads the employee's position, address and department again, so what
// another user changed there shows.
void TstStaff::refreshReadsTheDetailsAgain()
{
    StaffWindows windows;
    QVERIFY(User::ShowAndActivate(FSotrudniki));
    QStringList shown;
    bool editorShown = false;
    InEditor(editorShown, [&] {
        shown << FEditor->DBEdit5->text() << FEditor->DBEdit8->text();
        // Rows is used here to run a change directly on the database, bypassing the open datasets,
        // as another user's program would. The editor cannot know of it before the refresh.
        windows.magazin.Rows(R"(UPDATE "Doljnosti" SET "Оклад" = 99000 WHERE "Код" = 1)");
        windows.magazin.Rows(R"(UPDATE "Otdel" SET "Начальник_отдела" = 'Новый' WHERE "Код" = 1)");
        User::Click(FEditor->DBNavigator1->Button(TNavigateButton::nbRefresh));
        // The refresh reads in the background, so the boxes may hold the old values until it has
        // finished.
        User::WaitForBackgroundWork();
        shown << FEditor->DBEdit5->text() << FEditor->DBEdit8->text();
        FEditor->close();
    });
    User::Click(FSotrudniki->Button2);
    QVERIFY(editorShown);
    // The first two entries were read before the refresh and the last two after it.
    QCOMPARE(shown.mid(2), QStringList({"99000", "Новый"}));
    // Guards against a pass that proves nothing: if the salary had been 99000 from the start, the
    // comparison above would hold without any refresh.
    QVERIFY(shown.at(0) != "99000");
    QCOMPARE(windows.magazin.errors, QStringList());
}

// The moc include has to follow, because the class with Q_OBJECT is declared in this source file
// and not in a header.
MAGAZIN_APPLICATION_TEST_MAIN(TstStaff)
#include "tst_staff.moc"
