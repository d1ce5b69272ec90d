// The data grid: columns and markers, moving the dataset's current row, in-place editing with
// its keys (typing, F2, Enter, Tab, Escape, Insert, Down past the end, Ctrl+Delete), what is
// posted and what is dropped when the user moves or leaves, a read-only grid, column layout
// shared between grids, and re-binding.
#include "DbControlsFixture.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridModel.h"
#include "support/ApplicationTestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Presses at one point, passes through eight evenly spaced points and releases at the other. The
// column tests use it on a header's viewport, where one jump from start to end would be less like
// a real drag. Both points are in the widget's own coordinates.
void Drag(QWidget *widget, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) {
        // Multiplying before dividing keeps the steps even and makes step 8 land exactly on the
        // end point. For a drag of 80 pixels the offsets are 10, 20 and so on up to 80.
        const QPoint at = from + (to - from) * step / 8;
        // A move has no button of its own, so the first button argument is none. The second is the
        // set of buttons held down, and without the left one there the header would take this for
        // hovering, not dragging.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Most tests call Start, act as the user through keys
// and clicks, and then compare three places: what the grid shows, what the dataset's fields hold
// and what the table has stored. The difference between the last two is how written and posted are
// told apart.
class TestDBGrid : public QObject
{
    Q_OBJECT

private:
    // Built anew for every test and every data row. The tests count on that: they expect three
    // goods, the first being "Телевизор" at 100, whatever the test before them changed.
    std::unique_ptr<DbControlsFixture> f;
    // Not owned here, since the fixture's window is the parent and deletes it. The helpers below
    // read through this pointer, so a test must set it, by Start or by hand, before using them.
    TDBGrid *grid = nullptr;

    // Makes a grid in the fixture's window without touching the member, so that a test can put a
    // second grid beside the first. The explicit show matters when the window is already visible,
    // because a child added then does not appear at once by itself.
    TDBGrid *Grid(TDataSource &source)
    {
        auto *g = new TDBGrid(&f->window);
        g->SetDataSource(&source);
        f->window.layout()->addWidget(g);
        g->show();
        return g;
    }

    // Asks the model, not the painted view. Columns count only the visible fields, so column 0 is
    // "Наименование" although the hidden key comes before it in the dataset.
    QString Cell(int row, int column) const { return grid->model()->index(row, column).data().toString(); }
    QString Marker(int row) const { return grid->model()->headerData(row, Qt::Vertical).toString(); }
    // Reads the field of the dataset's current record, including a change that is not posted yet.
    // Compare it with the fixture's Column, which shows the stored values.
    QString Name() const { return f->goods.FieldByName(QStringLiteral("Наименование"))->AsString(); }
    // Null while no cell is open, which is what many checks below rely on. Ask again after each
    // step instead of keeping the pointer, because closing a cell ends its editor.
    QLineEdit *Editor() const { return grid->CellEditor(); }

    // The rectangle of a cell is given in viewport coordinates, so the click has to go to the
    // viewport and not to the grid, whose own origin also takes in the titles and markers. The
    // cell must be scrolled into view.
    void Click(int row, int column)
    {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // The grid with the focus on its first cell.
    void Start()
    {
        grid = Grid(f->goodsSource);
        QVERIFY(f->ShowWindow());
        grid->setFocus(Qt::OtherFocusReason);
        // The key presses in the tests name no widget and reach whatever has the focus, so without
        // this check a later failure would be hard to read.
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 0));
    }

private slots:
    void init()
    {
        // Qt Test calls this before each data row too, not just once for each test function.
        f = std::make_unique<DbControlsFixture>();
    }

    void cleanup()
    {
        // Cleared first, because the grid is destroyed together with the fixture's window on the
        // next line.
        grid = nullptr;
        f.reset();
    }

    void columnsRowsAndMarkers()
    {
        Start();
        QAbstractItemModel *model = grid->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->columnCount(), 3); // the hidden key is not shown
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Наименование", "Модель", "Цена"}));
        QCOMPARE(Cell(1, 0), QStringLiteral("Холодильник"));
        QCOMPARE(Cell(2, 2), QStringLiteral("30"));
        // The role may combine horizontal and vertical flags, so the mask looks at the right-hand
        // flag alone. The price is a number and stands to the right; the name, checked next, must
        // not have the flag.
        QCOMPARE(model->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
        QCOMPARE(model->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, 0);

        // Widths: 50 characters for the long name, 10 for the price; the short model's title
        // is wider than its 5 characters.
        const QHeaderView *header = grid->horizontalHeader();
        // At least, not exactly: a section also needs room for margins, and the font differs
        // between machines.
        QVERIFY(header->sectionSize(0) >= 50 * grid->fontMetrics().averageCharWidth());
        QVERIFY(header->sectionSize(0) > header->sectionSize(2));
        QVERIFY(header->sectionSize(1) >= header->fontMetrics().horizontalAdvance(QStringLiteral("Модель")));
        // Shows that the title decided this width. Five characters with 10 pixels to spare would
        // be enough for the data, and the section must be wider than that.
        QVERIFY(header->sectionSize(1) > 5 * grid->fontMetrics().averageCharWidth() + 10);

        QCOMPARE(Marker(0), TDBGridModel::CurrentMarker);
        QCOMPARE(Marker(1), QString());
        // From here the dataset is driven directly, with no keys, to show that the grid follows
        // moves and state changes it did not start.
        f->goods.Next();
        QCOMPARE(Marker(0), QString());
        QCOMPARE(Marker(1), TDBGridModel::CurrentMarker);
        QCOMPARE(grid->currentIndex().row(), 1);
        f->goods.Edit();
        QCOMPARE(Marker(1), TDBGridModel::EditMarker);
        // The new row takes index 1 and pushes the old one down to 2, so the marker changes where
        // it stands while the count goes from 3 to 4. Cancel undoes both and leaves row 1 current.
        f->goods.Insert();
        QCOMPARE(Marker(1), TDBGridModel::InsertMarker);
        QCOMPARE(model->rowCount(), 4);
        f->goods.Cancel();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(Marker(1), TDBGridModel::CurrentMarker);
    }

    // A grid in a window that was never shown keeps no header section a row (a million rows
    // would take megabytes each); once shown it has every row and follows the current one.
    void rowsReachTheViewOnceShown()
    {
        // Made by hand because the Grid helper would put it in the layout and show it, and this
        // test needs the time before that.
        auto *hidden = new TDBGrid(&f->window);
        hidden->SetDataSource(&f->goodsSource);
        f->goods.Next();
        QCOMPARE(hidden->verticalHeader()->count(), 0);
        // Adding and removing a row changes the row count twice, and each change could make the
        // view build its sections. The count must still be 0 afterwards.
        f->goods.Insert();
        f->goods.Cancel();
        QCOMPARE(hidden->verticalHeader()->count(), 0);

        f->window.layout()->addWidget(hidden);
        QVERIFY(f->ShowWindow());
        grid = hidden;
        // Showing the window is enough to bring in the rows: nothing in the dataset changes
        // between the last check of 0 and this 3.
        QCOMPARE(grid->verticalHeader()->count(), 3);
        QCOMPARE(Cell(1, 0), QStringLiteral("Холодильник"));
        QCOMPARE(Marker(1), TDBGridModel::CurrentMarker);
        // The move to the second row was made while the grid was hidden, and must not be lost.
        QCOMPARE(grid->currentIndex().row(), 1);
    }

    // Rows read anew show in the view as it was, without a reset of the model (the view would
    // make its marker header again, a section a row): rows added or gone at the end come as
    // such, every row shows its new values, and the current row keeps its marker.
    void rowsReadAnewKeepTheView_data()
    {
        // Each row gives an SQL statement and the names expected in the grid afterwards, in order.
        // They cover the same number of rows, one more, one fewer and none.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a name changed") << QStringLiteral(R"(UPDATE "Tovary" SET "Наименование" = 'Телевизор 2' WHERE "Код" = 1)")
                                         << QStringList{"Телевизор 2", "Холодильник", "Утюг"};
        QTest::newRow("a row added") << QStringLiteral(R"(INSERT INTO "Tovary"("Наименование","Модель","Цена") VALUES ('Чайник','Ч-4',40))")
                                     << QStringList{"Телевизор", "Холодильник", "Утюг", "Чайник"};
        QTest::newRow("a row gone") << QStringLiteral(R"(DELETE FROM "Tovary" WHERE "Код" = 3)")
                                    << QStringList{"Телевизор", "Холодильник"};
        QTest::newRow("every row gone") << QStringLiteral(R"(DELETE FROM "Tovary")") << QStringList{};
    }

    void rowsReadAnewKeepTheView()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, names);
        Start();
        // Stands on the middle row, so that the test can tell a kept position from a fall back to
        // the first row.
        f->goods.Next();
        // Created after Start, so a reset made while the grid was being bound is not counted.
        QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
        QSqlQuery query(f->connection.Database());
        // The statement goes straight to the database and past the dataset, which learns of the
        // change only through the Refresh below.
        QVERIFY2(query.exec(change), qPrintable(query.lastError().text()));
        f->goods.Refresh();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(grid->model()->rowCount(), int(names.size()));
        // The marker header must agree with the model, since it gets its rows through the same
        // insert and remove signals.
        QCOMPARE(grid->verticalHeader()->count(), int(names.size()));
        QStringList shown;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            shown << Cell(row, 0);
        QCOMPARE(shown, names);
        // The current row stays at index 1 while it exists, or else moves to the last one. With 3,
        // 4 or 2 rows left the result is 1, and with none it is -1, the row of an invalid index.
        const int current = f->goods.RecordCount() == 0 ? -1 : std::min(1, f->goods.RecordCount() - 1);
        QCOMPARE(grid->currentIndex().row(), current);
        // Checks every row, so a marker left behind on an old row fails as surely as a missing
        // one.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            QCOMPARE(Marker(row), row == current ? TDBGridModel::CurrentMarker : QString());
    }

    // A number as long as its column's display width (10 for integers) is shown whole, not cut
    // short with an ellipsis: the cell's text area, inside its margins and grid line, holds it.
    void numberAsLongAsTheDisplayWidthIsShownWhole()
    {
        Start();
        f->goods.Edit();
        // Ten digits, and still within a 32-bit integer, whose largest value is 2147483647. It is
        // set through the field, so the cell shows it without an open editor.
        f->goods.FieldByName(QStringLiteral("Цена"))->SetAsString(QStringLiteral("2147483640"));
        const QString shown = Cell(0, 2);
        QCOMPARE(shown, QStringLiteral("2147483640"));
        // The usual item text margin in Qt styles: the focus frame margin plus one pixel, on both
        // sides.
        const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        // The further pixel taken off is the grid line, which is drawn inside the column's width.
        const int textWidth = grid->columnWidth(2) - 1 - margins;
        // Text that fits comes back unchanged, so equality means that nothing was cut.
        QCOMPARE(grid->fontMetrics().elidedText(shown, Qt::ElideRight, textWidth), shown);
        f->goods.Cancel();
    }

    void keysAndClicksMoveTheCurrentRow()
    {
        Start();
        User::Press(Qt::Key_Down);
        // RecNo counts from 1 and model rows from 0, so record 2 is row 1 in the checks that
        // follow.
        QCOMPARE(f->goods.RecNo(), 2);
        User::Press(Qt::Key_Right);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
        // Goes to the last row but keeps the column: the cell changes from (1, 1) to (2, 1).
        User::Press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f->goods.RecNo(), 3);
        QCOMPARE(grid->currentIndex(), grid->model()->index(2, 1));
        User::Press(Qt::Key_Up);
        QCOMPARE(f->goods.RecNo(), 2);
        // A click sets the record and the column together, here from (1, 1) to (0, 2).
        Click(0, 2);
        QCOMPARE(f->goods.RecNo(), 1);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 2));
        User::Press(Qt::Key_Up); // at the beginning: nothing above
        QCOMPARE(f->goods.RecNo(), 1);
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
    }

    void opensTheCell_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("editorText");
        // Whether the dataset is already being edited once the cell is open. Opening alone leaves
        // it browsing; only typed text starts the edit.
        QTest::addColumn<bool>("editing");
        QTest::newRow("F2") << "F2" << "Телевизор" << false;
        QTest::newRow("Enter") << "Enter" << "Телевизор" << false;
        QTest::newRow("typing replaces the text") << "Я" << "Я" << true;
        QTest::newRow("double click") << "double" << "Телевизор" << false;
    }

    void opensTheCell()
    {
        QFETCH(QString, how);
        QFETCH(QString, editorText);
        QFETCH(bool, editing);
        Start();
        if (how == QLatin1String("F2")) {
            User::Press(Qt::Key_F2);
        } else if (how == QLatin1String("Enter")) {
            User::Press(Qt::Key_Return);
        } else if (how == QLatin1String("double")) {
            const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
            // A real double click arrives as a plain click first, so both are sent to the same
            // point.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            // Any other value of "how" is itself the text to type, here "Я".
            User::Type(how);
        }
        QVERIFY(Editor());
        QCOMPARE(QApplication::focusWidget(), Editor());
        QCOMPARE(Editor()->text(), editorText);
        QCOMPARE(f->goods.IsEditing(), editing);
        // Typing into the opened cell starts editing; Enter writes the text, the row stays.
        User::Type(QStringLiteral("ж"));
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        User::Press(Qt::Key_Return);
        QVERIFY(!Editor());
        // Shows what was selected in the opened cell. After F2, Enter or a double click the old
        // text is selected and "ж" replaces it, while after typing "Я" the cursor stands behind it
        // and the result is "Яж".
        QCOMPARE(Name(), editing ? QStringLiteral("Яж") : QStringLiteral("ж"));
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        QCOMPARE(f->RowCount("Tovary"), 3);
        // Enter wrote the text into the field only. The table keeps the old name until the row is
        // posted.
        QCOMPARE(f->Column("Tovary", "Наименование").value(0), QStringLiteral("Телевизор"));
    }

    void tabMovesBetweenCellsAndWraps()
    {
        Start();
        User::Type(QStringLiteral("Радио"));
        User::Press(Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
        QCOMPARE(Name(), QStringLiteral("Радио")); // written on moving to another cell
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        User::Press(Qt::Key_Tab);
        User::Press(Qt::Key_Tab); // past the last column: the next row, which posts this one
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 0));
        QCOMPARE(f->goods.RecNo(), 2);
        QCOMPARE(f->Column("Tovary", "Наименование").value(0), QStringLiteral("Радио"));
        // Goes back over the row boundary, from the first cell of row 1 to the last cell of row 0.
        User::Press(Qt::Key_Backtab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 2));
        QCOMPARE(f->goods.RecNo(), 1);
        // Shift+Tab can arrive either as Backtab or as Tab with Shift held, and both must step
        // back.
        User::Press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
        QVERIFY(grid->hasFocus());
        // From the first cell backwards there is nowhere to go: the focus stays in the grid.
        User::Press(Qt::Key_Backtab);
        // The cursor was in column 1: the first Backtab reaches cell (0, 0), and this one has
        // nowhere left to go.
        User::Press(Qt::Key_Backtab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 0));
        // The focus may be in the grid itself or in a cell editor inside it, and either counts as
        // staying.
        QVERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
    }

    void movingToAnotherRowPosts_data()
    {
        QTest::addColumn<QString>("move");
        // The record expected after the move. Each case starts on record 2, so going down gives 3
        // and going up gives 1; the click is on the first row.
        QTest::addColumn<int>("recNo");
        QTest::newRow("Down") << "down" << 3;
        QTest::newRow("Up") << "up" << 1;
        QTest::newRow("click") << "click" << 1;
        QTest::newRow("Tab past the last cell") << "tab" << 3;
    }

    void movingToAnotherRowPosts()
    {
        QFETCH(QString, move);
        QFETCH(int, recNo);
        Start();
        User::Press(Qt::Key_Down);
        // End goes to the last column, so that the Tab below leaves the row instead of stepping to
        // the next cell. The text therefore lands in "Цена", and "42" is valid there as well as in
        // a name.
        if (move == QLatin1String("tab"))
            User::Press(Qt::Key_End);
        User::Type(QStringLiteral("42"));
        QVERIFY(Editor());
        if (move == QLatin1String("down"))
            User::Press(Qt::Key_Down);
        else if (move == QLatin1String("up"))
            User::Press(Qt::Key_Up);
        else if (move == QLatin1String("click"))
            Click(0, 1);
        else
            User::Press(Qt::Key_Tab);
        QVERIFY(f->errors.isEmpty());
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(f->goods.RecNo(), recNo);
        QVERIFY(!Editor());
        const QString column = move == QLatin1String("tab") ? QStringLiteral("Цена") : QStringLiteral("Наименование");
        // Index 1 is the row that was left. The value is checked in the table and then in the
        // grid, for a post could succeed while the cell still showed old text.
        QCOMPARE(f->Column("Tovary", column).value(1), QStringLiteral("42"));
        QCOMPARE(Cell(1, move == QLatin1String("tab") ? 2 : 0), QStringLiteral("42"));
    }

    void leavingTheGridWritesButDoesNotPost()
    {
        Start();
        User::Type(QStringLiteral("Радио"));
        // Losing the focus closes the cell and writes its text to the field, but the row stays in
        // edit. Only a move to another row, as in the test above, posts it.
        f->elsewhere->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), f->elsewhere);
        QVERIFY(!Editor());
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        QCOMPARE(Name(), QStringLiteral("Радио"));
        QCOMPARE(f->Column("Tovary", "Наименование").value(0), QStringLiteral("Телевизор"));
    }

    void ctrlTabLeavesTheGrid()
    {
        Start();
        User::Type(QStringLiteral("Радио"));
        User::Press(Qt::Key_Tab, Qt::ControlModifier);
        // Both halves are needed, as the focus could otherwise still be in the cell's editor,
        // which is inside the grid.
        QVERIFY(!grid->hasFocus() && !grid->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit); // written, not posted
        QCOMPARE(Name(), QStringLiteral("Радио"));
        grid->setFocus(Qt::TabFocusReason);
        User::Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!grid->hasFocus());
    }

    void untouchedNewRowIsDropped_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("leave");
        // The record after the new row is gone. An inserted row stands at 2 with "Холодильник"
        // pushed to 3, so Down goes to 3, which becomes 2 again once the new row is dropped. The
        // click goes to record 4, which becomes 3. An appended row stands at 4, and dropping it
        // leaves the last record, 3.
        QTest::addColumn<int>("recNo");
        QTest::newRow("inserted, Down") << "insert" << "down" << 2;
        QTest::newRow("inserted, Up") << "insert" << "up" << 1;
        QTest::newRow("inserted, focus leaves") << "insert" << "focus" << 2;
        QTest::newRow("inserted, click") << "insert" << "click" << 3;
        QTest::newRow("appended, Up") << "append" << "up" << 3;
        QTest::newRow("appended, focus leaves") << "append" << "focus" << 3;
        QTest::newRow("appended, opened but unchanged, Up") << "append-open" << "up" << 3;
    }

    void untouchedNewRowIsDropped()
    {
        QFETCH(QString, make);
        QFETCH(QString, leave);
        QFETCH(int, recNo);
        Start();
        if (make == QLatin1String("insert")) {
            User::Press(Qt::Key_Down);
            User::Press(Qt::Key_Insert);
            QCOMPARE(f->goods.RecNo(), 2);
        } else {
            User::Press(Qt::Key_End, Qt::ControlModifier);
            User::Press(Qt::Key_Down);
            QCOMPARE(f->goods.RecNo(), 4);
            if (make == QLatin1String("append-open"))
                User::Press(Qt::Key_F2);
        }
        QCOMPARE(f->goods.State(), TDataSetState::dsInsert);
        QCOMPARE(grid->model()->rowCount(), 4);

        if (leave == QLatin1String("down"))
            User::Press(Qt::Key_Down);
        else if (leave == QLatin1String("up"))
            User::Press(Qt::Key_Up);
        else if (leave == QLatin1String("click"))
            Click(3, 0); // "Утюг", one row further down while the new row stands
        else
            f->elsewhere->setFocus(Qt::MouseFocusReason);

        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(f->goods.RecNo(), recNo);
        // The table is counted too, to show that the row was dropped and not posted empty.
        QCOMPARE(f->RowCount("Tovary"), 3);
        QVERIFY(f->errors.isEmpty());
    }

    void downPastTheLastRowAppends()
    {
        Start();
        User::Press(Qt::Key_End, Qt::ControlModifier);
        User::Press(Qt::Key_Down);
        QCOMPARE(f->goods.State(), TDataSetState::dsInsert);
        QCOMPARE(f->goods.RecNo(), 4);
        QCOMPARE(Marker(3), TDBGridModel::InsertMarker);
        User::Press(Qt::Key_Down); // an untouched new row has nothing below it
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(f->goods.RecNo(), 4);
        User::Type(QStringLiteral("Пылесос"));
        User::Press(Qt::Key_Down); // posts the new row and starts another one
        QCOMPARE(f->Column("Tovary", "Наименование").value(3), QStringLiteral("Пылесос"));
        QCOMPARE(f->goods.State(), TDataSetState::dsInsert);
        // Four stored rows and the new one that has just been started.
        QCOMPARE(grid->model()->rowCount(), 5);
        // Moving up drops the second new row, which nobody typed into, and leaves the posted one
        // alone.
        User::Press(Qt::Key_Up);
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(Cell(3, 0), QStringLiteral("Пылесос"));
    }

    void insertKeyAddsARowBeforeTheCurrentOne()
    {
        Start();
        User::Press(Qt::Key_Down);
        User::Press(Qt::Key_Insert);
        QCOMPARE(f->goods.State(), TDataSetState::dsInsert);
        QCOMPARE(f->goods.RecNo(), 2);
        // The new row is empty and takes the current place, with the old current row now below it.
        QCOMPARE(Cell(1, 0), QString());
        QCOMPARE(Cell(2, 0), QStringLiteral("Холодильник"));
        User::Type(QStringLiteral("Чайник"));
        User::Press(Qt::Key_Tab);
        User::Type(QStringLiteral("Ч-1"));
        User::Press(Qt::Key_Insert); // settles: the new row is posted, another one starts
        QCOMPARE(f->RowCount("Tovary"), 4);
        // In the table the new row is read back last, at index 3, although it was inserted in
        // second place.
        QCOMPARE(f->Column("Tovary", "Модель").value(3), QStringLiteral("Ч-1"));
        QCOMPARE(f->goods.State(), TDataSetState::dsInsert);
        // The row just started is untouched, so a single Escape removes it. The posted one stays,
        // which keeps the count at 4.
        User::Press(Qt::Key_Escape);
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(grid->model()->rowCount(), 4);
    }

    void escapeRestoresTheCellThenCancelsTheRow()
    {
        Start();
        User::Press(Qt::Key_Tab);
        User::Type(QStringLiteral("М-9"));
        User::Press(Qt::Key_Tab); // written into the field
        User::Type(QStringLiteral("999"));
        User::Press(Qt::Key_Escape); // the changed cell shows its field again
        QVERIFY(!Editor());
        QCOMPARE(Cell(0, 2), QStringLiteral("100"));
        // The first Escape undoes only the open cell. The row is still in edit and holds "М-9",
        // written by the Tab before.
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        QCOMPARE(Cell(0, 1), QStringLiteral("М-9"));
        User::Press(Qt::Key_Escape); // unchanged cell: the row's changes go
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(Cell(0, 1), QStringLiteral("ТВ-1"));

        // On a new row the second Escape removes the row.
        User::Press(Qt::Key_Insert);
        // The Tabs above left the cursor in the price column, and the text below is meant for the
        // name.
        User::Press(Qt::Key_Home);
        User::Type(QStringLiteral("Новый"));
        User::Press(Qt::Key_Return);
        // Enter has closed the cell and written the name, so this is a changed new row, unlike the
        // untouched ones that go by themselves. With no cell open, the next Escape acts on the
        // row.
        QVERIFY(f->goods.Modified());
        User::Press(Qt::Key_Escape);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(Cell(0, 0), QStringLiteral("Телевизор"));
        QCOMPARE(f->RowCount("Tovary"), 3);
    }

    void ctrlDeleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("OK deletes") << true << QStringList{"Телевизор", "Утюг"};
        QTest::newRow("Cancel keeps the row") << false << QStringList{"Телевизор", "Холодильник", "Утюг"};
    }

    void ctrlDeleteAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, names);
        // Set before the key is pressed, because the question is asked and answered while that key
        // is being handled.
        f->confirm.answer = answer;
        Start();
        User::Press(Qt::Key_Down);
        User::Press(Qt::Key_Delete, Qt::ControlModifier);
        // Compares the whole list, so the question must be asked exactly once.
        QCOMPARE(f->confirm.questions, QStringList{"Delete record?"});
        QCOMPARE(f->Column("Tovary", "Наименование"), names);
        QCOMPARE(grid->model()->rowCount(), names.size());
        // Row 1 is current either way. After a deletion "Утюг" has moved up into it, and after a
        // refusal it is still "Холодильник".
        QCOMPARE(Cell(1, 0), names.value(1));
        QCOMPARE(Marker(1), TDBGridModel::CurrentMarker);
    }

    void refusedIntegerKeepsTheCellOpen()
    {
        Start();
        User::Press(Qt::Key_End);
        User::Type(QStringLiteral("x")); // letters beep and do not open the cell
        QVERIFY(!Editor());
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        User::Type(QStringLiteral("5a-"));
        // The letter is dropped while digits and the minus pass, wherever they stand. Typing is
        // thus filtered by character only, and whether the whole text is a number is decided when
        // it is written.
        QCOMPARE(Editor()->text(), QStringLiteral("5-"));
        // The text cannot be written, so the move is given up: one error, the same record, and the
        // cell still open with what was typed.
        User::Press(Qt::Key_Down);
        QCOMPARE(f->errors, QStringList{"'5-' is not a valid integer value for field 'Цена'"});
        QVERIFY(Editor());
        QCOMPARE(Editor()->text(), QStringLiteral("5-"));
        QCOMPARE(f->goods.RecNo(), 1);
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);

        f->errors.clear();
        // A click is refused in the same way. The view's own current cell must stay with the
        // dataset's record, or the two would point at different rows.
        Click(2, 0);
        QCOMPARE(f->errors.size(), 1);
        QCOMPARE(Editor()->text(), QStringLiteral("5-"));
        QCOMPARE(f->goods.RecNo(), 1);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 2));

        f->errors.clear();
        f->elsewhere->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f->errors.size(), 1);
        // The focus is brought back to the refused cell, so bad text cannot be left behind by
        // going to another control.
        QCOMPARE(QApplication::focusWidget(), Editor());

        f->errors.clear();
        // Leaves "5", which is valid, so the same Down now writes the cell, posts the row and
        // moves on.
        User::Press(Qt::Key_Backspace);
        User::Press(Qt::Key_Down);
        QVERIFY(f->errors.isEmpty());
        QCOMPARE(f->Column("Tovary", "Цена").value(0), QStringLiteral("5"));
    }

    // Escape restores a refused cell, and the next Escape drops the row's changes (a new row
    // goes), however the refusal came: Enter, a move, leaving the grid.
    void escapeAfterARefusedCellCancelsTheRow_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<int>("how");
        // Crosses the two kinds of row with the three ways of being refused, which makes six
        // cases.
        for (const bool newRow : {false, true}) {
            const char *row = newRow ? "new row, " : "row, ";
            QTest::addRow("%sEnter", row) << newRow << 0;
            QTest::addRow("%sDown", row) << newRow << 1;
            QTest::addRow("%sfocus elsewhere", row) << newRow << 2;
        }
    }

    void escapeAfterARefusedCellCancelsTheRow()
    {
        QFETCH(bool, newRow);
        QFETCH(int, how);
        Start();
        // The cursor is on the first row, so the new row takes index 0. The checks on row 0 below
        // thus serve both kinds.
        if (newRow)
            User::Press(Qt::Key_Insert);
        User::Type(QStringLiteral("Радио"));
        User::Press(Qt::Key_Tab);
        User::Press(Qt::Key_Tab);
        // Each character is accepted, but the whole is no number, so writing it must fail.
        User::Type(QStringLiteral("5-"));
        if (how == 0)
            User::Press(Qt::Key_Return);
        else if (how == 1)
            User::Press(Qt::Key_Down);
        else
            f->elsewhere->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f->errors.size(), 1);
        // Works after the focus was sent elsewhere too, because the refusal has returned it to the
        // cell.
        User::Press(Qt::Key_Escape);
        // The first Escape gives up the refused text only. The row is still being changed and
        // keeps the name "Радио".
        QCOMPARE(f->goods.State(), newRow ? TDataSetState::dsInsert : TDataSetState::dsEdit);
        QCOMPARE(Cell(0, 0), QStringLiteral("Радио"));
        // Restoring shows what the field holds: nothing on a new row, 100 on the existing one.
        QCOMPARE(Cell(0, 2), newRow ? QString() : QStringLiteral("100"));
        User::Press(Qt::Key_Escape);
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(Cell(0, 0), QStringLiteral("Телевизор"));
        User::Press(Qt::Key_Down);
        // The list is never cleared in this test, so a count that is still 1 means the refused
        // text was not tried again after it had been dropped.
        QCOMPARE(f->errors.size(), 1);
        QCOMPARE(f->goods.RecNo(), 2);
        QCOMPARE(f->Column("Tovary", "Наименование"), QStringList({"Телевизор", "Холодильник", "Утюг"}));
    }

    void readOnlyGridDropsChangingKeys()
    {
        Start();
        grid->SetReadOnly(true);
        User::Type(QStringLiteral("Я"));
        QVERIFY(!Editor());
        // Read-only bars changes, not looking: the cell opens, but typing, Backspace and paste
        // leave its text as it was.
        User::Press(Qt::Key_F2); // a cell may open
        QVERIFY(Editor());
        User::Type(QStringLiteral("Я"));
        User::Press(Qt::Key_Backspace);
        User::Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Editor()->text(), QStringLiteral("Телевизор"));
        User::Press(Qt::Key_Escape);
        QVERIFY(!Editor());
        User::Press(Qt::Key_Insert);
        User::Press(Qt::Key_Delete, Qt::ControlModifier);
        User::Press(Qt::Key_End, Qt::ControlModifier);
        // Would start a new row in a grid that can be changed. Here the cursor stays on the last
        // record.
        User::Press(Qt::Key_Down);
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(f->goods.RecNo(), 3); // moving still works
        QCOMPARE(grid->model()->rowCount(), 3);
        // Ctrl+Delete is stopped before the question is asked, not after it.
        QVERIFY(f->confirm.questions.isEmpty());
    }

    // Tab and Shift+Tab leave a read-only grid to the next and the previous control, from a
    // cell opened with F2 too; a grid that is typed into keeps Tab for its cells.
    void tabLeavesAReadOnlyGrid()
    {
        Start();
        // Qt orders Tab by creation unless told otherwise, so a control made after the grid
        // follows it, while the fixture's own control comes before.
        auto *after = new QLineEdit(&f->window);
        f->window.layout()->addWidget(after);
        after->show();
        grid->SetReadOnly(true);
        grid->setFocus(Qt::OtherFocusReason);
        User::Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        grid->setFocus(Qt::OtherFocusReason);
        User::Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f->elsewhere);
        grid->setFocus(Qt::OtherFocusReason);
        User::Press(Qt::Key_F2);
        QVERIFY(Editor());
        User::Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);

        // The same grid takes Tab back for its cells as soon as it can be changed, with the focus
        // staying and the column going from 0 to 1.
        grid->SetReadOnly(false);
        grid->setFocus(Qt::OtherFocusReason);
        User::Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(grid->currentIndex().column(), 1);
        QVERIFY(f->errors.isEmpty());
    }

    // A line break or a tab pasted into a cell becomes the space the cell shows, and that is
    // what is stored.
    void pastedLineBreakInACellBecomesASpace()
    {
        Start();
        QGuiApplication::clipboard()->setText(QStringLiteral("Телевизор\nSamsung\tUE43"));
        User::Press(Qt::Key_F2);
        QVERIFY(Editor());
        Editor()->selectAll();
        User::Press(Qt::Key_V, Qt::ControlModifier);
        // Both the line break and the tab have already turned into spaces in the editor, so the
        // user sees what will be stored.
        QCOMPARE(Editor()->text(), QStringLiteral("Телевизор Samsung UE43"));
        User::Press(Qt::Key_Return);
        // Enter only writes the field. The move to the next row posts it, and the table is read
        // after that.
        User::Press(Qt::Key_Down);
        QCOMPARE(f->Column("Tovary", "Наименование").first(), QStringLiteral("Телевизор Samsung UE43"));
        QVERIFY(f->errors.isEmpty());
    }

    void readOnlyFieldCellCannotChange()
    {
        // Start is not used because it binds the goods, and this test needs a dataset whose first
        // column cannot be changed.
        grid = Grid(f->suppliersSource);
        QVERIFY(f->ShowWindow());
        grid->setFocus(Qt::OtherFocusReason);
        User::Type(QStringLiteral("7")); // "Id" is the autoincrement key
        QVERIFY(!Editor());
        // As in a read-only grid, the cell can be opened but typing into it has no effect, and the
        // dataset does not enter edit.
        User::Press(Qt::Key_F2);
        QVERIFY(Editor());
        User::Type(QStringLiteral("7"));
        QCOMPARE(Editor()->text(), QStringLiteral("1"));
        QCOMPARE(f->suppliers.State(), TDataSetState::dsBrowse);
    }

    void columnLayoutIsSharedByGridsOnTheDataset()
    {
        Start();
        // The second grid gets a data source of its own. What the two share is the dataset, so a
        // layout that reaches both must be kept with its fields.
        TDataSource second;
        second.SetDataSet(&f->goods);
        TDBGrid *other = Grid(second);
        // The drags below are computed from the header's positions, which have to be final by
        // then.
        QVERIFY(QTest::qWaitForWindowExposed(&f->window));

        // Drag "Цена" in front of "Наименование".
        QHeaderView *header = grid->horizontalHeader();
        // The middle of the section, well away from its edges, where a press would start resizing
        // instead of moving.
        const int priceX = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
        const int y = header->height() / 2;
        Drag(header->viewport(), QPoint(priceX, y), QPoint(3, y));
        // It takes the place of the field it was dropped on; the hidden key stays first.
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Код"))->Index(), 0);
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Цена"))->Index(), 1);
        for (TDBGrid *g : {grid, other}) {
            QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Цена"));
            QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
            // The header must not keep a moved section of its own. The new order comes from the
            // fields through the model, and a header that had also moved its section would show
            // the columns shuffled twice.
            QCOMPARE(g->horizontalHeader()->logicalIndex(0), 0);
            QCOMPARE(g->model()->index(2, 0).data().toString(), QStringLiteral("30"));
        }

        // Widen "Наименование" (now column 1) by dragging its right edge.
        const int before = header->sectionSize(1);
        // The last pixel of the section, which lies in the strip where the header starts resizing.
        const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
        Drag(header->viewport(), QPoint(edge, y), QPoint(edge + 80, y));
        TField *name = f->goods.FieldByName(QStringLiteral("Наименование"));
        // The width is stored with the field in characters, and was 50 before the drag.
        QVERIFY(name->DisplayWidth() > 50);
        QVERIFY(header->sectionSize(1) > before);
        QCOMPARE(other->horizontalHeader()->sectionSize(1), header->sectionSize(1));
        // The section ends at the width computed from the field and not at the exact pixel where
        // the drag stopped, which is why both grids agree.
        QCOMPARE(header->sectionSize(1), grid->ColumnWidthFor(name));
    }

    void rebindingRebuildsTheColumnsAndDropsTypedText()
    {
        Start();
        User::Type(QStringLiteral("Радио"));
        QVERIFY(Editor());
        // Binding to another source while a cell is open drops its text, unlike leaving the grid,
        // which would write it.
        grid->SetDataSource(&f->suppliersSource);
        QVERIFY(!Editor());
        QCOMPARE(grid->model()->columnCount(), 3);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Id"));
        QCOMPARE(Cell(1, 1), QStringLiteral("Бета"));
        QCOMPARE(Marker(0), TDBGridModel::CurrentMarker);
        // Name reads the goods, which the grid has just left. They must not have received the
        // typed text.
        QCOMPARE(Name(), QStringLiteral("Телевизор"));
        QVERIFY(!f->goods.Modified());

        // The rebound grid edits its new dataset.
        grid->setFocus(Qt::OtherFocusReason);
        // The first column, "Id", cannot be typed into, so the test steps to the supplier's name.
        User::Press(Qt::Key_Right);
        User::Type(QStringLiteral("Гамма"));
        User::Press(Qt::Key_Down);
        QCOMPARE(f->Column("Supplier", "Name").value(0), QStringLiteral("Гамма"));

        // Without a source the grid has neither rows nor columns, so nothing of the last dataset
        // stays on show.
        grid->SetDataSource(nullptr);
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(grid->model()->columnCount(), 0);
    }

    void closedDatasetShowsNothing()
    {
        Start();
        f->goods.Close();
        QCOMPARE(grid->model()->rowCount(), 0);
        // Typing, moving and inserting must all be ignored while the dataset is closed, without an
        // error. Opening it again fills the same grid with no new binding.
        User::Type(QStringLiteral("Я"));
        User::Press(Qt::Key_Down);
        User::Press(Qt::Key_Insert);
        QVERIFY(f->errors.isEmpty());
        f->goods.Open();
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    void centreRecordScrollsTheRowToTheMiddle()
    {
        for (int i = 0; i < 200; ++i)
            f->connection.Execute(QStringLiteral(R"(INSERT INTO "Notes"("Текст") VALUES (?))"), {QString::number(i)});
        // The rows were inserted past the dataset, so it has to read them again.
        f->notes.Close();
        f->notes.Open();
        grid = Grid(f->notesSource);
        QVERIFY(f->ShowWindow());
        // The second argument asks for the record to be centred. Row 120 lies far from both ends,
        // so there is room to put it in the middle.
        f->notes.GotoRecord(f->notes.RecordAt(120), true);
        const QRect cell = grid->visualRect(grid->model()->index(120, 0));
        QVERIFY(grid->viewport()->rect().contains(cell));
        // One row's height of leeway, because scrolling by whole rows can seldom hit the exact
        // middle.
        QVERIFY(qAbs(cell.center().y() - grid->viewport()->height() / 2) <= cell.height());
    }

    // Scrolled to the end (Ctrl+End, Down from the last page), to a row found in the middle or
    // a page down, the grid shows whole rows: the top one starts right under the titles and the
    // current one is wholly in view.
    void scrolledGridShowsWholeRows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+End") << "end";
        QTest::newRow("a found row in the middle") << "centre 117";
        // So near the end that the row cannot stand in the middle, as too few rows follow it.
        QTest::newRow("a found row near the end") << "centre 197";
        QTest::newRow("Page Down") << "page";
        QTest::newRow("Down past the page") << "down";
    }

    void scrolledGridShowsWholeRows()
    {
        QFETCH(QString, how);
        for (int i = 0; i < 200; ++i)
            f->connection.Execute(QStringLiteral(R"(INSERT INTO "Notes"("Текст") VALUES (?))"), {QString::number(i)});
        f->notes.Close();
        f->notes.Open();
        grid = Grid(f->notesSource);
        // A viewport that is no whole number of rows high.
        grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() + grid->verticalHeader()->defaultSectionSize() * 7 + 9);
        QVERIFY(f->ShowWindow());
        grid->setFocus(Qt::OtherFocusReason);
        if (how == "end") {
            User::Press(Qt::Key_End, Qt::ControlModifier);
        } else if (how.startsWith("centre")) {
            // The number after the space is the row to find: "centre 117" gives 117.
            f->notes.GotoRecord(f->notes.RecordAt(how.section(' ', 1).toInt()), true);
        } else if (how == "page") {
            User::Press(Qt::Key_PageDown);
            User::Press(Qt::Key_PageDown);
        } else {
            // Twelve steps are more than the seven or so rows that fit, so the grid has to scroll.
            for (int i = 0; i < 12; ++i)
                User::Press(Qt::Key_Down);
        }
        // Lets pending events run, so that any scrolling left for later is done before positions
        // are read.
        QCoreApplication::processEvents();
        const int top = grid->rowAt(0);
        // The grid has really scrolled; with row 0 still on top the next check would prove
        // nothing.
        QVERIFY(top > 0);
        QCOMPARE(grid->rowViewportPosition(top), 0);
        const QRect current = grid->visualRect(grid->currentIndex());
        QVERIFY2(grid->viewport()->rect().contains(current),
                 qPrintable(QStringLiteral("current row at %1..%2 of %3").arg(current.top()).arg(current.bottom()).arg(grid->viewport()->height())));
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
