// The bound edit box: showing and following its field, starting edits, writing its text on
// leaving, refusing what the field cannot hold, Escape, and read-only or closed datasets.
#include "DbControlsFixture.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBEdit.h"
#include "support/ApplicationTestMain.h"

#include <QClipboard>
#include <QLayout>
#include <QGuiApplication>
#include <QTest>

#include <memory>

// A test binds boxes to the fixture's data, moves the focus and types, then looks in up to three
// places: the text of the box, the field in the dataset and the column in the database file. Where
// they differ shows how far a change has got: typed, written to the field, or posted.
class TestDBEdit : public QObject
{
    Q_OBJECT

private:
    // Replaced for each test and each data row, so dataset state, file contents and recorded
    // errors start afresh.
    std::unique_ptr<DbControlsFixture> f;

    // The window owns the box, which therefore dies with the fixture. The explicit show() matters
    // when the window is already on screen: a box added then would still be hidden when the test
    // gives it the focus.
    TDBEdit *Box(TDataSource &source, const QString &field)
    {
        auto *box = new TDBEdit(&f->window);
        box->SetDataField(field);
        box->SetDataSource(&source);
        f->window.layout()->addWidget(box);
        box->show();
        return box;
    }

    // Moves the focus as a click would; the box being left may keep it.
    static void Focus(QWidget *widget) { widget->setFocus(Qt::MouseFocusReason); }

private slots:
    void init()
    {
        f = std::make_unique<DbControlsFixture>();
    }

    // Without this, the assignment in init would build the next fixture while the old one still
    // exists, and two windows and two error recorders would overlap.
    void cleanup() { f.reset(); }

    void followsTheCurrentRow()
    {
        TDBEdit *box = Box(f->goodsSource, QStringLiteral("Наименование"));
        QCOMPARE(box->text(), QStringLiteral("Телевизор"));
        f->goods.Next();
        QCOMPARE(box->text(), QStringLiteral("Холодильник"));
        f->goods.Last();
        QCOMPARE(box->text(), QStringLiteral("Утюг"));
        f->goods.Edit();
        // The field is changed by code, not through the box, and the box must show it at once;
        // Cancel then brings back the stored text.
        f->goods.FieldByName(QStringLiteral("Наименование"))->SetAsString(QStringLiteral("Гладильник"));
        QCOMPARE(box->text(), QStringLiteral("Гладильник"));
        f->goods.Cancel();
        QCOMPARE(box->text(), QStringLiteral("Утюг"));

        // Re-bound to another field and another source, the box shows that at once.
        box->SetDataField(QStringLiteral("Модель"));
        QCOMPARE(box->text(), QStringLiteral("У-3"));
        // Until the next line the box asks the goods for a field of the suppliers, and this must
        // pass without an exception.
        box->SetDataField(QStringLiteral("Name"));
        box->SetDataSource(&f->suppliersSource);
        QCOMPARE(box->text(), QStringLiteral("Альфа"));
    }

    // Three ways for typed text to leave the box; posted tells whether it must have reached the
    // database file as well.
    void typedTextIsWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("posted");
        QTest::newRow("focus leaves the box: written, not posted") << "focus" << false;
        QTest::newRow("the dataset posts") << "post" << true;
        QTest::newRow("the dataset moves: settled") << "move" << true;
    }

    void typedTextIsWritten()
    {
        QFETCH(QString, how);
        QFETCH(bool, posted);
        TDBEdit *box = Box(f->goodsSource, QStringLiteral("Наименование"));
        QVERIFY(f->ShowWindow());
        Focus(box);
        // Puts the caret behind the text with nothing selected, so typing appends to the name and
        // does not replace it.
        box->end(false);
        // Focus alone must not start an edit; the typing that follows does.
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);
        User::Type(QStringLiteral(" «Рубин» ё"));
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        // Nothing is written while the user types.
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Наименование"))->AsString(), QStringLiteral("Телевизор"));
        QVERIFY(!f->goods.Modified());

        // In the last two cases the focus stays in the box, so Post and Next have to fetch the
        // pending text from it before the row is stored.
        if (how == QLatin1String("focus"))
            Focus(f->elsewhere);
        else if (how == QLatin1String("post"))
            f->goods.Post();
        else
            f->goods.Next();

        const QString typed = QStringLiteral("Телевизор «Рубин» ё");
        // Read from the file, not from the dataset. Value 0 is the first row in key order, the one
        // being edited.
        QCOMPARE(f->Column("Tovary", "Наименование").value(0), posted ? typed : QStringLiteral("Телевизор"));
        if (!posted) {
            QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
            QVERIFY(f->goods.Modified());
            QCOMPARE(f->goods.FieldByName(QStringLiteral("Наименование"))->AsString(), typed);
        }
        QVERIFY(f->errors.isEmpty());
    }

    void typingIntoAnEmptyDatasetStartsANewRow()
    {
        TDBEdit *box = Box(f->notesSource, QStringLiteral("Текст"));
        QVERIFY(f->ShowWindow());
        Focus(box);
        User::Type(QStringLiteral("Заметка"));
        // There is no row to edit, so the first key has to open a new one, and the state is
        // dsInsert and not dsEdit.
        QCOMPARE(f->notes.State(), TDataSetState::dsInsert);
        f->notes.Post();
        QCOMPARE(f->Column("Notes", "Текст"), QStringList{QStringLiteral("Заметка")});
    }

    // Keys are judged one by one, not as a number: +-7 can be typed although it is no integer. In
    // (12) the brackets are dropped and the digits stay.
    void integerKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Where editing is false, shown is not used: the box must still hold the old 100.
        QTest::addColumn<bool>("editing");
        QTest::newRow("digits") << "42" << "42" << true;
        QTest::newRow("signs") << "+-7" << "+-7" << true;
        QTest::newRow("letters and blanks beep") << "a b" << "" << false;
        QTest::newRow("brackets among digits") << "(12)" << "12" << true;
        QTest::newRow("Cyrillic letter") << "Ж" << "" << false;
    }

    void integerKeys()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, editing);
        TDBEdit *box = Box(f->goodsSource, QStringLiteral("Цена"));
        QVERIFY(f->ShowWindow());
        Focus(box);
        box->selectAll();
        User::Press(Qt::Key_Delete); // the first accepted key: editing starts
        // Back to browsing with the stored 100, so that an edit seen at the end can come only from
        // the typed keys.
        f->goods.Cancel();
        QCOMPARE(box->text(), QStringLiteral("100"));
        box->selectAll();
        User::Type(typed);
        // All the text was selected, so the first accepted key replaces 100, while a refused key
        // must leave both the text and the dataset state alone.
        QCOMPARE(box->text(), editing ? shown : QStringLiteral("100"));
        QCOMPARE(f->goods.IsEditing(), editing);
    }

    void pastedTextMustFitTheField()
    {
        TDBEdit *price = Box(f->goodsSource, QStringLiteral("Цена"));
        TDBEdit *model = Box(f->goodsSource, QStringLiteral("Модель"));
        QVERIFY(f->ShowWindow());

        QGuiApplication::clipboard()->setText(QStringLiteral("12a"));
        Focus(price);
        price->selectAll();
        // A paste is taken whole or not at all: 12a is not reduced to 12, although typing the same
        // keys would drop the letter.
        User::Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(price->text(), QStringLiteral("100"));
        QGuiApplication::clipboard()->setText(QStringLiteral("250"));
        // There is no new selectAll, so the refused paste must have left the selection in place.
        // With the selection lost and the caret at the end, the result would be 100250.
        User::Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(price->text(), QStringLiteral("250"));

        // Six letters for a field of five. Typing would stop after the fifth, but the paste is
        // refused and the old model stays.
        QGuiApplication::clipboard()->setText(QStringLiteral("АБВГДЕ"));
        Focus(model);
        model->selectAll();
        User::Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(model->text(), QStringLiteral("ТВ-1"));
    }

    // A line break or a tab cannot be in one line: pasted, each becomes the space the box
    // shows, and that is what the field and the database get.
    void pastedLineBreaksAndTabsBecomeSpaces()
    {
        TDBEdit *name = Box(f->goodsSource, QStringLiteral("Наименование"));
        TDBEdit *price = Box(f->goodsSource, QStringLiteral("Цена"));
        QVERIFY(f->ShowWindow());
        QGuiApplication::clipboard()->setText(QStringLiteral("Телевизор\r\nSamsung\tUE43"));
        Focus(name);
        name->selectAll();
        User::Press(Qt::Key_V, Qt::ControlModifier);
        // The carriage return and the line feed are two characters and give two spaces; the tab
        // gives one.
        QCOMPARE(name->text(), QStringLiteral("Телевизор  Samsung UE43"));
        // In a number a space is no digit: the paste is refused.
        QGuiApplication::clipboard()->setText(QStringLiteral("25\n0"));
        Focus(price);
        price->selectAll();
        User::Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(price->text(), QStringLiteral("100"));
        f->goods.Post();
        QCOMPARE(f->Column(QStringLiteral("Tovary"), QStringLiteral("Наименование")).first(),
                 QStringLiteral("Телевизор  Samsung UE43"));
        QVERIFY(f->errors.isEmpty());
    }

    // Whenever it is not being edited, a box too narrow for its text shows its beginning: when
    // the row moves under it, once it is left after typing at the end, and when its window is
    // shown again.
    void boxNotBeingEditedShowsTheStartOfItsText()
    {
        TDBEdit *name = Box(f->goodsSource, QStringLiteral("Наименование"));
        // Narrow enough that the names do not fit, so it matters which part is in view.
        name->setFixedWidth(50);
        QVERIFY(f->ShowWindow());
        // Asks for the caret before the first character and, in the coordinates of the box, no
        // further right than 6 pixels.
        const auto showsTheStart = [name] {
            return name->cursorPosition() == 0 && name->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <= 6;
        };
        f->goods.Next();
        QCOMPARE(name->text(), QStringLiteral("Холодильник"));
        QVERIFY(showsTheStart());

        Focus(name);
        name->end(false);
        User::Type(QStringLiteral(" двухкамерный"));
        // While the user types, the caret stays at the end. This also proves that the check can
        // fail.
        QVERIFY(!showsTheStart());
        User::Press(Qt::Key_Tab);
        QVERIFY(!name->hasFocus());
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Наименование"))->AsString(), QStringLiteral("Холодильник двухкамерный"));
        QVERIFY(showsTheStart());

        Focus(name);
        name->end(false);
        // The box has the focus and its caret is at the end, but nothing was typed since the last
        // write. The return to the start must not depend on there being text to write.
        f->window.hide();
        QVERIFY(f->ShowWindow());
        f->elsewhere->setFocus(Qt::TabFocusReason);
        QVERIFY(showsTheStart());
        QVERIFY(f->errors.isEmpty());
    }

    void refusedIntegerKeepsTheFocus()
    {
        TDBEdit *price = Box(f->goodsSource, QStringLiteral("Цена"));
        QVERIFY(f->ShowWindow());
        Focus(price);
        price->selectAll();
        // Each of these keys is allowed in an integer field; only the conversion of the whole text
        // on leaving finds that it is no number.
        User::Type(QStringLiteral("1-2"));
        Focus(f->elsewhere);

        QCOMPARE(f->errors, QStringList{QStringLiteral("'1-2' is not a valid integer value for field 'Цена'")});
        // The focus has to be back in the box, with its text selected for retyping, while the
        // field keeps 100 and the row stays in edit.
        QCOMPARE(QApplication::focusWidget(), price);
        QCOMPARE(price->text(), QStringLiteral("1-2"));
        QCOMPARE(price->selectedText(), QStringLiteral("1-2"));
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Цена"))->AsInteger(), 100);
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);

        // The same text refused again when the dataset posts: the post does not happen.
        f->errors.clear();
        try {
            // Called from code, the refusal reaches the caller as an exception, whereas leaving
            // the box reported it as an error text.
            f->goods.Post();
            QFAIL("the post should have been refused");
        } catch (const std::exception &) {
        }
        QCOMPARE(f->Column("Tovary", "Цена").value(0), QStringLiteral("100"));

        // Corrected, the text goes in on leaving.
        price->selectAll();
        User::Type(QStringLiteral("-12"));
        Focus(f->elsewhere);
        // Empty since the clear above, so this covers the refused post too: its exception was not
        // also reported as an error text.
        QVERIFY(f->errors.isEmpty());
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Цена"))->AsInteger(), -12);
    }

    void escapeShowsTheFieldAgain()
    {
        TDBEdit *name = Box(f->goodsSource, QStringLiteral("Наименование"));
        TDBEdit *model = Box(f->goodsSource, QStringLiteral("Модель"));
        QVERIFY(f->ShowWindow());
        Focus(model);
        model->selectAll();
        User::Type(QStringLiteral("М-5"));
        // Leaving the model box writes its text to the row, so the row already holds a change when
        // Escape is pressed in the other box.
        Focus(name);
        name->selectAll();
        User::Type(QStringLiteral("Радио"));
        User::Press(Qt::Key_Escape);

        QCOMPARE(name->text(), QStringLiteral("Телевизор"));
        QCOMPARE(name->selectedText(), QStringLiteral("Телевизор"));
        // The row is not cancelled: the other box's change stays.
        QCOMPARE(f->goods.State(), TDataSetState::dsEdit);
        QCOMPARE(f->goods.FieldByName(QStringLiteral("Модель"))->AsString(), QStringLiteral("М-5"));
        // The text dropped by Escape must not be written on leaving; the file is checked for the
        // old name after the post.
        Focus(f->elsewhere);
        f->goods.Post();
        QCOMPARE(f->Column("Tovary", "Наименование").value(0), QStringLiteral("Телевизор"));
        QCOMPARE(f->Column("Tovary", "Модель").value(0), QStringLiteral("М-5"));
    }

    // The field holds five characters. In the second row 𝔸, 𝔹, 𝔻 and 𝔼 take two QChar units each
    // and ℂ takes one, nine units for five characters. A limit of five units would already stop
    // after ℂ.
    void textIsAtMostTheFieldSize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Cyrillic") << "АБВГДЕЖ" << "АБВГД";
        // Characters outside the Basic Multilingual Plane count once each.
        QTest::newRow("surrogate pairs") << "𝔸𝔹ℂ𝔻𝔼𝔽" << "𝔸𝔹ℂ𝔻𝔼";
    }

    void textIsAtMostTheFieldSize()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TDBEdit *model = Box(f->goodsSource, QStringLiteral("Модель"));
        QVERIFY(f->ShowWindow());
        Focus(model);
        model->selectAll();
        User::Type(typed);
        QCOMPARE(model->text(), shown);
        Focus(f->elsewhere);
        f->goods.Post();
        // The file must hold the same five characters as the box, with no surrogate pair split on
        // the way.
        QCOMPARE(f->Column("Tovary", "Модель").value(0), shown);
    }

    void readOnlyFieldOrClosedDatasetTakesNoTyping()
    {
        TDBEdit *key = Box(f->goodsSource, QStringLiteral("Код"));
        QVERIFY(f->ShowWindow());
        QCOMPARE(key->text(), QStringLiteral("1"));
        QVERIFY(key->isReadOnly());
        Focus(key);
        User::Type(QStringLiteral("7"));
        // Backspace is tried as well as a digit, since a key that deletes must be refused just
        // like one that inserts.
        User::Press(Qt::Key_Backspace);
        QCOMPARE(key->text(), QStringLiteral("1"));
        QCOMPARE(f->goods.State(), TDataSetState::dsBrowse);

        TDBEdit *name = Box(f->goodsSource, QStringLiteral("Наименование"));
        f->goods.Close();
        QCOMPARE(name->text(), QString());
        QVERIFY(name->isReadOnly());
        // The box can still be given the focus while the dataset is closed. Typing and leaving
        // must then neither change the text nor try to write it, or an error would be recorded.
        Focus(name);
        User::Type(QStringLiteral("Текст"));
        QCOMPARE(name->text(), QString());
        Focus(f->elsewhere);
        QVERIFY(f->errors.isEmpty());

        // The box stays bound while the dataset is closed, so opening it again is enough to bring
        // back the text of the first row and allow typing.
        f->goods.Open();
        QCOMPARE(name->text(), QStringLiteral("Телевизор"));
        QVERIFY(!name->isReadOnly());
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
