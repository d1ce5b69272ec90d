/*
 * Shows real windows and drives them with simulated mouse and keyboard input to check forms, their
 * controls, message boxes, the binding of data sources and the layout of controls. Tests that
 * depend on focus first wait until the window is active. A modal form or message box blocks its
 * caller, so its test registers a callback beforehand; the callback looks at the window, closes it
 * and leaves what it saw in local variables that are compared after the call returns. Small helper
 * classes stand in for application forms and controls, and several of them log their calls so that
 * the order can be checked.
 */
#include "support/ApplicationTestMain.h"
#include "support/ErrorRecorder.h"
#include "support/UserInput.h"

#include "platform/db/dataset/TDataSource.h"
#include "platform/ui/TButton.h"
#include "platform/ui/TControlLayout.h"
#include "platform/ui/TDataAware.h"
#include "platform/db/dataset/TDataModule.h"
#include "platform/ui/TEdit.h"
#include "platform/ui/TForm.h"
#include "platform/ui/TFormBinder.h"
#include "platform/ui/TGroupBox.h"
#include "platform/ui/TLabel.h"
#include "platform/ui/TMessageBox.h"
#include "platform/ui/TMessageText.h"
#include "platform/ui/TRadioButton.h"

#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// An edit box, a label, two radio buttons and a button, in that tab order, with the handlers
// counting what they were called for.
class ControlsForm : public TForm
{
public:
    // The children are created in the order the tab key is to follow. The handlers are connected
    // last, so setting up the controls logs nothing.
    ControlsForm()
    {
        Edit1 = new TEdit(this);
        Edit1->setGeometry(8, 8, 100, 21);
        Label1 = new TLabel(this);
        Label1->setGeometry(8, 32, 100, 13);
        RadioButton1 = new TRadioButton(this);
        RadioButton1->setGeometry(8, 50, 100, 17);
        RadioButton2 = new TRadioButton(this);
        RadioButton2->setGeometry(8, 70, 100, 17);
        Button1 = new TButton(this);
        Button1->setGeometry(8, 100, 75, 25);
        ConnectGuarded(RadioButton1, &TRadioButton::Click, this, &ControlsForm::RadioButton1Click);
        ConnectGuarded(RadioButton2, &TRadioButton::Click, this, &ControlsForm::RadioButton2Click);
        ConnectGuarded(Button1, &QPushButton::clicked, this, &ControlsForm::Button1Click);
        ConnectGuarded(Edit1, &QLineEdit::textChanged, this, &ControlsForm::Edit1Change);
        // The form watches the box from outside, so its loss of focus can be put in the same log
        // as the handler calls, and in order with them.
        Edit1->installEventFilter(this);
    }
    void RadioButton1Click() { log.append("RadioButton1Click"); }
    void RadioButton2Click() { log.append("RadioButton2Click"); }
    void Button1Click()
    {
        // The focus is read at the moment the handler runs, which tells whether it had moved
        // before the click. The name is empty unless the test has given the control an object
        // name.
        log.append(QStringLiteral("Button1Click focus=") + (focusWidget() ? focusWidget()->objectName() : "none"));
    }
    void Edit1Change() { log.append("Edit1Change " + Edit1->text()); }

    // Only takes note of the event and hands it on, so the box behaves as it would without the
    // filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (logFocus && watched == Edit1 && event->type() == QEvent::FocusOut)
            log.append("Edit1 lost focus");
        return TForm::eventFilter(watched, event);
    }

    TEdit *Edit1;
    TLabel *Label1;
    TRadioButton *RadioButton1;
    TRadioButton *RadioButton2;
    TButton *Button1;
    QStringList log;
    // Off at first, so that the other tests find nothing but handler calls in the log.
    bool logFocus = false;
};

// An edit box that, when told to, takes the focus back as soon as it loses it (as a bound box
// does when its field refuses the text).
class RefusingEdit : public TEdit
{
public:
    using TEdit::TEdit;
    // Can be switched while the form is shown, so one test can try the same click with and without
    // the refusal.
    bool refuse = false;

protected:
    // The base class finishes its own handling of the loss first; the focus is then taken back
    // before the event returns to whoever moved it.
    void focusOutEvent(QFocusEvent *event) override
    {
        TEdit::focusOutEvent(event);
        if (refuse)
            setFocus();
    }
};

// A data-aware control for the binder: records what it was given, in order.
class AwareWidget : public QWidget, public TDataAware
{
public:
    using QWidget::QWidget;
    // A null source is logged as "source " with nothing after it, so clearing the source would
    // still leave an entry.
    void SetDataSource(TDataSource *source) override
    {
        m_source = source;
        calls.append("source " + (source ? source->objectName() : QString()));
    }
    TDataSource *DataSource() const override { return m_source; }
    void SetDataField(const QString &name) override { calls.append("field " + name); }
    QStringList calls;

private:
    TDataSource *m_source = nullptr;
};

// Holds the one data source the binder tests refer to. The binder is handed only the form, so a
// module merely has to exist while Bind() runs.
class BindingModule : public TDataModule
{
public:
    BindingModule()
    {
        DSTest = new TDataSource(this);
        // Controls refer to a source by its object name, so without this line "DSTest" could not
        // be found.
        DSTest->setObjectName("DSTest");
    }
    TDataSource *DSTest;
};

// The window must already be active, since the result is the focused widget of the whole
// application. It is null when nothing has the focus.
QWidget *FocusAfterTab(QWidget *from)
{
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Tab);
    return QApplication::focusWidget();
}

} // namespace

class TstForms : public QObject
{
    Q_OBJECT
private slots:
    void formIsCreatedHiddenWithItsBoundsAndLook();
    void showTwiceKeepsOneWindowAndBringsItToTheFront();
    void closingHidesAndShowBringsTheSameWindowBack();
    void showModalBlocksOtherWindowsUntilClosed();
    void modalResultClosesAndIsReturned();
    void showModalOnAVisibleFormFails();
    void radioHandlerRunsOnlyWhenBecomingChecked();
    void radioButtonsAreTabStopsOnlyWhileChecked();
    void radioGroupsArePerParent();
    void buttonTakesTheFocusBeforeItsClickRuns_data();
    void buttonTakesTheFocusBeforeItsClickRuns();
    void buttonDoesNotClickWhenTheFocusIsKept();
    void editChangeRunsOnEveryChangeOfText();
    void confirmBoxAnswers_data();
    void confirmBoxAnswers();
    void confirmBoxLook();
    void confirmBoxHookAnswersInstead();
    void boxStandsForTheActiveWindowAndGivesTheFocusBack_data();
    void boxStandsForTheActiveWindowAndGivesTheFocusBack();
    void boxWhileNoWindowIsActiveStandsForTheLastActiveOne();
    void boxWrapsLongTextsAndHasOnlyACloseButton();
    void modalFormStandsInFrontOfItsOpenerAndListFormsOfNone();
    void ctrlTabMovesOnFromAnyControl();
    void editNotBeingEditedShowsTheStartOfItsText();
    void binderHandsControlsTheirSourceAndField();
    void binderRejectsUnknownSourcesAndPlainControls();
    void binderLeavesOtherFormsAlone();
    void controlsKeepTheirPlacesInsideTheClientArea();
    void unknownAlignIsAnError();
};

void TstForms::formIsCreatedHiddenWithItsBoundsAndLook()
{
    TForm form;
    form.SetBounds(464, 170, 290, 380);
    QVERIFY(!form.isVisible());
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Compared with the frame, not the client area: the bounds given to SetBounds() include the
    // title bar and borders.
    QCOMPARE(form.frameGeometry(), QRect(464, 170, 290, 380));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pointSize(), 8);
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    QCOMPARE(QFontInfo(form.font()).pixelSize(), 11);
    // The colours are left to the style and the desktop.
    QCOMPARE(form.palette(), QApplication::palette(&form));
    const Qt::WindowFlags flags = form.windowHandle()->flags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // An empty minimum and the largest possible maximum mean the user may resize the form freely.
    QVERIFY(form.minimumSize().isEmpty() && form.maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Controls inherit the form's font.
    TButton button(&form);
    QCOMPARE(button.font().family(), QStringLiteral("MS Sans Serif"));
}

void TstForms::showTwiceKeepsOneWindowAndBringsItToTheFront()
{
    TForm first, second;
    first.Show();
    QVERIFY(QTest::qWaitForWindowActive(&first));
    second.Show();
    QVERIFY(QTest::qWaitForWindowActive(&second));
    // Counted with both forms shown, so a second window made by the repeated Show() would raise
    // the number.
    const int windows = QApplication::topLevelWidgets().size();
    first.Show();
    QVERIFY(QTest::qWaitForWindowActive(&first));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    // Bringing one form to the front must not hide the other.
    QVERIFY(second.isVisible());
}

void TstForms::closingHidesAndShowBringsTheSameWindowBack()
{
    TForm main;
    auto *list = new TForm(&main);
    // Turns null if closing deletes the form, which a plain pointer could not tell.
    QPointer<TForm> alive(list);
    auto *edit = new TEdit(list);
    list->Show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    edit->setText("search");
    QVERIFY(list->close());
    QVERIFY(!list->isVisible());
    QVERIFY(alive);
    list->Show();
    QVERIFY(list->isVisible());
    // The typed text is still there, so it is the same edit box and not a newly built one.
    QCOMPARE(edit->text(), QStringLiteral("search"));
}

void TstForms::showModalBlocksOtherWindowsUntilClosed()
{
    ControlsForm main;
    main.Show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    auto *editor = new TForm(&main);
    editor->SetBounds(300, 200, 200, 100);

    bool modalWhileShown = false;
    QStringList logWhileBlocked;
    // Queued before ShowModal() and run by the event loop that call starts, which is the only
    // chance to act while the form is modal.
    QTimer::singleShot(0, [&] {
        modalWhileShown = QApplication::activeModalWidget() == editor && editor->isVisible();
        // A real click through the main window's native window is refused while modal.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, main.Button1->geometry().center());
        // Copied now, because the main window gets a click later that does reach its handler.
        logWhileBlocked = main.log;
        editor->close();
    });
    const int result = editor->ShowModal();
    QVERIFY(modalWhileShown);
    QCOMPARE(logWhileBlocked, QStringList{});
    // Closing the window without setting a result counts as cancelling.
    QCOMPARE(result, int(mrCancel));
    QVERIFY(!editor->isVisible());
    // The modality has to be undone afterwards, or a later plain Show() of the same form would
    // block the other windows.
    QCOMPARE(editor->windowModality(), Qt::NonModal);

    QVERIFY(QTest::qWaitForWindowActive(&main));
    // The same click as before now gets through, which shows that it was the modal form that held
    // it back and not a wrong position.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, main.Button1->geometry().center());
    QCOMPARE(main.log.size(), 1);
}

void TstForms::modalResultClosesAndIsReturned()
{
    TForm editor;
    // Setting a result is enough to end the modal run; the callback does not close the form
    // itself.
    WhenModalShown([&](QWidget *) { editor.SetModalResult(mrOk); });
    QCOMPARE(editor.ShowModal(), int(mrOk));
    QVERIFY(!editor.isVisible());
    // A second run starts without the old result.
    WhenModalShown([&](QWidget *) { editor.close(); });
    // Were the mrOk of the first run kept, it would be returned here again.
    QCOMPARE(editor.ShowModal(), int(mrCancel));
}

void TstForms::showModalOnAVisibleFormFails()
{
    TForm form;
    form.Show();
    // The call must fail at once and leave the form as it was. If it went on into a modal loop,
    // nothing here would end it.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, form.ShowModal());
    QVERIFY(form.isVisible());
}

void TstForms::radioHandlerRunsOnlyWhenBecomingChecked()
{
    ControlsForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(!form.RadioButton1->isChecked() && !form.RadioButton2->isChecked());

    QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
    QCOMPARE(form.log, QStringList{"RadioButton1Click"});
    // A click on the button that is already checked changes nothing, so the log keeps its single
    // entry.
    QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
    QVERIFY(form.RadioButton1->isChecked());
    QCOMPARE(form.log, QStringList{"RadioButton1Click"});

    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    QVERIFY(!form.RadioButton1->isChecked() && form.RadioButton2->isChecked());
    // RadioButton1 was unchecked by this click, yet only the button that became checked has logged
    // a call.
    QCOMPARE(form.log, (QStringList{"RadioButton1Click", "RadioButton2Click"}));

    // Arrow keys move to the other button of the group and check it.
    QTest::keyClick(form.RadioButton2, Qt::Key_Up);
    QVERIFY(form.RadioButton1->isChecked());
    QCOMPARE(form.log.last(), QStringLiteral("RadioButton1Click"));
}

void TstForms::radioButtonsAreTabStopsOnlyWhileChecked()
{
    ControlsForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // None checked: Tab passes the label and the whole group by.
    QCOMPARE(FocusAfterTab(form.Edit1), form.Button1);
    // Backwards the group is passed by in the same way, from the button straight to the edit box.
    QTest::keyClick(form.Button1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.Edit1);

    // Checked by the program and not by a click, which is enough to make this button the tab stop
    // of its group.
    form.RadioButton2->setChecked(true);
    QCOMPARE(FocusAfterTab(form.Edit1), form.RadioButton2);
    QTest::keyClick(form.RadioButton2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
}

void TstForms::radioGroupsArePerParent()
{
    TForm form;
    auto *group1 = new TGroupBox(&form);
    auto *group2 = new TGroupBox(&form);
    group2->move(0, 100);
    auto *a = new TRadioButton(group1);
    auto *b = new TRadioButton(group1);
    auto *c = new TRadioButton(group2);
    a->setChecked(true);
    c->setChecked(true);
    // Were the buttons one group across the form, checking c would have unchecked a.
    QVERIFY(a->isChecked() && c->isChecked());
    b->setChecked(true);
    QVERIFY(!a->isChecked() && b->isChecked() && c->isChecked());
    // Positions inside a group box are relative to it.
    c->move(5, 7);
    // The second group box stands at 0,100, so 5,7 inside it is 5,107 on the form.
    QCOMPARE(c->mapTo(&form, QPoint(0, 0)), QPoint(5, 107));
}

void TstForms::buttonTakesTheFocusBeforeItsClickRuns_data()
{
    // 0 sends the click to the button itself; 1 sends it to the native window, so that Qt has to
    // find the button under the mouse as it does for a real click.
    QTest::addColumn<int>("how");
    QTest::newRow("mouse") << 0;
    QTest::newRow("mouse through the window") << 1;
}

void TstForms::buttonTakesTheFocusBeforeItsClickRuns()
{
    QFETCH(int, how);
    ControlsForm form;
    form.Edit1->setObjectName("Edit1");
    form.Button1->setObjectName("Button1");
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    // Switched on only after the box has the focus, so the log starts with the click.
    form.logFocus = true;
    if (how == 0)
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    else
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, form.Button1->geometry().center());
    // The order is the point: a box that checks or stores its text on losing the focus has done so
    // before the button's handler runs.
    QCOMPARE(form.log, (QStringList{"Edit1 lost focus", "Button1Click focus=Button1"}));

    // The focused button clicks on Space, Enter and Return.
    form.log.clear();
    QTest::keyClick(form.Button1, Qt::Key_Space);
    QTest::keyClick(form.Button1, Qt::Key_Return);
    QTest::keyClick(form.Button1, Qt::Key_Enter);
    // One click for each of the three keys.
    QCOMPARE(form.log.size(), 3);
}

void TstForms::buttonDoesNotClickWhenTheFocusIsKept()
{
    TForm form;
    auto *edit = new RefusingEdit(&form);
    auto *button = new TButton(&form);
    button->move(0, 40);
    int clicks = 0;
    ConnectGuarded(button, &QPushButton::clicked, &form, [&] { ++clicks; });
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    edit->refuse = true;
    // The edit box takes the focus back while the mouse press is being handled, so the button is
    // left without it and must drop the click.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(clicks, 0);
    // With the refusal off the same click moves the focus and counts, so the zero before was due
    // to the kept focus.
    edit->refuse = false;
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    QCOMPARE(QApplication::focusWidget(), button);
    QCOMPARE(clicks, 1);
}

void TstForms::editChangeRunsOnEveryChangeOfText()
{
    ControlsForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    User::Type(form.Edit1, QStringLiteral("ёab"));
    QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    QTest::keyClick(form.Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.Edit1, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
    // Typing gives three changes and Backspace the fourth. Ctrl+A only selects and adds none,
    // Ctrl+X empties the box in one change, and Ctrl+V puts "ёa" back in one change, which makes
    // six.
    QCOMPARE(form.log, (QStringList{"Edit1Change ё", "Edit1Change ёa", "Edit1Change ёab",
                                    "Edit1Change ёa", "Edit1Change ", "Edit1Change ёa"}));
}

void TstForms::confirmBoxAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter") << "Return" << true;
    QTest::newRow("click OK") << "OK" << true;
    QTest::newRow("click Cancel") << "Cancel" << false;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("close box") << "close" << false;
}

void TstForms::confirmBoxAnswers()
{
    QFETCH(QString, action);
    QFETCH(bool, answer);
    // Has to be registered before ConfirmBox(), which returns only when the box has been answered.
    WhenMessageBoxShown([action](QMessageBox *box) {
        if (action == "Return")
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == "close")
            box->close();
        else
            QTest::mouseClick(box->button(action == "OK" ? QMessageBox::Ok : QMessageBox::Cancel), Qt::LeftButton);
    });
    QCOMPARE(ConfirmBox(QStringLiteral("Delete record?")), answer);
}

void TstForms::confirmBoxLook()
{
    TForm other;
    // A small window in the corner of the screen: a box centred on it would be far from the
    // screen's centre, which is checked below.
    other.SetBounds(0, 0, 100, 100);
    other.Show();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool okIsDefault = false;
    QPoint centre, screenCentre;
    // Everything is read here, while the box is up; after ConfirmBox() has returned there is no
    // box left to ask.
    WhenMessageBoxShown([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // The ampersand that marks a keyboard shortcut is taken out, so the captions compare as
        // they are seen.
        for (QAbstractButton *b : box->buttons())
            buttons.append(b->text().remove('&'));
        okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
        centre = box->frameGeometry().center();
        screenCentre = box->screen()->availableGeometry().center();
        box->reject();
    });
    ConfirmBox(QStringLiteral("Delete record?"));
    QCOMPARE(title, QStringLiteral("Confirm"));
    QCOMPARE(text, QStringLiteral("Delete record?"));
    QCOMPARE(icon, QMessageBox::Question);
    // The order of the buttons depends on the platform's style, so only the set of captions is
    // compared.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Cancel", "OK"}));
    QVERIFY(okIsDefault);
    // Sizes that cannot be halved evenly shift a centre by a pixel, so a distance of up to 2,
    // across and down added together, is accepted.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QString("box centre %1,%2, screen centre %3,%4").arg(centre.x()).arg(centre.y())
                            .arg(screenCentre.x()).arg(screenCentre.y())));
}

void TstForms::confirmBoxHookAnswersInstead()
{
    QStringList asked;
    // Answers yes to the first question and no to the second, so both answers are seen to come
    // from the hook. No box appears that somebody would have to close.
    SetConfirmBoxAnswer([&](const QString &message) { asked.append(message); return asked.size() == 1; });
    QVERIFY(ConfirmBox("Delete record?"));
    QVERIFY(!ConfirmBox("Delete record?"));
    // The hook refers to the local list and must be taken out before the list goes; left in place,
    // it would also answer the boxes of later tests.
    SetConfirmBoxAnswer({});
    QCOMPARE(asked.size(), 2);
}

void TstForms::boxStandsForTheActiveWindowAndGivesTheFocusBack_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("answer");
    QTest::newRow("error box, Return") << "error" << "Return";
    QTest::newRow("confirmation box, Escape") << "confirm" << "Escape";
    QTest::newRow("confirmation box, closed") << "confirm" << "close";
}

// A box asked for from a window other than the main one is transient for that window, in its
// font; when it closes, that window is active again with the focus in the box it was in.
void TstForms::boxStandsForTheActiveWindowAndGivesTheFocusBack()
{
    QFETCH(QString, box);
    QFETCH(QString, answer);
    ControlsForm main;
    auto *list = new ControlsForm;
    // With Qt::Window the list stays a window of its own, while the main form becomes its parent
    // and deletes it.
    list->setParent(&main, Qt::Window);
    list->SetBounds(300, 200, 300, 200);
    QVERIFY(User::ShowAndActivate(&main));
    QVERIFY(User::ShowAndActivate(list));
    // The control that must have the focus again once the box is gone.
    list->Edit1->setFocus(Qt::MouseFocusReason);
    QWindow *transientParent = nullptr;
    QFont font;
    WhenMessageBoxShown([&](QMessageBox *shown) {
        // The transient parent belongs to the native window, so it is read while the box is shown.
        transientParent = shown->windowHandle()->transientParent();
        font = shown->font();
        if (answer == "close")
            shown->close();
        else
            QTest::keyClick(shown, answer == "Return" ? Qt::Key_Return : Qt::Key_Escape);
    });
    if (box == "error")
        ErrorBox(QStringLiteral("Нет связи"));
    else
        QVERIFY(!ConfirmBox(QStringLiteral("Delete record?")));
    QCOMPARE(transientParent, list->windowHandle());
    QCOMPARE(font, list->font());
    // The window manager activates the window some time after the box has closed, so this is
    // retried; the focus can be compared directly after that.
    QTRY_COMPARE(QApplication::activeWindow(), list);
    QCOMPARE(QApplication::focusWidget(), list->Edit1);
}

// Between a box that closed and the window manager's activation of the window again, no window
// is active: a box asked for then still stands for that window.
void TstForms::boxWhileNoWindowIsActiveStandsForTheLastActiveOne()
{
    ControlsForm main;
    auto *list = new ControlsForm;
    list->setParent(&main, Qt::Window);
    QVERIFY(User::ShowAndActivate(&main));
    QVERIFY(User::ShowAndActivate(list));
    QVERIFY(User::ShowAndActivate(&main));
    // The activations run main, list, main, list, so the list is the last active window when there
    // is none.
    QVERIFY(User::ShowAndActivate(list));
    list->Button1->setFocus(Qt::TabFocusReason);
    // Brings about the moment without an active window directly, without depending on how fast the
    // window manager is.
    QApplication::setActiveWindow(nullptr);
    // The owner is asked for directly first, then checked once more through the box that is really
    // shown.
    QCOMPARE(Application->BoxOwner(), list);
    QWindow *transientParent = nullptr;
    WhenMessageBoxShown([&](QMessageBox *shown) {
        transientParent = shown->windowHandle()->transientParent();
        QTest::keyClick(shown, Qt::Key_Return);
    });
    ErrorBox(QStringLiteral("Нет связи"));
    QCOMPARE(transientParent, list->windowHandle());
    QTRY_COMPARE(QApplication::activeWindow(), list);
    QCOMPARE(QApplication::focusWidget(), list->Button1);
}

// A word longer than the box (a 300-digit value) is broken where the line ends; the box stays
// on the screen, and its frame offers only a close button.
void TstForms::boxWrapsLongTextsAndHasOnlyACloseButton()
{
    ControlsForm main;
    QVERIFY(User::ShowAndActivate(&main));
    // The 300 digits contain no space, so breaking between words alone could not fit them into the
    // box.
    const QString message = QStringLiteral("'%1' is not a valid integer value for field 'INN'.").arg(QString(300, '7'));
    QStringList lines;
    int textWidth = 0;
    QRect boxFrame, textRect, screen;
    Qt::WindowFlags flags;
    int widest = 0;
    QString copied;
    WhenMessageBoxShown([&](QMessageBox *shown) {
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const auto *text = shown->findChild<TMessageText *>();
        QVERIFY(text);
        textWidth = text->width();
        // The lines are asked for at the width the text really has on the screen, so they are the
        // ones the user sees.
        lines = text->Lines(text->width());
        for (const QString &line : std::as_const(lines))
            widest = std::max(widest, text->fontMetrics().horizontalAdvance(line));
        textRect = QRect(text->mapTo(shown, QPoint(0, 0)), text->size());
        boxFrame = shown->frameGeometry();
        screen = shown->screen()->availableGeometry();
        flags = shown->windowFlags();
        // The copy has to be made before Return closes the box.
        QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        QTest::keyClick(shown, Qt::Key_Return);
    });
    ErrorBox(message);
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
    // Joined with nothing in between, the lines must give the message exactly: a break may neither
    // swallow a space nor add a character.
    QCOMPARE(lines.join(QString()), message);
    QVERIFY2(widest <= textWidth, qPrintable(QStringLiteral("%1 > %2").arg(widest).arg(textWidth)));
    // The text area must be high enough for all the lines, or the last ones would be cut off.
    QVERIFY(textRect.height() >= lines.size() * QFontMetrics(TForm::WindowFont()).height());
    QVERIFY2(screen.contains(boxFrame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(boxFrame.x()).arg(boxFrame.y()).arg(boxFrame.width()).arg(boxFrame.height())));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Copied, the text is the message as it is, without the breaks.
    QVERIFY2(copied.contains(message), qPrintable(copied.left(200)));
}

// A list window is transient for no window (any window comes to the front when clicked); shown
// modally, a form stays in front of the window that opened it, and only while it is modal.
void TstForms::modalFormStandsInFrontOfItsOpenerAndListFormsOfNone()
{
    ControlsForm main;
    auto *list = new ControlsForm;
    list->setParent(&main, Qt::Window);
    auto *editor = new TForm(&main);
    QVERIFY(User::ShowAndActivate(&main));
    list->Show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QCOMPARE(list->windowHandle()->transientParent(), nullptr);
    // Makes the list the active window, and so the one from which the editor is opened below.
    QVERIFY(User::ShowAndActivate(list));
    QWindow *whileModal = nullptr;
    WhenModalShown([&](QWidget *) {
        whileModal = editor->windowHandle()->transientParent();
        editor->close();
    });
    editor->ShowModal();
    // The editor's parent is the main form, yet it stands in front of the list: the window that
    // was active decides, not the parent.
    QCOMPARE(whileModal, list->windowHandle());
    editor->Show();
    // The tie from the modal run must not be left over when the form is shown normally afterwards.
    QCOMPARE(editor->windowHandle()->transientParent(), nullptr);
}

// Ctrl+Tab, the keyboard's way out of a grid that is typed into, moves on from a box or a button
// too; Ctrl+Shift+Tab goes back.
void TstForms::ctrlTabMovesOnFromAnyControl()
{
    ControlsForm form;
    // Without a checked button the group is no tab stop, and the first Ctrl+Tab would go straight
    // to Button1.
    form.RadioButton1->setChecked(true);
    QVERIFY(User::ShowAndActivate(&form));
    form.Edit1->setFocus(Qt::OtherFocusReason);
    User::Press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), form.RadioButton1);
    User::Press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    // With Shift held, Qt reports the Tab key as Backtab, so that is the key to send.
    User::Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.RadioButton1);
}

// Not being edited, a search box too narrow for its text shows its beginning: set by the
// program, or left after typing at its end.
void TstForms::editNotBeingEditedShowsTheStartOfItsText()
{
    ControlsForm form;
    form.Edit1->setFixedWidth(40);
    QVERIFY(User::ShowAndActivate(&form));
    // The cursor must stand before the first character and also be drawn within 6 pixels of the
    // left edge; the second part shows that the text itself is not scrolled away.
    const auto showsTheStart = [&form] {
        return form.Edit1->cursorPosition() == 0
               && form.Edit1->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <= 6;
    };
    // The focus is put elsewhere first, so that the text is set while the box is not being edited.
    form.Button1->setFocus(Qt::OtherFocusReason);
    form.Edit1->setText(QStringLiteral("Климатическая техника"));
    QVERIFY(showsTheStart());
    form.Edit1->setFocus(Qt::MouseFocusReason);
    // Moves to the end without selecting, so the typing adds to the text and does not replace it.
    form.Edit1->end(false);
    User::Type(QStringLiteral(" и вентиляция"));
    // While it is being edited the box follows the cursor; were it to show the start here too, the
    // check after Tab would prove nothing.
    QVERIFY(!showsTheStart());
    User::Press(Qt::Key_Tab);
    QVERIFY(!form.Edit1->hasFocus());
    QVERIFY(showsTheStart());
    QCOMPARE(form.Edit1->text(), QStringLiteral("Климатическая техника и вентиляция"));

    // Keys that reach the box while another control has the focus (a window not yet active)
    // are typed where the cursor is, one after the other.
    form.Edit1->clear();
    // If the cursor went back to the start after each key, the letters would come out in reverse,
    // as "smaS".
    QTest::keyClicks(form.Edit1, QStringLiteral("Sams"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("Sams"));
}

void TstForms::binderHandsControlsTheirSourceAndField()
{
    BindingModule module;
    TForm form;
    form.setObjectName("TFTest");
    auto *group = new TGroupBox(&form);
    auto *edit = new AwareWidget(group);
    // The properties are set on a control inside a group box, so the binder has to look below the
    // form's direct children.
    edit->setProperty("dataSource", "DSTest");
    edit->setProperty("dataField", QStringLiteral("Наименование"));
    auto *grid = new AwareWidget(&form);
    grid->setProperty("dataSource", "DSTest");
    auto *unbound = new AwareWidget(&form);
    TFormBinder::Bind(&form);
    // The field comes before the source, so a control already knows its field when the data
    // arrives.
    QCOMPARE(edit->calls, (QStringList{"field Наименование", "source DSTest"}));
    QCOMPARE(edit->DataSource(), module.DSTest);
    // With no dataField property SetDataField() is not called at all, not even with an empty name.
    QCOMPARE(grid->calls, QStringList{"source DSTest"});
    // A control that names no source is left untouched.
    QCOMPARE(unbound->calls, QStringList{});
}

void TstForms::binderRejectsUnknownSourcesAndPlainControls()
{
    BindingModule module;
    {
        TForm form;
        form.setObjectName("TFTest");
        auto *edit = new AwareWidget(&form);
        edit->setObjectName("DBEdit1");
        edit->setProperty("dataSource", "DSNope");
        try {
            TFormBinder::Bind(&form);
            QFAIL("no error for an unknown data source");
        } catch (const std::exception &e) {
            // The message names the form, the control and the source, which is enough to find the
            // wrong entry in a form description.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("TFTest.DBEdit1: data source 'DSNope' not found"));
        }
    }
    {
        TForm form;
        form.setObjectName("TFTest");
        auto *label = new TLabel(&form);
        label->setObjectName("Label1");
        // This source does exist, so the error can only come from the label, which is not a
        // data-aware control.
        label->setProperty("dataSource", "DSTest");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TFormBinder::Bind(&form));
    }
}

void TstForms::binderLeavesOtherFormsAlone()
{
    BindingModule module;
    TForm main;
    auto *other = new TForm(&main);
    // Belongs to the other form, although that form is itself a child of the one being bound. Its
    // controls wait for a Bind() of their own form.
    auto *foreign = new AwareWidget(other);
    foreign->setProperty("dataSource", "DSTest");
    TFormBinder::Bind(&main);
    QCOMPARE(foreign->calls, QStringList{});
}

// Stated left and top stay; what would reach past the client area is cut to it and grows back
// up to its stated size; a bottom-aligned control spans the width along the bottom; a label is
// widened to its text; another window among the children is left alone.
void TstForms::controlsKeepTheirPlacesInsideTheClientArea()
{
    TForm form;
    auto *wide = new QWidget(&form);
    wide->setGeometry(360, 24, 929, 209);
    auto *outside = new QWidget(&form);
    outside->setGeometry(700, 500, 50, 20);
    auto *bottom = new QWidget(&form);
    bottom->setGeometry(0, 309, 982, 120);
    bottom->setProperty("align", "bottom");
    auto *label = new TLabel(&form);
    label->setGeometry(8, 8, 10, 13);
    label->setText(QStringLiteral("Домашний адрес"));
    // Declared after the form, so it is destroyed first and takes itself off the form's list of
    // children; the form then does not try to delete an object on the stack.
    TForm owned(&form);
    owned.setGeometry(10, 10, 2000, 2000);

    TControlLayout layout;
    // Takes down the stated geometries that every later Apply() starts from, and widens the label
    // from 10 pixels to its text.
    layout.Record(&form);
    QVERIFY(label->width() > 10);
    QCOMPARE(label->width(), label->sizeHint().width());
    QCOMPARE(label->pos(), QPoint(8, 8));

    layout.Apply(QSize(1104, 545));
    // 360 + 929 = 1289 reaches past 1104, so the width is cut to 744. The second control ends at
    // 750,520 and still fits whole.
    QCOMPARE(wide->geometry(), QRect(360, 24, 1104 - 360, 209));
    QCOMPARE(outside->geometry(), QRect(700, 500, 50, 20));
    QCOMPARE(bottom->geometry(), QRect(0, 545 - 120, 1104, 120));
    layout.Apply(QSize(600, 400));
    // Now 600 - 360 = 240 pixels are left.
    QCOMPARE(wide->geometry(), QRect(360, 24, 240, 209));
    // Its corner at 700,500 lies outside 600 by 400, so nothing of it is left to show; it keeps
    // its place with an empty size.
    QCOMPARE(outside->geometry(), QRect(700, 500, 0, 0));
    QCOMPARE(bottom->geometry(), QRect(0, 400 - 120, 600, 120));
    layout.Apply(QSize(1400, 800));
    // There is room for all 1289 pixels again, so the full 929 come back. They are taken from the
    // recorded size, not from the 240 of the call before, and the extra room is not used.
    QCOMPARE(wide->geometry(), QRect(360, 24, 929, 209));
    QCOMPARE(outside->geometry(), QRect(700, 500, 50, 20));
    QCOMPARE(owned.geometry(), QRect(10, 10, 2000, 2000));
}

void TstForms::unknownAlignIsAnError()
{
    QWidget form;
    form.setObjectName("TFTest");
    auto *grid = new QWidget(&form);
    grid->setObjectName("DBGrid2");
    grid->setProperty("align", "alBottom");
    TControlLayout layout;
    try {
        // The bad value is reported as soon as the controls are recorded, before any layout is
        // applied. The form's and the control's object names are set because the message is made
        // from them.
        layout.Record(&form);
        QFAIL("no error for an unknown align");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("TFTest.DBGrid2: unknown align 'alBottom'"));
    }
}

MAGAZIN_APPLICATION_TEST_MAIN(TstForms)
#include "tst_forms.moc"
