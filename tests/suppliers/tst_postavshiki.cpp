// The supplier list on a real SQLite "Magazin", edited in place with real keys and clicks.
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/UserInput.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TMessageBox.h"
#include "suppliers/Postavshiki.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// The values double as model column indexes and as the column argument of User::ClickCell, so
// their order must match the grid's columns. controlsStandWhereDeclared compares the header titles
// in this same order.
enum Column { Id, Name, Address, Telephone, INN };

// The demo database with the supplier list shown and active.
struct SupplierWindow
{
    // Success is kept in a field instead of being checked here, because a QVERIFY inside a
    // constructor would leave only the constructor and the test would carry on. Each test
    // therefore starts with QVERIFY(window.shown).
    SupplierWindow()
    {
        magazin.OpenProgram(FPostavshiki);
        shown = User::ShowAndActivate(FPostavshiki);
    }

    TDBGrid *grid() const { return FPostavshiki->DBGrid1; }
    // Reads what the grid's model shows, which includes text not yet posted. Compare with Stored,
    // which asks the database; the two differ while a row is being edited.
    QString Cell(int row, int column) const { return grid()->model()->index(row, column).data().toString(); }
    QString Stored(int id, const QString &column) const
    {
        // A column name can't be a bound parameter in SQL, so it is put into the text with arg,
        // while the id is bound to the question mark. With no matching row, value(0) gives an
        // empty string instead of failing.
        return magazin.Rows(QStringLiteral(R"(SELECT "%1" FROM "Supplier" WHERE "Id" = ?)").arg(column), {id}).value(0);
    }

    DemoMagazin magazin;
    bool shown = false;
};

// Takes the id from the dataset's current record, not from the grid's selection, so it shows where
// the data cursor really stands. Ids start at 1 and grid rows at 0, so in the untouched list row 1
// is Id 2.
int CurrentId()
{
    return FDM->ADOTPostavshiki->FieldByName(QStringLiteral("Id"))->AsInteger();
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data supplies the rows
// for the slot of the same name without the suffix. Each test builds its own SupplierWindow, and
// the expected counts and ids assume six suppliers at the start.
class TstPostavshiki : public QObject
{
    Q_OBJECT
private slots:
    void controlsStandWhereDeclared();

    void integerColumnsRefuseOtherKeys_data();
    void integerColumnsRefuseOtherKeys();
    void numberBeyond32BitsIsRefused_data();
    void numberBeyond32BitsIsRefused();
    void rowIsPostedOnRowChangeNotOnLeavingTheGrid();
    void untouchedNewRowIsDropped();
    void idIsNotEditableAndComesFromTheDatabase();
    void addButtonStartsARowInTheNameCell();
    void searchPostsTheRowBeingEdited();
    void deleteAsksFirst();
};

void TstPostavshiki::controlsStandWhereDeclared()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    QCOMPARE(FPostavshiki->windowTitle(), QString("Поставщики"));
    QCOMPARE(FPostavshiki->DBGrid1->geometry(), QRect(0, 88, 897, 329));
    QCOMPARE(FPostavshiki->Edit1->geometry(), QRect(88, 48, 185, 21));
    QCOMPARE(FPostavshiki->Button1->geometry(), QRect(328, 40, 75, 25));
    QCOMPARE(FPostavshiki->Button1->text(), QString("Добавить"));
    QCOMPARE(FPostavshiki->Label1->geometry(), QRect(112, 24, 126, 13));
    QCOMPARE(FPostavshiki->Label1->text(), QString("Поиск по наименованию"));
    QCOMPARE(FPostavshiki->DBGrid1->DataSource(), FDM->DSPostavshiki);
    QStringList titles;
    for (int column = 0; column < window.grid()->model()->columnCount(); ++column)
        titles.append(window.grid()->model()->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(titles, QStringList({"Id", "Name", "Address", "Telephone", "INN"}));
    QCOMPARE(window.grid()->model()->rowCount(), 6);

    // Tab order: grid, search box, button (the grid keeps Tab for its cells).
    QStringList order;
    // The focus chain is a ring, so the walk ends when it comes back to the form itself.
    for (QWidget *widget = FPostavshiki->nextInFocusChain(); widget != FPostavshiki; widget = widget->nextInFocusChain()) {
        // The single & binds tighter than &&, so the policy test is a bit test of its own. Names
        // starting with "qt_" belong to Qt's internal helper widgets and would otherwise show up
        // in the order.
        if (widget->focusPolicy() & Qt::TabFocus && widget->window() == FPostavshiki && !widget->objectName().startsWith("qt_"))
            order.append(widget->objectName());
    }
    QCOMPARE(order, QStringList({"DBGrid1", "Edit1", "Button1"}));
    FPostavshiki->Edit1->setFocus();
    User::Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FPostavshiki->Button1);
}

void TstPostavshiki::integerColumnsRefuseOtherKeys_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Spaces and brackets are dropped but signs are kept even in the middle, so "+7 (843) 2-12"
    // becomes "+78432-12", which is not a number yet.
    QTest::newRow("telephone") << int(Telephone) << "+7 (843) 2-12" << "+78432-12";
    QTest::newRow("telephone letters") << int(Telephone) << "55a5Б5x" << "5555";
    QTest::newRow("INN") << int(INN) << "16[55] 12-3" << "165512-3";
}

// Only digits and the signs reach the cell; a text that is still no number is refused later.
void TstPostavshiki::integerColumnsRefuseOtherKeys()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    SupplierWindow window;
    QVERIFY(window.shown);
    User::ClickCell(window.grid(), 1, column);
    User::Type(typed);
    // A failed QVERIFY returns from the test, so the next line never dereferences a missing
    // editor.
    QVERIFY(window.grid()->CellEditor());
    QCOMPARE(window.grid()->CellEditor()->text(), stored);
}

void TstPostavshiki::numberBeyond32BitsIsRefused_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // A 32-bit signed integer ends at 2147483647, so this value is the first one too large. The
    // telephone case below, -2147483649, is likewise one under the minimum of -2147483648.
    QTest::newRow("INN 2147483648") << int(INN) << "2147483648"
                                    << "'2147483648' is not a valid integer value for field 'INN'";
    QTest::newRow("INN ten digits") << int(INN) << "7712345678"
                                    << "'7712345678' is not a valid integer value for field 'INN'";
    QTest::newRow("telephone") << int(Telephone) << "-2147483649"
                               << "'-2147483649' is not a valid integer value for field 'Telephone'";
    QTest::newRow("signs only") << int(Telephone) << "+-" << "'+-' is not a valid integer value for field 'Telephone'";
}

void TstPostavshiki::numberBeyond32BitsIsRefused()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SupplierWindow window;
    QVERIFY(window.shown);
    // The data rows use just these two columns; any other column would be treated as Telephone
    // here.
    const QString columnName = column == INN ? "INN" : "Telephone";
    const QString before = window.Stored(2, columnName);
    User::ClickCell(window.grid(), 1, column);
    User::Type(typed);
    // Moving down makes the grid try to post the row, and that is when the text is converted and
    // refused.
    User::Press(Qt::Key_Down);
    QCOMPARE(window.magazin.errors, QStringList({message}));
    // The row stays where it was, with the text still in the cell, and nothing was written.
    QCOMPARE(CurrentId(), 2);
    QCOMPARE(window.Stored(2, columnName), before);
    QVERIFY(window.grid()->CellEditor());
    QCOMPARE(window.grid()->CellEditor()->text(), typed);

    // The largest number that fits goes through.
    User::Press(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A has selected the refused text still in the editor, so typing replaces it instead of
    // adding to it.
    User::Type("2147483647");
    User::Press(Qt::Key_Down);
    // Still the one error from the first attempt, so the second post raised none.
    QCOMPARE(window.magazin.errors.size(), 1);
    QCOMPARE(window.Stored(2, columnName), QString("2147483647"));
    QCOMPARE(CurrentId(), 3);
}

void TstPostavshiki::rowIsPostedOnRowChangeNotOnLeavingTheGrid()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    User::ClickCell(window.grid(), 0, Address);
    User::Type("Казань");
    // Focus leaves the grid, yet the edit stays pending: the cell shows the new text, the dataset
    // is still in dsEdit and the database keeps the old address.
    User::Click(FPostavshiki->Edit1);
    QCOMPARE(window.Cell(0, Address), QString("Казань"));
    QCOMPARE(FDM->ADOTPostavshiki->State(), TDataSetState::dsEdit);
    QCOMPARE(window.Stored(1, "Address"), QString("г. Казань, ул. Тукая, д. 45"));

    User::ClickCell(window.grid(), 2, Name);
    QCOMPARE(window.magazin.errors, QStringList());
    QCOMPARE(window.Stored(1, "Address"), QString("Казань"));
    QCOMPARE(FDM->ADOTPostavshiki->State(), TDataSetState::dsBrowse);
    QCOMPARE(CurrentId(), 3);
}

void TstPostavshiki::untouchedNewRowIsDropped()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    TDataSet *suppliers = FDM->ADOTPostavshiki;
    // Row 5 is the last of the six, so Down has no row to go to and starts a new one.
    User::ClickCell(window.grid(), 5, Name);
    User::Press(Qt::Key_Down);
    QCOMPARE(suppliers->State(), TDataSetState::dsInsert);
    QCOMPARE(window.grid()->model()->rowCount(), 7);
    // Leaving the grid drops it.
    User::Click(FPostavshiki->Edit1);
    QCOMPARE(suppliers->State(), TDataSetState::dsBrowse);
    QCOMPARE(window.grid()->model()->rowCount(), 6);

    // So does moving to another row, even after a cell was opened and left unchanged.
    User::ClickCell(window.grid(), 2, Name);
    User::Press(Qt::Key_Insert);
    QCOMPARE(suppliers->State(), TDataSetState::dsInsert);
    // F2 opens the cell editor without changing its text, so the row still counts as untouched
    // when Up leaves it.
    User::Press(Qt::Key_F2);
    User::Press(Qt::Key_Up);
    QCOMPARE(suppliers->State(), TDataSetState::dsBrowse);
    QCOMPARE(window.grid()->model()->rowCount(), 6);
    QCOMPARE(window.magazin.Count("Supplier"), 6);
    QCOMPARE(window.magazin.errors, QStringList());
}

void TstPostavshiki::idIsNotEditableAndComesFromTheDatabase()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    User::ClickCell(window.grid(), 0, Id);
    // Both ways into a cell are tried, typing straight away and F2 first. Neither may change the
    // Id or mark the record as modified.
    User::Type("9");
    User::Press(Qt::Key_F2);
    User::Type("9");
    QCOMPARE(window.Cell(0, Id), QString("1"));
    QCOMPARE(FDM->ADOTPostavshiki->Modified(), false);

    // A new row typed at the end gets its key from the database when it is posted.
    User::ClickCell(window.grid(), 5, Name);
    User::Press(Qt::Key_Down);
    User::Type("ООО «Новый поставщик»");
    // Two Tabs go from Name past Address to Telephone, leaving Address empty.
    User::Press(Qt::Key_Tab);
    User::Press(Qt::Key_Tab);
    User::Type("5551234");
    User::Press(Qt::Key_Up);
    QCOMPARE(window.magazin.errors, QStringList());
    // Rows joins the fields of a record with "|", so the empty Address gives "||" and the empty
    // INN leaves a trailing "|". The condition "Id" > 6 skips the six original suppliers.
    QCOMPARE(window.magazin.Rows(R"(SELECT "Id", "Name", "Address", "Telephone", "INN" FROM "Supplier" WHERE "Id" > 6)"),
             QStringList({"7|ООО «Новый поставщик»||5551234|"}));
    QCOMPARE(window.Cell(6, Id), QString("7"));
    QCOMPARE(window.Cell(6, Name), QString("ООО «Новый поставщик»"));
}

void TstPostavshiki::addButtonStartsARowInTheNameCell()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    User::Click(FPostavshiki->Button1);
    QCOMPARE(FDM->ADOTPostavshiki->State(), TDataSetState::dsInsert);
    QCOMPARE(QApplication::focusWidget(), window.grid());
    QCOMPARE(window.grid()->SelectedField()->FieldName(), QString("Name"));
    // The existing suppliers fill rows 0 to 5, so the new one stands at row 6.
    QCOMPARE(window.grid()->currentIndex().row(), 6);

    User::Type("ИП Андреев");
    User::Press(Qt::Key_Return);
    User::Press(Qt::Key_Up);
    QCOMPARE(window.magazin.errors, QStringList());
    QCOMPARE(window.magazin.Rows(R"(SELECT "Id", "Name" FROM "Supplier" WHERE "Id" > 6)"), QStringList({"7|ИП Андреев"}));

    // Pressed twice without typing, the first new row is dropped, not saved empty.
    User::Click(FPostavshiki->Button1);
    User::Click(FPostavshiki->Button1);
    // Seven stored suppliers plus one pending row make 8; had the first empty row been saved,
    // there would be 9. Clicking the search box then drops the pending one too.
    QCOMPARE(window.grid()->model()->rowCount(), 8);
    User::Click(FPostavshiki->Edit1);
    QCOMPARE(window.grid()->model()->rowCount(), 7);
    QCOMPARE(window.magazin.Count("Supplier"), 7);
}

void TstPostavshiki::searchPostsTheRowBeingEdited()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    User::ClickCell(window.grid(), 3, Telephone);
    User::Type("100");
    User::Click(FPostavshiki->Edit1);
    // Clicking into the search box doesn't post the edit; typing there does, as the checks after
    // the next line show.
    QCOMPARE(window.Stored(4, "Telephone"), QString("7812045"));
    User::Type("ООО «И");
    QCOMPARE(window.magazin.errors, QStringList());
    QCOMPARE(window.Stored(4, "Telephone"), QString("100"));
    QCOMPARE(CurrentId(), 2);
    // A name nobody has leaves the row where it was.
    User::Type("z");
    QCOMPARE(CurrentId(), 2);
    QCOMPARE(window.magazin.errors, QStringList());
}

void TstPostavshiki::deleteAsksFirst()
{
    SupplierWindow window;
    QVERIFY(window.shown);
    QStringList asked;
    // The message is appended before the size is tested, so the first question sees size 1 and is
    // answered no, and the second sees 2 and is answered yes.
    SetConfirmBoxAnswer([&](const QString &message) {
        asked.append(message);
        return asked.size() > 1;
    });
    User::ClickCell(window.grid(), 1, Name);
    User::Press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(window.magazin.Count("Supplier"), 6);
    User::Press(Qt::Key_Delete, Qt::ControlModifier);
    // The handler holds a reference to the local list asked, so it is cleared before that list
    // goes out of scope.
    SetConfirmBoxAnswer({});
    QCOMPARE(asked, QStringList({"Delete record?", "Delete record?"}));
    QCOMPARE(window.magazin.Rows(R"(SELECT "Id" FROM "Supplier" ORDER BY "Id")"), QStringList({"1", "3", "4", "5", "6"}));
    // Id 2 is gone and the cursor has moved on to the record that followed it.
    QCOMPARE(CurrentId(), 3);
}

MAGAZIN_APPLICATION_TEST_MAIN(TstPostavshiki)
#include "tst_postavshiki.moc"
