// The navigator: its buttons, their enabled states at the beginning and end of the dataset, on
// an empty or closed dataset, and what each button does.
#include "DbControlsFixture.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBEdit.h"
#include "platform/ui/TDBNavigator.h"
#include "support/ApplicationTestMain.h"
#include "support/UserInput.h"

#include <QLayout>
#include <QTest>
#include <QToolButton>

#include <memory>

using enum TNavigateButton;

namespace {

// Enabled() pairs these by position with the letters of "FPNLIDR", so a change of order or length
// here needs the same change there and in the expected strings.
const QList<TNavigateButton> EditorButtons{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbRefresh};

} // namespace

// Start() puts a navigator into the fixture's window, Click() presses its buttons with the mouse,
// and Enabled() turns their states into a string that a test can compare at once. The checks rely
// on the goods dataset holding three rows and the notes dataset none.
class TestDBNavigator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DbControlsFixture> f;
    // Owned by the fixture's window, not by this class, and set only once Start() has run.
    TDBNavigator *nav = nullptr;

    // Must come before Click() and Enabled(), which use nav. A QVERIFY that fails in here leaves
    // only this helper, but the test is still recorded as failed.
    void Start(TDataSource &source)
    {
        nav = new TDBNavigator(&f->window);
        nav->SetVisibleButtons(EditorButtons);
        nav->SetDataSource(&source);
        // Seven buttons of 31 pixels make 217, so the widths divide without a remainder.
        nav->setFixedSize(217, 25);
        f->window.layout()->addWidget(nav);
        QVERIFY(f->ShowWindow());
    }

    void Click(TNavigateButton button) { QTest::mouseClick(nav->Button(button), Qt::LeftButton); }

    // The enabled buttons among First, Prior, Next, Last, Insert, Delete, Refresh, as letters.
    QString Enabled() const
    {
        QString letters;
        const QString names = QStringLiteral("FPNLIDR");
        // A button that is off leaves a dash in its place: with First and Prior off the result is
        // "--NLIDR".
        for (int i = 0; i < EditorButtons.size(); ++i)
            letters += nav->Button(EditorButtons[i])->isEnabled() ? names[i] : QLatin1Char('-');
        return letters;
    }

private slots:
    void init()
    {
        f = std::make_unique<DbControlsFixture>();
    }

    void cleanup()
    {
        // The fixture takes the navigator down with its window, so the pointer is dropped first.
        nav = nullptr;
        f.reset();
    }

    void buttonsAreEqualAndTakeNoFocus()
    {
        Start(f->goodsSource);
        QCOMPARE(nav->VisibleButtons(), EditorButtons);
        QCOMPARE(nav->VisibleButtonNames(), QStringLiteral("First,Prior,Next,Last,Insert,Delete,Refresh"));
        QCOMPARE(nav->focusPolicy(), Qt::NoFocus);
        int x = 0;
        for (TNavigateButton b : EditorButtons) {
            QToolButton *button = nav->Button(b);
            QVERIFY(button->isVisible());
            // The left edges run 0, 31, 62 and so on to 186, and the last button ends at 217, the
            // full width.
            QCOMPARE(button->geometry(), QRect(x, 0, 31, 25));
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(button->toolTip().isEmpty());
            x += 31;
        }
        for (TNavigateButton b : {nbEdit, nbPost, nbCancel})
            QVERIFY(!nav->Button(b)->isVisible());

        // A .ui file names the buttons in a property.
        nav->setProperty("visibleButtons", QStringLiteral("nbPrior,nbNext"));
        // Two buttons now share the 217 pixels: 217 / 2 gives 108, so the second starts at 108 and
        // one pixel stays over.
        QCOMPARE(nav->VisibleButtons(), (QList<TNavigateButton>{nbPrior, nbNext}));
        QCOMPARE(nav->Button(nbNext)->geometry(), QRect(108, 0, 108, 25));

        // Clicking a button leaves the focus where it was.
        auto *box = new TDBEdit(&f->window);
        f->window.layout()->addWidget(box);
        box->show();
        box->setFocus();
        Click(nbNext);
        QVERIFY(box->hasFocus());
    }

    // Each row gives the clicks made after opening, the letters expected from Enabled() and the
    // record number, which counts from 1.
    void enabledStatesFollowTheDataset_data()
    {
        QTest::addColumn<QList<TNavigateButton>>("clicks");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<int>("recNo");
        QTest::newRow("opened: at the beginning") << QList<TNavigateButton>{} << "--NLIDR" << 1;
        QTest::newRow("Next") << QList{nbNext} << "FPNLIDR" << 2;
        // Last turns Next and Last off at once, unlike stepping onto the same row with Next.
        QTest::newRow("Last") << QList{nbLast} << "FP--IDR" << 3;
        // Arriving on row 3 does not yet count as the end. It takes one more Next, which finds no
        // row and leaves the number at 3, as the following case shows.
        QTest::newRow("Next onto the last row") << QList{nbNext, nbNext} << "FPNLIDR" << 3;
        QTest::newRow("Next past the last row") << QList{nbNext, nbNext, nbNext} << "FP--IDR" << 3;
        QTest::newRow("Last, Prior") << QList{nbLast, nbPrior} << "FPNLIDR" << 2;
        QTest::newRow("Next, First") << QList{nbNext, nbFirst} << "--NLIDR" << 1;
        // The first Prior goes from row 2 to row 1; the second finds no row before it and the
        // dataset is at its beginning.
        QTest::newRow("Next, Prior, Prior") << QList{nbNext, nbPrior, nbPrior} << "--NLIDR" << 1;
        // The new row goes in before the current one and takes its number, so RecNo stays 2.
        QTest::newRow("Insert: a new row") << QList{nbNext, nbInsert} << "FPNLIDR" << 2;
    }

    void enabledStatesFollowTheDataset()
    {
        QFETCH(QList<TNavigateButton>, clicks);
        QFETCH(QString, enabled);
        QFETCH(int, recNo);
        Start(f->goodsSource);
        for (TNavigateButton button : clicks)
            Click(button);
        QCOMPARE(Enabled(), enabled);
        QCOMPARE(f->goods.RecNo(), recNo);
        QVERIFY(f->errors.isEmpty());
    }

    void emptyAndClosedDatasets()
    {
        Start(f->notesSource);
        // With no rows there is nothing to move to or delete, so only Insert and Refresh are left
        // on.
        QCOMPARE(Enabled(), QStringLiteral("----I-R"));
        Click(nbInsert);
        QCOMPARE(f->notes.State(), TDataSetState::dsInsert);
        QCOMPARE(Enabled(), QStringLiteral("FPNLIDR"));
        Click(nbDelete); // on a new row Delete only drops it
        QCOMPARE(f->notes.State(), TDataSetState::dsBrowse);
        QCOMPARE(Enabled(), QStringLiteral("----I-R"));

        // The same navigator is handed another source and has to take over that dataset's state
        // without being rebuilt.
        nav->SetDataSource(&f->goodsSource);
        QCOMPARE(Enabled(), QStringLiteral("--NLIDR"));
        f->goods.Close();
        QCOMPARE(Enabled(), QStringLiteral("-------"));
        f->goods.Open();
        QCOMPARE(Enabled(), QStringLiteral("--NLIDR"));
        nav->SetDataSource(nullptr);
        QCOMPARE(Enabled(), QStringLiteral("-------"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("OK") << true << QStringList{"Телевизор", "Утюг"};
        QTest::newRow("Cancel") << false << QStringList{"Телевизор", "Холодильник", "Утюг"};
    }

    void deleteAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, names);
        // Set before the clicks, because the question is answered while the click on Delete is
        // still being handled.
        f->confirm.answer = answer;
        Start(f->goodsSource);
        Click(nbNext);
        Click(nbDelete);
        QCOMPARE(f->confirm.questions, QStringList{"Delete record?"});
        QCOMPARE(f->Column("Tovary", "Наименование"), names);
        // The cursor stays at the second place: after OK the third row has moved up into it, after
        // Cancel the row that was there is still current.
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Наименование"))->AsString(), names.value(1));
    }

    void insertAndRefresh()
    {
        Start(f->goodsSource);
        Click(nbNext);
        Click(nbInsert);
        QCOMPARE(f->goods.State(), TDataSetState::dsInsert);
        QCOMPARE(f->goods.RecNo(), 2);
        // The unposted new row is counted too: 3 + 1 = 4.
        QCOMPARE(f->goods.RecordCount(), 4);

        // Refresh settles (the untouched new row goes) and re-reads the rows.
        f->connection.Execute(QStringLiteral(R"(UPDATE "Tovary" SET "Цена" = 250 WHERE "Код" = 2)"));
        // The price was changed by a direct statement the dataset knows nothing of, so 250 can
        // only show up if the rows are read again.
        Click(nbRefresh);
        // The rows are read in the background, so the checks have to wait for that to finish.
        QVERIFY(User::WaitForBackgroundWork());
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        QCOMPARE(f->goods.RecordCount(), 3);
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Цена"))->AsInteger(), 250);
    }

    void failedActionGoesToTheErrorBox()
    {
        Start(f->goodsSource);
        f->goods.Edit();
        f->goods.FieldByName(QStringLiteral("Наименование"))->SetAsString(QStringLiteral("Радио"));
        f->connection.Execute(QStringLiteral(R"(DELETE FROM "Tovary" WHERE "Код" = 1)"));
        Click(nbNext); // the post finds no row to update
        // The error is recorded once and does not escape from the click. The dataset stays in edit
        // mode on row 1, so the move to the next row has not taken place.
        QCOMPARE(f->errors.size(), 1);
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        QCOMPARE(f->goods.RecNo(), 1);
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
