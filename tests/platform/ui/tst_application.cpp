/*
 * Drives the application object through real windows, events and exceptions, and compares what the
 * user would see with exact texts and orders. The helper forms either throw on purpose, by guarded
 * handler or by event, or append their object name to a shared list when destroyed, so the order
 * of release can be read back. Most error tests keep an ErrorRecorder alive while they provoke
 * failures; the one that inspects the real message box does without. Tests about creating, running
 * and releasing forms build a local TApplication and call Initialize, after which the global
 * Application points at it.
 */
#include "support/ApplicationTestMain.h"
#include "support/ErrorRecorder.h"
#include "support/UserInput.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TButton.h"
#include "platform/db/dataset/TDataModule.h"
#include "platform/ui/TEdit.h"
#include "platform/ui/TForm.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

namespace {

// A form whose button handler does one step and then fails.
class FailingForm : public TForm
{
public:
    FailingForm()
    {
        Button1 = new TButton(this);
        Button1->setGeometry(10, 10, 80, 25);
        Edit1 = new TEdit(this);
        Edit1->setGeometry(10, 50, 80, 21);
        // Both handlers throw, and Qt does not support an exception that unwinds through its
        // signal code. The guard has to catch it between the signal and the handler.
        ConnectGuarded(Button1, &QPushButton::clicked, this, &FailingForm::Button1Click);
        ConnectGuarded(Edit1, &QLineEdit::textChanged, this, &FailingForm::Edit1Change);
    }
    void Button1Click()
    {
        // Counted before the throw, so this is the number of times the handler was entered.
        // stepsAfter stands behind the throw and would grow only if the failure did not stop the
        // handler.
        ++stepsBefore;
        throw EDatabaseError(QStringLiteral("ADOTovary: Cannot perform this operation on a closed dataset"));
        ++stepsAfter;
    }
    void Edit1Change(const QString &text)
    {
        // Stored before the throw, so the argument of each signal is kept although each call
        // fails.
        changes.append(text);
        throw std::runtime_error("Значение не подходит");
    }
    TButton *Button1;
    TEdit *Edit1;
    int stepsBefore = 0;
    int stepsAfter = 0;
    QStringList changes;
};

// A control whose own key handling fails: only the application's net catches it.
class FailingKeyWidget : public QWidget
{
public:
    // A bare QWidget has the policy Qt::NoFocus; this one can take the keyboard focus as a real
    // control does.
    FailingKeyWidget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    // Qt's event delivery calls this virtual directly. No signal connection lies in between, so
    // ConnectGuarded cannot catch the exception.
    void keyPressEvent(QKeyEvent *) override { throw std::runtime_error("key failed"); }
};

// One list for the whole process, made at the first call. Names left by an earlier test stay in
// it, so a test that reads it has to clear it first.
QStringList &ReleaseLog()
{
    static QStringList log;
    return log;
}

class LoggedForm : public TForm
{
public:
    explicit LoggedForm(QWidget *parent) : TForm(parent) {}
    // The QObject base still exists while this body runs, so the name set in the derived
    // constructor can be read. The children of the form are deleted later, in the QWidget base
    // destructor.
    ~LoggedForm() override { ReleaseLog().append(objectName()); }
};

class MainTestForm : public LoggedForm
{
public:
    explicit MainTestForm(QWidget *parent) : LoggedForm(parent) { setObjectName("Main"); }
};

class SecondTestForm : public LoggedForm
{
public:
    explicit SecondTestForm(QWidget *parent) : LoggedForm(parent) { setObjectName("Second"); }
};

// Takes no parent, unlike the forms, so the CreateForm call used for both has to be able to
// construct either kind.
class TestDataModule : public TDataModule
{
public:
    TestDataModule() { setObjectName("Data"); }
    ~TestDataModule() override { ReleaseLog().append(objectName()); }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot before the suffix, which then runs once per row.
class TstApplication : public QObject
{
    Q_OBJECT
private slots:
    void titleFromFileName_data();
    void titleFromFileName();
    void titleOfThisProgram();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxIsAStopBoxWithOneOkButton();
    void exceptionMessagesReachTheBox();
    void failingClickHandlerStopsAndTheProgramCarriesOn();
    void guardCoversHandlersCalledFromCode();
    void guardedHandlerReceivesTheSignalArguments();
    void exceptionFromAControlsEventIsCaughtByTheNet();
    void createFormOwnsAndMakesTheFirstFormMain();
    void runEndsWhenTheMainFormClosesAndReleasesInReverse();
    void destructionReleasesWhatRunDidNot();
    void minimisingTheMainFormMinimisesTheProgram();
    void dataModuleFailuresGoToTheErrorBox();
};

// The rows together fix one rule: drop the folder, cut at the first full stop, keep the first
// character as it is and put the rest in lower case. So /opt/MAGAZIN.EXE gives MAGAZIN and then
// Magazin, while mAgAzIn, which starts small, gives magazin.
void TstApplication::titleFromFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "magazin" << "magazin";
    QTest::newRow("folder") << "/work/build/magazin" << "magazin";
    QTest::newRow("upper case with extension") << "/opt/MAGAZIN.EXE" << "Magazin";
    QTest::newRow("mixed case") << "mAgAzIn" << "magazin";
    // A cut at the last full stop would leave shop.front.
    QTest::newRow("cut at the first full stop") << "shop.front.exe" << "shop";
    QTest::newRow("cyrillic") << "/opt/МАГАЗИН.exe" << "Магазин";
    QTest::newRow("underscore kept") << "tst_APP" << "tst_app";
    QTest::newRow("first character not a letter") << "1MAGAZIN" << "1magazin";
    // The full stop is the first character of the file name, so the cut leaves nothing and the
    // title is empty.
    QTest::newRow("starts with a full stop") << "/tmp/.magazin" << "";
}

void TstApplication::titleFromFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TApplication::TitleFromFileName(path), title);
}

void TstApplication::titleOfThisProgram()
{
    // Later tests expect this same text as the title of the error box and as the icon text of the
    // main form.
    QCOMPARE(Application->Title(), QStringLiteral("tst_application"));
    // No display name of its own, which the window system would append to every caption.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// The rows fit a comparison of the last character with the full stop, code 46. A character that
// sorts after it gets a full stop added; one that sorts before it, or is one, ends the text
// unchanged. Hence ! (33), ) (41) and - (45) stay as they are, while / (47), digits and ? (63) are
// followed by a full stop.
void TstApplication::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // There is no last character to compare, and the result must not become a lone full stop.
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("letter") << "Dataset not in edit or insert mode" << "Dataset not in edit or insert mode.";
    QTest::newRow("full stop kept") << "Done." << "Done.";
    QTest::newRow("only a full stop") << "." << ".";
    QTest::newRow("exclamation sorts before") << "Stop!" << "Stop!";
    QTest::newRow("closing parenthesis sorts before") << "failed (42)" << "failed (42)";
    QTest::newRow("quote sorts before") << "'x' is not a valid integer value for field 'Цена'"
                                         << "'x' is not a valid integer value for field 'Цена'";
    QTest::newRow("blank sorts before") << "trailing " << "trailing ";
    QTest::newRow("hyphen sorts before") << "a-" << "a-";
    QTest::newRow("slash sorts after") << "a/" << "a/.";
    QTest::newRow("digit") << "error 42" << "error 42.";
    QTest::newRow("cyrillic") << "Нет связи с базой" << "Нет связи с базой.";
    QTest::newRow("question mark sorts after") << "Delete record?" << "Delete record?.";
}

void TstApplication::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::ErrorBoxText(message), shown);
    // In place before ReportError, so the text lands in the list and no modal box waits for a key.
    // The shown text must be the same by the static function and by the whole route.
    ErrorRecorder errors;
    Application->ReportError(message);
    QCOMPARE(errors.texts, QStringList{shown});
}

void TstApplication::errorBoxIsAStopBoxWithOneOkButton()
{
    // Earlier tests have already reported errors to the same application, so only the difference
    // counts.
    const int before = Application->ErrorCount();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    // Registered before ReportError, which has to show and close the box before it returns. The
    // lambda copies the values out while the box exists, and they are compared afterwards.
    WhenMessageBoxShown([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            buttons.append(box->standardButton(b));
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The last character is >, code 62, which sorts after the full stop, so one is added behind
    // the closing tag. The tags themselves must reach the box unchanged.
    Application->ReportError(QStringLiteral("Нет связи с <b>базой</b>"));
    QCOMPARE(title, QStringLiteral("tst_application"));
    QCOMPARE(text, QStringLiteral("Нет связи с <b>базой</b>."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QCOMPARE(Application->ErrorCount(), before + 1);
}

void TstApplication::exceptionMessagesReachTheBox()
{
    ErrorRecorder errors;
    Application->ShowException(EDatabaseError(QStringLiteral("QueryTovary: Dataset not in edit or insert mode")));
    Application->ShowException(std::runtime_error("Ошибка в слоте"));
    try {
        throw std::logic_error("thrown");
    } catch (...) {
        // HandleException gets no argument and has to find the exception that is being handled, so
        // it must be called inside a catch block.
        Application->HandleException();
    }
    QCOMPARE(errors.texts, (QStringList{"QueryTovary: Dataset not in edit or insert mode.",
                                        "Ошибка в слоте.", "thrown."}));
}

void TstApplication::failingClickHandlerStopsAndTheProgramCarriesOn()
{
    ErrorRecorder errors;
    FailingForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(errors.texts, QStringList{"ADOTovary: Cannot perform this operation on a closed dataset."});
    QCOMPARE(form.stepsBefore, 1);
    QCOMPARE(form.stepsAfter, 0);
    // A button still down would mean that the exception had cut short Qt's own handling of the
    // mouse release. The second click and the space key then show that the button goes on working.
    QVERIFY(!form.Button1->isDown());

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(errors.texts.size(), 2);
    QCOMPARE(form.stepsBefore, 2);
    QCOMPARE(form.stepsAfter, 0);
    QTest::keyClick(form.Button1, Qt::Key_Space);
    QCOMPARE(errors.texts.size(), 3);
}

void TstApplication::guardCoversHandlersCalledFromCode()
{
    ErrorRecorder errors;
    FailingForm form;
    // click() emits the signal directly, with no mouse event and no window shown. The catch
    // therefore has to sit in the connection, not in the event delivery.
    form.Button1->click();
    QCOMPARE(form.stepsBefore, 1);
    QCOMPARE(errors.texts.size(), 1);
}

void TstApplication::guardedHandlerReceivesTheSignalArguments()
{
    ErrorRecorder errors;
    FailingForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    // Each key emits textChanged with the whole text so far, so the handler gets a and then ab.
    // The signal comes after the change, so the edit keeps its text although the handler throws.
    QTest::keyClicks(form.Edit1, "ab");
    QCOMPARE(form.changes, (QStringList{"a", "ab"}));
    QCOMPARE(errors.texts, (QStringList{"Значение не подходит.", "Значение не подходит."}));
    QCOMPARE(form.Edit1->text(), QStringLiteral("ab"));
}

void TstApplication::exceptionFromAControlsEventIsCaughtByTheNet()
{
    ErrorRecorder errors;
    FailingKeyWidget widget;
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    QTest::keyClick(&widget, Qt::Key_A);
    // The second key shows that events are still delivered after the first failure.
    QTest::keyClick(&widget, Qt::Key_B);
    QCOMPARE(errors.texts, (QStringList{"key failed.", "key failed."}));
}

void TstApplication::createFormOwnsAndMakesTheFirstFormMain()
{
    ReleaseLog().clear();
    // Lives outside the block so that it outlasts the application; a QPointer turns null when its
    // object is destroyed.
    QPointer<QObject> second;
    {
        TApplication application(0, nullptr);
        application.Initialize();
        QCOMPARE(Application, &application);
        TestDataModule *data = nullptr;
        MainTestForm *main = nullptr;
        SecondTestForm *other = nullptr;
        // The data module does not count as a form, even when created first.
        Application->CreateForm(&data);
        Application->CreateForm(&main);
        Application->CreateForm(&other);
        QVERIFY(data && main && other);
        QCOMPARE(Application->MainForm(), main);
        QVERIFY(main->isWindow() && main->parentWidget() == nullptr);
        // The taskbar entry's label.
        QCOMPARE(main->windowIconText(), QStringLiteral("tst_application"));
        // Later forms are windows of their own, tied to the main form.
        QVERIFY(other->isWindow());
        QCOMPARE(other->parentWidget(), main);
        // CreateForm shows nothing. The main form appears through Run, the others through Show.
        QVERIFY(!main->isVisible() && !other->isVisible());
        second = other;
    }
    QVERIFY(second.isNull());
    // Created as Data, Main, Second and released backwards. Second is a child of Main, so deleting
    // Main first would log Main before Second.
    QCOMPARE(ReleaseLog(), (QStringList{"Second", "Main", "Data"}));
}

void TstApplication::runEndsWhenTheMainFormClosesAndReleasesInReverse()
{
    ReleaseLog().clear();
    TApplication application(0, nullptr);
    application.Initialize();
    MainTestForm *main = nullptr;
    TestDataModule *data = nullptr;
    SecondTestForm *other = nullptr;
    Application->CreateForm(&main);
    Application->CreateForm(&data);
    Application->CreateForm(&other);
    bool mainShownByRun = false;
    // Fires once Run is processing events, when the main form should already be visible. The
    // captures by reference hold because Run has not returned yet.
    QTimer::singleShot(0, [&] {
        mainShownByRun = main->isVisible();
        other->Show();
        // Closing the main form ends the program whatever else is open.
        main->close();
    });
    Application->Run();
    QVERIFY(mainShownByRun);
    // Created as Main, Data, Second. The module goes between the two forms, so the reverse order
    // covers both kinds together, and it is complete while the application object still exists.
    QCOMPARE(ReleaseLog(), (QStringList{"Second", "Data", "Main"}));
    QCOMPARE(Application->MainForm(), nullptr);
}

void TstApplication::destructionReleasesWhatRunDidNot()
{
    ReleaseLog().clear();
    {
        TApplication application(0, nullptr);
        application.Initialize();
        SecondTestForm *form = nullptr;
        // Run is not called here, so the destructor of the application has to release the form,
        // even one that is on screen.
        Application->CreateForm(&form);
        form->Show();
    }
    QCOMPARE(ReleaseLog(), QStringList{"Second"});
}

void TstApplication::minimisingTheMainFormMinimisesTheProgram()
{
    TApplication application(0, nullptr);
    application.Initialize();
    MainTestForm *main = nullptr;
    SecondTestForm *open = nullptr;
    SecondTestForm *hidden = nullptr;
    Application->CreateForm(&main);
    Application->CreateForm(&open);
    Application->CreateForm(&hidden);
    main->Show();
    open->Show();
    QVERIFY(QTest::qWaitForWindowExposed(open));

    // The checks follow with no wait, so the other open forms must be minimised within the state
    // change itself. The form that was not shown must stay hidden both now and when the main form
    // is restored.
    main->setWindowState(Qt::WindowMinimized);
    QVERIFY(open->isMinimized());
    QVERIFY(!hidden->isVisible());
    main->setWindowState(Qt::WindowNoState);
    QVERIFY(!open->isMinimized());
    QVERIFY(!hidden->isVisible());

    // Another window minimises alone.
    open->setWindowState(Qt::WindowMinimized);
    QVERIFY(!main->isMinimized());
    // Show brings a minimised window back.
    open->Show();
    QVERIFY(!open->isMinimized());
}

// The application is the data layer's error sink: a data module's failure shows in the error
// box (here its test sink), with the full-stop rule, and counts as an error.
void TstApplication::dataModuleFailuresGoToTheErrorBox()
{
    ErrorRecorder errors;
    const int before = Application->ErrorCount();
    TDataModule::ReportError(QStringLiteral("ADOTovary: file is not a database"));
    QCOMPARE(errors.texts, QStringList{"ADOTovary: file is not a database."});
    QCOMPARE(Application->ErrorCount(), before + 1);
}

// Several tests use Application without creating one, so the main function made here has to
// provide it.
MAGAZIN_APPLICATION_TEST_MAIN(TstApplication)
#include "tst_application.moc"
