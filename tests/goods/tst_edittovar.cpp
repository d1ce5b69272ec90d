// The goods editor: opened modally on the goods list's current row, "Сохранить и выйти" posting
// only what changed, the price box, the navigator with the detail boxes following.
#include "GoodsList.h"
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/PostCounter.h"
#include "support/UserInput.h"

#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBEdit.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TMessageBox.h"

#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

namespace {

// A goods row without type and manufacturer rows.
const QString GoodsWithoutDetails =
    QStringLiteral(R"(INSERT INTO "Tovary" ("Код", "Наименование", "Модель", "Тип", "Цена", "Производитель")
                      VALUES (13, 'Чайник', 'Tefal KI 2', NULL, 1990, NULL))");

// The field name is given as UTF-8 because the callers pass Cyrillic names as plain char literals.
// AsString() makes numbers comparable with box texts, so a price comes back as "32990".
QString Value(TDataSet *dataSet, const char *field)
{
    return dataSet->FieldByName(QString::fromUtf8(field))->AsString();
}

// Counts the posts of the goods dataset and its two details.
struct GoodsPosts : PostCounter
{
    // The order given here is the order of every list that Counts() is compared with: goods, type,
    // manufacturer. {1, 1, 0} therefore means one goods post, one type post and no manufacturer
    // post.
    GoodsPosts() : PostCounter{FDM->ADOTovary, FDM->ADOType_tovarov, FDM->ADOTProizvoditel} {}
};

// The goods name of the current goods row.
QString CurrentGoodsName()
{
    return FDM->ADOTovary->FieldByName(QStringLiteral("Наименование"))->AsString();
}

// Goes through the navigator's own button rather than calling the dataset, so a test covers the
// wiring between the button and the goods dataset as well.
void ClickNavigator(TNavigateButton button)
{
    User::Click(FEditTovar->DBNavigator1->Button(button));
}

} // namespace

// Drives the real goods list and editor and compares three levels: what the boxes show, the state
// of the datasets in FDM, and what the database file holds. A test that selects no row works on
// the first goods row, "Код" 1: "Телевизор", model "Samsung UE43CU7100U", price 32990, with type
// "Телевизоры" and manufacturer "Samsung". Values seen inside the modal editor are stored in
// locals and mostly compared after it has closed.
class TstEditTovar : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoMagazin> m_fixture;

    // Each test calls this itself, since the extra SQL differs: one of them needs a goods row
    // without details. It has to run before anything touches FTovary, FEditTovar or FDM.
    void CreateFixture(const QStringList &extraSql = {})
    {
        m_fixture = std::make_unique<DemoMagazin>(extraSql);
        const QString failed = ShowGoodsList(*m_fixture);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Presses "Редактировать" in the goods list (or opens the editor otherwise) and runs the
    // steps while the editor is shown
    // modally; closes the editor afterwards if the steps left it open. True when the editor
    // was shown modally and the goods list waited for it.
    bool InEditor(const std::function<void()> &steps, const std::function<void()> &open = [] { User::Click(FTovary->Button2); })
    {
        // Both flags are captured by reference and shared with the callback, which is registered
        // before open() because a modal open() does not return until the editor closes.
        // clickReturned still being false inside the callback is the proof that the caller is
        // waiting.
        bool shown = false;
        bool clickReturned = false;
        WhenModalShown([&](QWidget *modal) {
            // The order of the conditions matters: the wait for activation is reached only for the
            // right window shown modally. Without an active window the key presses and focus
            // checks in the steps would not be reliable.
            shown = modal == FEditTovar && !clickReturned && QTest::qWaitForWindowActive(FEditTovar);
            if (shown)
                steps();
            // A QVERIFY or QCOMPARE that fails inside the steps returns only from that lambda, so
            // the editor may still be open here. Closing it lets the blocked open() return instead
            // of hanging the test.
            if (FEditTovar->isVisible())
                FEditTovar->close();
        });
        // Blocks for as long as the editor is modal, so the steps run inside this call. Setting
        // clickReturned comes after it, and a callback that arrived later would leave shown false.
        open();
        clickReturned = true;
        return shown && !FEditTovar->isVisible();
    }

private slots:
    // Runs after every data row too, so each row starts from a new database and no pending edit
    // reaches the next one.
    void cleanup()
    {
        SetConfirmBoxAnswer({});
        m_fixture.reset();
    }

    void opensOnTheCurrentGoodsAndSavesNothingUnchanged_data();
    void opensOnTheCurrentGoodsAndSavesNothingUnchanged();
    void savePostsOnlyTheChangedDatasets_data();
    void savePostsOnlyTheChangedDatasets();
    void priceBoxTakesOnlyWholeNumbers_data();
    void priceBoxTakesOnlyWholeNumbers();
    void navigatorMovesTheGoodsAndTheBoxesFollow();
    void goodsWithoutATypeRowShowEmptyBoxesAndTypingStartsOne();
    void closeButtonLeavesChangesPending();
    void escapeDropsARefusedRow_data();
    void escapeDropsARefusedRow();
    void rowDeletedElsewhereStaysUntilEscape();
    void opensWithTheFocusInTheName();
    void doubleClickOrEnterOnAGoodsRowOpensTheEditor_data();
    void doubleClickOrEnterOnAGoodsRowOpensTheEditor();
};

void TstEditTovar::opensOnTheCurrentGoodsAndSavesNothingUnchanged_data()
{
    QTest::addColumn<bool>("insertFirst");
    QTest::newRow("untouched row") << false;
    QTest::newRow("new row with nothing typed") << true;
}

// Saving must not post when nothing was changed, whether the row was only looked at or a new empty
// one was started with the navigator.
void TstEditTovar::opensOnTheCurrentGoodsAndSavesNothingUnchanged()
{
    QFETCH(bool, insertFirst);
    CreateFixture();
    // Grid rows count from 0, so this selects the third goods row. Using a row other than the
    // first shows that the editor follows the list instead of starting at the top.
    User::ClickCell(FTovary->DBGrid1, 2);
    GoodsPosts posts;
    QStringList shown;
    QList<TDataSetState> states;
    const bool ran = InEditor([&] {
        // Read before Insert is pressed, so both data rows expect the texts of the existing goods
        // row.
        shown = QStringList{FEditTovar->DBEdit1->text(), FEditTovar->DBEdit2->text(), FEditTovar->DBEdit3->text(),
                            FEditTovar->DBEdit4->text(), FEditTovar->DBEdit5->text()};
        if (insertFirst)
            ClickNavigator(TNavigateButton::nbInsert);
        User::Click(FEditTovar->Button1);
    });
    QVERIFY(ran);
    QCOMPARE(shown, QStringList({"Стиральная машина", "Indesit IWSB 5105", "21990", "Стиральные машины", "Indesit"}));
    QCOMPARE(posts.Counts(), QList<int>({0, 0, 0}));
    // A new row nothing was typed into is dropped.
    QCOMPARE(FDM->ADOTovary->State(), TDataSetState::dsBrowse);
    // The count of 12 is that of the demo rows, so the dropped insert left nothing in the table.
    QCOMPARE(m_fixture->Count("Tovary"), 12);
    // Checked for the untouched row only; which row is current after a dropped insert is left open
    // here.
    if (!insertFirst)
        QCOMPARE(CurrentGoodsName(), QStringLiteral("Стиральная машина"));
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
}

void TstEditTovar::savePostsOnlyTheChangedDatasets_data()
{
    // "boxes" are the object names of the edit boxes typed into, in that order; "posts" are the
    // counts in GoodsPosts order; the next three columns are what the database must hold for code
    // 1 afterwards.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<int>>("posts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("maker");
    // The button pressed without the focus leaving the last box (as a shortcut or the default
    // button does): what was typed there is saved all the same.
    QTest::addColumn<bool>("focusStaysInTheBox");
    const QString name = QStringLiteral("Телевизор");
    const QString type = QStringLiteral("Телевизоры");
    const QString maker = QStringLiteral("Samsung");
    // Gives eight rows, the four combinations of boxes once with each way of pressing the button.
    // The suffix keeps their names apart in the test output.
    for (const bool focusStays : {false, true}) {
        const char *press = focusStays ? ", focus in the box" : "";
        QTest::addRow("type name only%s", press)
            << QStringList{"DBEdit4"} << QList<int>{0, 1, 0} << name << "Новые" << maker << focusStays;
        QTest::addRow("manufacturer only%s", press)
            << QStringList{"DBEdit5"} << QList<int>{0, 0, 1} << name << type << "Новые" << focusStays;
        QTest::addRow("goods name only%s", press)
            << QStringList{"DBEdit1"} << QList<int>{1, 0, 0} << "Новые" << type << maker << focusStays;
        // Posting the goods row settles its type row first; the type row is not posted twice.
        QTest::addRow("goods and type%s", press)
            << QStringList{"DBEdit1", "DBEdit4"} << QList<int>{1, 1, 0} << "Новые" << "Новые" << maker << focusStays;
    }
}

void TstEditTovar::savePostsOnlyTheChangedDatasets()
{
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, posts);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, maker);
    QFETCH(bool, focusStaysInTheBox);
    CreateFixture();
    GoodsPosts counter;
    QVERIFY(InEditor([&] {
        // Clicking the next box takes the focus from the previous one, which writes its text to
        // the field. After the loop only the last box can still hold text that has not been
        // written.
        for (const QString &box : boxes) {
            auto *edit = FEditTovar->findChild<TDBEdit *>(box);
            User::Click(edit);
            User::TypeOver(edit, QStringLiteral("Новые"));
        }
        if (focusStaysInTheBox) {
            QCOMPARE(QApplication::focusWidget()->objectName(), boxes.last());
            // click() emits the button's signal without a mouse event, so the focus does not move
            // and the box gets no chance to write its text by losing it. The save itself has to
            // collect that text.
            FEditTovar->Button1->click();
        } else {
            User::Click(FEditTovar->Button1);
        }
    }));
    QCOMPARE(counter.Counts(), posts);
    // Checks all three datasets, not just those typed into: a save that left one in edit state
    // would pass the post counts but keep a change pending.
    for (TDataSet *dataSet : {FDM->ADOTovary, FDM->ADOType_tovarov, FDM->ADOTProizvoditel}) {
        QCOMPARE(dataSet->State(), TDataSetState::dsBrowse);
        QVERIFY(!dataSet->Modified());
    }
    // Model and price are read along with the name to show that posting the goods row leaves its
    // other columns as they were.
    QCOMPARE(m_fixture->Row(R"(SELECT "Наименование", "Модель", "Цена" FROM "Tovary" WHERE "Код" = 1)"),
             QVariantList({name, QStringLiteral("Samsung UE43CU7100U"), 32990}));
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 1)").value(0).toString(), type);
    QCOMPARE(m_fixture->Row(R"(SELECT "Производитель" FROM "Proizvoditel" WHERE "Код" = 1)").value(0).toString(),
             maker);
    // Still 12, so typing a type name renames the existing type row and adds none.
    QCOMPARE(m_fixture->Count("Type_tovarov"), 12);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
}

void TstEditTovar::priceBoxTakesOnlyWholeNumbers_data()
{
    // "typed" is sent key by key, "shown" is the box text after Tab, and an empty "error" marks
    // input that is accepted. The box takes digits and signs as they come, so "1-2" can be typed
    // and is refused only on leaving; "1a2б" loses its letters and becomes 12.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("error");
    const QString refused = QStringLiteral("'%1' is not a valid integer value for field 'Цена'");
    QTest::newRow("sign after a digit") << "1-2" << "1-2" << refused.arg("1-2");
    QTest::newRow("sign alone") << "-" << "-" << refused.arg("-");
    QTest::newRow("letters are dropped") << "1a2б" << "12" << QString();
    QTest::newRow("leading plus") << "+5" << "5" << QString();
}

// Leaving the box writes a whole number; anything else is refused and the focus stays, also
// when "Сохранить и выйти" is pressed, and the editor then stays open.
void TstEditTovar::priceBoxTakesOnlyWholeNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, error);
    CreateFixture();
    // These locals record the state at two moments inside the editor, after Tab and after the save
    // button. They can't be read afterwards, because InEditor() closes the editor and that changes
    // the focus, the visibility and the error list.
    QString textAfterTab;
    QWidget *focusAfterTab = nullptr;
    QString priceAfterTab;
    QStringList errorsAfterTab;
    QWidget *focusAfterSave = nullptr;
    bool openAfterSave = false;
    QVERIFY(InEditor([&] {
        User::Click(FEditTovar->DBEdit3);
        User::TypeOver(FEditTovar->DBEdit3, typed);
        QTest::keyClick(FEditTovar->DBEdit3, Qt::Key_Tab);
        textAfterTab = FEditTovar->DBEdit3->text();
        focusAfterTab = QApplication::focusWidget();
        priceAfterTab = Value(FDM->ADOTovary, "Цена");
        // A copy, since the next click may add another error to the same list.
        errorsAfterTab = m_fixture->errors;
        User::Click(FEditTovar->Button1);
        focusAfterSave = QApplication::focusWidget();
        // Taken before InEditor() closes a window left open, so true here means that the save
        // button itself did not close the editor.
        openAfterSave = FEditTovar->isVisible();
    }));
    QCOMPARE(textAfterTab, shown);
    // Read from the database rather than the dataset: an accepted price must have been posted, and
    // a refused one must not have reached the file.
    const int price = m_fixture->Row(R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").value(0).toInt();
    if (error.isEmpty()) {
        QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
        QCOMPARE(focusAfterTab, FEditTovar->DBEdit4);
        // For "+5" both the box and the field give "5": the value went through the integer field
        // and came back without its sign.
        QCOMPARE(priceAfterTab, shown);
        QVERIFY(!openAfterSave);
        QCOMPARE(price, shown.toInt());
    } else {
        QCOMPARE(errorsAfterTab, QStringList{error});
        QCOMPARE(focusAfterTab, FEditTovar->DBEdit3);
        QCOMPARE(priceAfterTab, QStringLiteral("32990"));
        // Refused on leaving the box, on "Сохранить и выйти", and once more when the editor
        // is closed with the text still pending.
        QCOMPARE(m_fixture->errors, QStringList({error, error, error}));
        QCOMPARE(focusAfterSave, FEditTovar->DBEdit3);
        QVERIFY(openAfterSave);
        QCOMPARE(price, 32990);
    }
}

// Records the boxes at the start, after five moves and after an insert, which gives seven entries
// in seen. The enabled state is recorded at the start and after each move for First, but only
// after each move for Last, hence six and five entries.
void TstEditTovar::navigatorMovesTheGoodsAndTheBoxesFollow()
{
    CreateFixture();
    auto boxes = [] {
        return QStringList{FEditTovar->DBEdit1->text(), FEditTovar->DBEdit4->text(), FEditTovar->DBEdit5->text()};
    };
    auto enabled = [](TNavigateButton button) { return FEditTovar->DBNavigator1->Button(button)->isEnabled(); };
    QList<QStringList> seen;
    QList<bool> firstEnabled;
    QList<bool> lastEnabled;
    QVERIFY(InEditor([&] {
        using B = TNavigateButton;
        // Compares the order as well as the set of buttons. Saving has no button in this list; it
        // belongs to the editor's own button.
        QCOMPARE(FEditTovar->DBNavigator1->VisibleButtons(),
                 QList<B>({B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbInsert, B::nbDelete, B::nbRefresh}));
        seen << boxes();
        firstEnabled << enabled(B::nbFirst);
        // The path goes from row 1 to 2, 3, the last, the one before it, and back to 1. It
        // therefore reaches both ends, where First or Last must be disabled, and passes through
        // rows between them, where both are enabled.
        for (B button : {B::nbNext, B::nbNext, B::nbLast, B::nbPrior, B::nbFirst}) {
            ClickNavigator(button);
            seen << boxes();
            firstEnabled << enabled(B::nbFirst);
            lastEnabled << enabled(B::nbLast);
        }
        // A new goods row empties the detail boxes until it is posted.
        ClickNavigator(B::nbInsert);
        seen << boxes();
    }));
    QCOMPARE(seen, QList<QStringList>({
                       {"Телевизор", "Телевизоры", "Samsung"},
                       {"Холодильник", "Холодильники", "Атлант"},
                       {"Стиральная машина", "Стиральные машины", "Indesit"},
                       {"Телевизор «Витязь»", "Телевизоры", "Витязь"},
                       {"Плита газовая", "Кухонные плиты", "Гефест"},
                       {"Телевизор", "Телевизоры", "Samsung"},
                       {"", "", ""},
                   }));
    // False at the start and after the final First, the two moments when the first row is current.
    // In the list below, the single false belongs to the third click, Last.
    QCOMPARE(firstEnabled, QList<bool>({false, true, true, true, true, false}));
    QCOMPARE(lastEnabled, QList<bool>({true, true, false, true, true}));
    // The goods list shows the row the editor moved to.
    QCOMPARE(FDM->ADOTovary->State(), TDataSetState::dsInsert);
    // Closing the editor leaves the new row in insert state. Cancelling it returns to the row that
    // was current before Insert, so the name can be compared.
    FDM->ADOTovary->Cancel();
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Телевизор"));
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
}

void TstEditTovar::goodsWithoutATypeRowShowEmptyBoxesAndTypingStartsOne()
{
    CreateFixture({GoodsWithoutDetails});
    // Index 12 is the thirteenth row, the one added to the twelve demo rows.
    User::ClickCell(FTovary->DBGrid1, 12);
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Чайник"));
    QStringList before;
    QVERIFY(InEditor([&] {
        before = QStringList{FEditTovar->DBEdit1->text(), FEditTovar->DBEdit4->text(), FEditTovar->DBEdit5->text()};
        User::Click(FEditTovar->DBEdit4);
        // There is no type row to edit, so the first character has to start a new one in the type
        // dataset, and the save then posts it.
        User::Type(FEditTovar->DBEdit4, QStringLiteral("Чайники"));
        User::Click(FEditTovar->Button1);
    }));
    QCOMPARE(before, QStringList({"Чайник", "", ""}));
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 13)").value(0).toString(),
             QStringLiteral("Чайники"));
    // One type more than the twelve demo rows, while the manufacturers stay at twelve: looking at
    // an empty box without typing must not create a row.
    QCOMPARE(m_fixture->Count("Type_tovarov"), 13);
    QCOMPARE(m_fixture->Count("Proizvoditel"), 12);
    // The type dataset now holds exactly the new row for this goods row, and the manufacturer
    // dataset is still empty.
    QCOMPARE(FDM->ADOType_tovarov->RecordCount(), 1);
    QCOMPARE(Value(FDM->ADOType_tovarov, "Тип"), QStringLiteral("Чайники"));
    QCOMPARE(FDM->ADOTProizvoditel->RecordCount(), 0);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
}

// Closing the window is neither a save nor a cancel: the edit stays in the goods dataset, where
// the list and a later save can still see it, and the database keeps the old model.
void TstEditTovar::closeButtonLeavesChangesPending()
{
    CreateFixture();
    GoodsPosts posts;
    QVERIFY(InEditor([&] {
        User::Click(FEditTovar->DBEdit2);
        User::TypeOver(FEditTovar->DBEdit2, QStringLiteral("QE55"));
        // Moving to another box writes the typed model to the field first, so the test is about a
        // change the dataset already holds and not about text left in a box.
        User::Click(FEditTovar->DBEdit3);
        FEditTovar->close();
    }));
    QCOMPARE(posts.Counts(), QList<int>({0, 0, 0}));
    QCOMPARE(FDM->ADOTovary->State(), TDataSetState::dsEdit);
    QVERIFY(FDM->ADOTovary->Modified());
    QCOMPARE(Value(FDM->ADOTovary, "Модель"), QStringLiteral("QE55"));
    QCOMPARE(m_fixture->Row(R"(SELECT "Модель" FROM "Tovary" WHERE "Код" = 1)").value(0).toString(),
             QStringLiteral("Samsung UE43CU7100U"));
}

void TstEditTovar::escapeDropsARefusedRow_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // In the two "refused" rows this statement creates a trigger instead of changing data, so that
    // the database itself rejects the save.
    QTest::addColumn<QString>("otherUser");  // what another user wrote while the editor was open
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("afterRefresh");
    // The trigger fires only for a negative new price, so ordinary updates still work.
    // RAISE(ABORT) makes the UPDATE fail with the given text, which the error box shows with a
    // full stop added.
    const QString refusePrice = QStringLiteral(
        R"(CREATE TRIGGER "price" BEFORE UPDATE ON "Tovary" WHEN NEW."Цена" < 0 BEGIN SELECT RAISE(ABORT, 'no negative prices'); END)");
    const QString refuseType = QStringLiteral(
        R"(CREATE TRIGGER "type" BEFORE UPDATE ON "Type_tovarov" WHEN NEW."Тип" = 'Нет' BEGIN SELECT RAISE(ABORT, 'no such type'); END)");
    // The editor has read the price 32990 and the statement then sets 30000. The save no longer
    // finds the row as it was read and is refused; after Escape the box still shows 32990, and
    // only Refresh brings 30000.
    QTest::newRow("goods row changed by another user")
        << "DBEdit3" << "100" << R"(UPDATE "Tovary" SET "Цена" = 30000 WHERE "Код" = 1)"
        << "Row cannot be located for updating. Some values may have been changed since it was last read." << "30000";
    QTest::newRow("goods row refused") << "DBEdit3" << "-5" << refusePrice << "no negative prices." << "32990";
    QTest::newRow("type row refused") << "DBEdit4" << "Нет" << refuseType << "no such type." << "Телевизоры";
}

// After a save the database refused, Escape in the box (which shows the field's value by then)
// drops the row's change; moving, refreshing and saving work again, and Refresh shows what the
// database holds.
void TstEditTovar::escapeDropsARefusedRow()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, otherUser);
    QFETCH(QString, error);
    QFETCH(QString, afterRefresh);
    CreateFixture();
    auto *edit = FEditTovar->findChild<TDBEdit *>(box);
    QStringList errorsAfterSave;
    QString shownAfterEscape;
    QString shownAfterRefresh;
    QVERIFY(InEditor([&] {
        // Called for its effect, not its result. It has to run once the editor is open and has
        // read the row, and before the save that is meant to fail.
        m_fixture->Row(otherUser);
        User::Click(edit);
        User::TypeOver(edit, typed);
        User::Click(FEditTovar->Button1);
        errorsAfterSave = m_fixture->errors;
        // Escape acts on the box that has the focus, which the click on the save button may have
        // moved.
        User::Click(edit);
        QTest::keyClick(edit, Qt::Key_Escape);
        shownAfterEscape = edit->text();
        ClickNavigator(TNavigateButton::nbRefresh);
        // Refresh loads in the background, so reading the box at once could still give the old
        // text.
        User::WaitForBackgroundWork();
        shownAfterRefresh = edit->text();
        // Next and back again leaves the current row. A change that Escape had not really dropped
        // would be posted at this point and refused again.
        ClickNavigator(TNavigateButton::nbNext);
        ClickNavigator(TNavigateButton::nbPrior);
        User::Click(FEditTovar->Button1);
    }));
    QCOMPARE(errorsAfterSave, QStringList{error});
    // Equal to the list taken right after the save, so Escape, Refresh, the two moves and the
    // second save reported nothing further.
    QCOMPARE(m_fixture->errors, errorsAfterSave);
    QCOMPARE(shownAfterEscape, box == "DBEdit3" ? QStringLiteral("32990") : QStringLiteral("Телевизоры"));
    QCOMPARE(shownAfterRefresh, afterRefresh);
    for (TDataSet *dataSet : {FDM->ADOTovary, FDM->ADOType_tovarov, FDM->ADOTProizvoditel})
        QCOMPARE(dataSet->State(), TDataSetState::dsBrowse);
    // The typed price must not be in the file in any of the three cases. With DBEdit3 the file
    // holds what Refresh showed, 30000 or 32990; in the type case the price was not involved.
    QCOMPARE(m_fixture->Row(R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").value(0).toString(),
             box == "DBEdit3" ? afterRefresh : QStringLiteral("32990"));
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 1)").value(0).toString(),
             QStringLiteral("Телевизоры"));
}

// A goods row another till deletes while it is typed in here stays in the goods list and the
// editor: its save says it cannot be found, and after Escape it leaves the list.
void TstEditTovar::rowDeletedElsewhereStaysUntilEscape()
{
    CreateFixture();
    // Taken before the deletion as the base for the later counts. The -1 values below are no
    // possible row counts, so a step that was not reached fails the comparisons.
    const int rows = FTovary->DBGrid1->model()->rowCount();
    const QString deleted = CurrentGoodsName();
    int rowsWhileTyping = -1;
    QString nameWhileTyping;
    QStringList errorsAfterSave;
    int rowsAfterEscape = -1;
    QString nameAfterEscape;
    QVERIFY(InEditor([&] {
        User::Click(FEditTovar->DBEdit3);
        User::TypeOver(FEditTovar->DBEdit3, QStringLiteral("100"));
        m_fixture->Row(QStringLiteral(R"(DELETE FROM "Tovary" WHERE "Наименование" = ?)"), {deleted});
        // The program notices the deletion by itself some time later, so this polls for up to 20
        // seconds until QueryTovary has one row fewer. Only then does an unchanged grid prove that
        // the row being edited is kept; checked earlier, it would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(FDM->QueryTovary->RecordCount(), rows - 1, 20000);
        rowsWhileTyping = FTovary->DBGrid1->model()->rowCount();
        nameWhileTyping = FEditTovar->DBEdit1->text();
        User::Click(FEditTovar->Button1);
        errorsAfterSave = m_fixture->errors;
        User::Click(FEditTovar->DBEdit3);
        QTest::keyClick(FEditTovar->DBEdit3, Qt::Key_Escape);
        rowsAfterEscape = FTovary->DBGrid1->model()->rowCount();
        nameAfterEscape = CurrentGoodsName();
    }));
    QCOMPARE(rowsWhileTyping, rows);
    QCOMPARE(nameWhileTyping, deleted);
    QCOMPARE(errorsAfterSave.size(), 1);
    QVERIFY2(errorsAfterSave.front().startsWith("Row cannot be located for updating"), qPrintable(errorsAfterSave.front()));
    QCOMPARE(rowsAfterEscape, rows - 1);
    QVERIFY(nameAfterEscape != deleted);
    // Looks through every remaining row, because a smaller count alone would not show that the
    // right row has gone.
    for (int row = 0; row < rowsAfterEscape; ++row)
        QVERIFY(User::CellText(FTovary->DBGrid1, row, 0) != deleted);
    QCOMPARE(FDM->ADOTovary->State(), TDataSetState::dsBrowse);
}

// Opens the editor twice. The first time leaves the focus in the price box, so the second shows
// that it is set to the name on each opening and not kept from last time.
void TstEditTovar::opensWithTheFocusInTheName()
{
    CreateFixture();
    QVERIFY(InEditor([&] {
        User::Click(FEditTovar->DBEdit3);
        FEditTovar->close();
    }));
    QVERIFY(InEditor([&] {
        // Types into whatever has the focus instead of naming the box. With the focus still on the
        // price, the name would stay unchanged and the final comparison would fail.
        User::TypeOver(QApplication::focusWidget(), QStringLiteral("Телевизор LED"));
        User::Click(FEditTovar->Button1);
    }));
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(m_fixture->Row(R"(SELECT "Наименование", "Цена" FROM "Tovary" WHERE "Код" = 1)"),
             QVariantList({QStringLiteral("Телевизор LED"), 32990}));
}

void TstEditTovar::doubleClickOrEnterOnAGoodsRowOpensTheEditor_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("double-click") << true;
    QTest::newRow("Enter") << false;
}

// As "Редактировать" does, on the row clicked or current; the read-only grid opens no cell.
void TstEditTovar::doubleClickOrEnterOnAGoodsRowOpensTheEditor()
{
    QFETCH(bool, doubleClick);
    CreateFixture();
    TDBGrid *grid = FTovary->DBGrid1;
    // visualRect() gives viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the grid. Row 3 is away from the first row, so the click has to move the
    // current row.
    const QRect cell = grid->visualRect(grid->model()->index(3, 1));
    QString name;
    // The second lambda replaces the default click on Button2 as the way to open the editor;
    // InEditor() still checks that it opens modally.
    const bool ran = InEditor([&] { name = FEditTovar->DBEdit1->text(); }, [&] {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        if (doubleClick)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        else
            QTest::keyClick(grid, Qt::Key_Return);
    });
    QVERIFY(ran);
    QCOMPARE(name, User::CellText(grid, 3, 0));
    QCOMPARE(CurrentGoodsName(), name);
    // Double-click and Enter could also open a cell for editing, so this makes sure that they
    // opened the editor window alone.
    QVERIFY(!grid->CellEditor());
    QCOMPARE(m_fixture->errors, QStringList());
}

MAGAZIN_APPLICATION_TEST_MAIN(TstEditTovar)
#include "tst_edittovar.moc"
