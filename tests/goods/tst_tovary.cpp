// The goods list: search as you type, the switchable lower grid, read-only grids, tab order.
#include "GoodsList.h"
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/UserInput.h"

#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TMessageBox.h"

#include <QApplication>
#include <QSignalSpy>

namespace {

// Demo goods in the order of their names.
const QString Konditsioner = QStringLiteral("Кондиционер");
const QString Mikrovolnovaya = QStringLiteral("Микроволновая печь");
const QString Plita = QStringLiteral("Плита газовая");
const QString Pylesos = QStringLiteral("Пылесос");
const QString Smartfon = QStringLiteral("Смартфон");
const QString Stiralnaya = QStringLiteral("Стиральная машина");
const QString Televizor = QStringLiteral("Телевизор");

// Reads the type dataset directly, to be compared with what the lower grid shows for the current
// goods row.
QString TypeName()
{
    return FDM->ADOType_tovarov->FieldByName(QStringLiteral("Тип"))->AsString();
}

// Asks the grid's model, so the title belongs to the column the grid has built for its present
// data source.
QString HeaderText(const TDBGrid *grid, int column)
{
    return grid->model()->headerData(column, Qt::Horizontal).toString();
}

// The goods name of the current goods row.
QString CurrentGoodsName()
{
    return FDM->ADOTovary->FieldByName(QStringLiteral("Наименование"))->AsString();
}

} // namespace

// Every test gets a new demo database with the goods list already shown, and works on it with
// mouse and keys. Results are checked in the grids, in the datasets of FDM and, where nothing may
// change, in the database too.
class TstTovary : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoMagazin> m_fixture;

private slots:
    // Qt Test does not run the test function when init() fails, so the tests can rely on the
    // windows being there.
    void init()
    {
        m_fixture = std::make_unique<DemoMagazin>();
        const QString failed = ShowGoodsList(*m_fixture);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    void cleanup()
    {
        // The answer function set by gridsDropEveryChange() refers to a local variable of that
        // test, so it must not outlive it.
        SetConfirmBoxAnswer({});
        m_fixture.reset();
    }

    void searchMovesTheCurrentGoodsAsTheUserTypes_data();
    void searchMovesTheCurrentGoodsAsTheUserTypes();
    void lowerGridShowsTypesFirstAndSwitchesWithTheRadioButtons();
    void gridsDropEveryChange_data();
    void gridsDropEveryChange();
    void tabOrderAndLowerGridAlignment();
};

// "\b" in the keys stands for Backspace; one expected name per key.
void TstTovary::searchMovesTheCurrentGoodsAsTheUserTypes_data()
{
    // Each key searches with the whole text typed so far, in name order and without regard to
    // case. For "Пы", "П" finds "Плита газовая" first and "Пы" then finds "Пылесос".
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one letter, then two") << "Пы" << QStringList{Plita, Pylesos};
    QTest::newRow("another pair") << "Ст" << QStringList{Smartfon, Stiralnaya};
    QTest::newRow("lower case") << "тел" << QStringList{Televizor, Televizor, Televizor};
    // Text that matches nothing leaves the current row alone: "П" moves to "Плита газовая", "Пя"
    // finds nothing, and the row stays there.
    QTest::newRow("second letter matches nothing") << "Пя" << QStringList{Plita, Plita};
    QTest::newRow("no match at all") << "Ж" << QStringList{Mikrovolnovaya};
    // The Latin K looks like the Cyrillic letter that starts "Кондиционер" but is another
    // character, so the row stays on the starting one.
    QTest::newRow("latin letters match nothing") << "K" << QStringList{Mikrovolnovaya};
    // Six keys, six names. The last Backspace empties the box, and an empty search keeps the row
    // it had reached.
    QTest::newRow("deleting back to empty") << "Кон\b\b\b"
                                            << QStringList{Konditsioner, Konditsioner, Konditsioner,
                                                           Konditsioner, Konditsioner, Konditsioner};
    QTest::newRow("deleting narrows again") << "Пы\b" << QStringList{Plita, Pylesos, Plita};
}

void TstTovary::searchMovesTheCurrentGoodsAsTheUserTypes()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, names);
    // Start away from the first row, on "Микроволновая печь".
    User::ClickCell(FTovary->DBGrid1, 4);
    QCOMPARE(CurrentGoodsName(), Mikrovolnovaya);

    QTest::mouseClick(FTovary->Edit1, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), FTovary->Edit1);
    QString typed;
    // Checks after every key and not just at the end, since the search has to react to each change
    // of the text.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys[i] == QLatin1Char('\b')) {
            QTest::keyClick(FTovary->Edit1, Qt::Key_Backspace);
            typed.chop(1);
        } else {
            User::Type(FTovary->Edit1, keys.mid(i, 1));
            typed += keys[i];
        }
        QCOMPARE(FTovary->Edit1->text(), typed);
        QCOMPARE(CurrentGoodsName(), names[i]);
        // The upper grid marks the row, the lower grid follows with the row's type.
        QCOMPARE(FTovary->DBGrid1->currentIndex().row(), FDM->ADOTovary->RecNo() - 1);
        QCOMPARE(User::CellText(FTovary->DBGrid2, 0, 0), TypeName());
    }
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
}

void TstTovary::lowerGridShowsTypesFirstAndSwitchesWithTheRadioButtons()
{
    TDBGrid *grid = FTovary->DBGrid2;
    // Neither button is checked at the start although the grid already shows types, so a first
    // click on either one is a real change.
    QVERIFY(!FTovary->RadioButton1->isChecked() && !FTovary->RadioButton2->isChecked());
    QCOMPARE(grid->DataSource(), FDM->DSTypeTovarov);
    QCOMPARE(HeaderText(grid, 0), QStringLiteral("Тип"));
    QCOMPARE(User::CellText(grid, 0, 0), QStringLiteral("Телевизоры"));

    // Counts the model's resets, the sign that the grid was rebuilt. The spy is created before the
    // first switch, so that switch is counted too.
    QSignalSpy rebuilt(grid->model(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(FTovary->RadioButton2, Qt::LeftButton);
    QVERIFY(FTovary->RadioButton2->isChecked());
    QCOMPARE(grid->DataSource(), FDM->DSProizvoditel);
    QCOMPARE(grid->model()->columnCount(), 1);
    QCOMPARE(HeaderText(grid, 0), QStringLiteral("Производитель"));
    QCOMPARE(User::CellText(grid, 0, 0), QStringLiteral("Samsung"));
    // Kept as a base for the second click. How many resets one switch causes is left open; there
    // has to be at least one.
    const int rebuilds = rebuilt.count();
    QVERIFY(rebuilds > 0);

    // A click on the checked button runs nothing: the grid is not rebuilt.
    QTest::mouseClick(FTovary->RadioButton2, Qt::LeftButton);
    QCOMPARE(rebuilt.count(), rebuilds);
    QCOMPARE(grid->DataSource(), FDM->DSProizvoditel);

    // The grid follows the goods with whichever detail it shows; switching moves neither.
    User::ClickCell(FTovary->DBGrid1, 1);
    QCOMPARE(User::CellText(grid, 0, 0), QStringLiteral("Атлант"));
    QTest::mouseClick(FTovary->RadioButton1, Qt::LeftButton);
    QVERIFY(!FTovary->RadioButton2->isChecked());
    QCOMPARE(grid->DataSource(), FDM->DSTypeTovarov);
    QCOMPARE(User::CellText(grid, 0, 0), QStringLiteral("Холодильники"));
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Холодильник"));
    // The manufacturer dataset follows the goods row even while the grid shows types, so switching
    // back would need no reload of its own.
    QCOMPARE(FDM->ADOTProizvoditel->FieldByName("Производитель")->AsString(), QStringLiteral("Атлант"));

    // The binding survives hiding and showing, like the search text.
    User::Type(FTovary->Edit1, QStringLiteral("Х"));
    FTovary->close();
    FTovary->Show();
    QCOMPARE(grid->DataSource(), FDM->DSTypeTovarov);
    QCOMPARE(FTovary->Edit1->text(), QStringLiteral("Х"));
}

void TstTovary::gridsDropEveryChange_data()
{
    QTest::addColumn<QString>("gridName");
    QTest::newRow("goods") << "DBGrid1";
    QTest::newRow("types") << "DBGrid2";
}

// Sends each grid the keys that could edit, insert, delete or append, then compares the dataset
// and the database with their earlier state.
void TstTovary::gridsDropEveryChange()
{
    QFETCH(QString, gridName);
    auto *grid = FTovary->findChild<TDBGrid *>(gridName);
    TDataSet *dataSet = grid->DataSource()->DataSet();
    const int rows = dataSet->RecordCount();
    const QString before = User::CellText(grid, 0, 0);
    bool asked = false;
    // Answers yes, so a deletion that did get as far as asking would go through and show up in the
    // counts. The flag also catches the question itself.
    SetConfirmBoxAnswer([&asked](const QString &) { asked = true; return true; });

    User::ClickCell(grid, 0);
    QCOMPARE(QApplication::focusWidget(), grid);
    User::Type(grid, QStringLiteral("Ъ"));
    // From here the keys go to whatever has the focus. If a cell editor did open, it would take
    // the focus and receive them, and the change would be noticed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    User::Type(QApplication::focusWidget(), QStringLiteral("Ъ"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    // Goes to the last row and then further down, the step with which an editable grid would
    // append an empty row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);

    QVERIFY(!asked);
    QCOMPARE(dataSet->State(), TDataSetState::dsBrowse);
    QCOMPARE(dataSet->RecordCount(), rows);
    QCOMPARE(User::CellText(grid, 0, 0), before);
    // Both tables are counted for both grids, so a change that reached the other table would be
    // found as well.
    QCOMPARE(m_fixture->Count("Tovary"), 12);
    QCOMPARE(m_fixture->Count("Type_tovarov"), 12);
    QCOMPARE(m_fixture->Row(R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").value(0).toString(), Televizor);
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 1)").value(0).toString(),
             QStringLiteral("Телевизоры"));
}

// Unchecked radio buttons are no tab stops; the grids keep Tab for their cells, so the chain is
// walked from the search box both ways. The lower grid keeps to the bottom edge.
void TstTovary::tabOrderAndLowerGridAlignment()
{
    // Starts from the search box on each call and returns the names of the three widgets that get
    // the focus in turn. Each key goes to the widget focused by the one before.
    auto tabFromSearchBox = [](Qt::Key key) {
        QStringList names;
        FTovary->Edit1->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            names << QApplication::focusWidget()->objectName();
        }
        return names;
    };
    // Neither radio button is checked yet, so going backwards from the search box skips them and
    // reaches the lower grid. Once RadioButton2 is checked it becomes a stop between the two.
    QCOMPARE(tabFromSearchBox(Qt::Key_Tab), QStringList({"Button2", "Button1", "DBGrid1"}));
    QCOMPARE(tabFromSearchBox(Qt::Key_Backtab).first(), QStringLiteral("DBGrid2"));
    QTest::mouseClick(FTovary->RadioButton2, Qt::LeftButton);
    QCOMPARE(tabFromSearchBox(Qt::Key_Backtab).first(), QStringLiteral("RadioButton2"));
    FTovary->RadioButton2->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(FTovary->RadioButton2, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), FTovary->DBGrid2);

    // The lower grid spans the full width and is 120 high, measured from the bottom edge. At 800
    // by 600 its top is therefore at 480.
    QCOMPARE(FTovary->DBGrid2->geometry(), QRect(0, FTovary->height() - 120, FTovary->width(), 120));
    // The upper grid keeps its place; in a narrower window it is cut to fit, and grows back.
    const QSize stated = FTovary->size();
    FTovary->resize(800, 600);
    QCOMPARE(FTovary->DBGrid2->geometry(), QRect(0, 600 - 120, 800, 120));
    // The upper grid starts at x 8 and is 937 wide, so it needs a window of 945. At 800 it is cut
    // to 792, while its position and height stay the same.
    QCOMPARE(FTovary->DBGrid1->geometry(), QRect(8, 72, 800 - 8, 161));
    FTovary->resize(stated);
    // The full width of 937 has to return, so the cut width must not replace the stated one.
    QCOMPARE(FTovary->DBGrid1->geometry(), QRect(8, 72, 937, 161));
}

MAGAZIN_APPLICATION_TEST_MAIN(TstTovary)
#include "tst_tovary.moc"
