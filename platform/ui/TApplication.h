#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QApplication;
class TDataSet;
class QIcon;
class TForm;

// The application object: creates and owns the forms and the data module, runs the event loop
// until the main form closes, and shows every error that leaves an event handler in the error
// box. One instance lives for the whole program, reached through the global `Application`.
class TApplication
{
public:
    TApplication(int argc, char **argv);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Creates the Qt application object (or adopts one that already exists) and sets the title.
    // Qt is given the command line: what is left there are Qt's own options (-platform, -style,
    // -display...). The desktop file name is the program file's name, as its menu entry's is.
    void Initialize();
    // The icon of every window and box of the program.
    void SetIcon(const QIcon &icon);

    // Constructs a form or a data module, stores it in *reference and takes ownership. The
    // first form created becomes the main form; later forms are windows of their own that
    // share the main form's taskbar entry.
    template <class T>
    void CreateForm(T **reference);

    // Shows the main form and runs the event loop until it closes; then releases everything
    // owned, in the reverse order of creation.
    void Run();
    // Ends Run (closing the main form calls this).
    void Terminate();
    // Whether the program may end now (closing the main form asks): every open dataset of the
    // data modules is settled as a move would settle it. A post the database refuses is shown
    // in the error box, and the user is asked whether to quit and drop what could not be saved;
    // "Cancel" keeps the program open with those rows as they were.
    bool CloseQuery();
    bool Terminated() const { return m_terminated; }

    TForm *MainForm() const;
    // The window a box (or a modal window) asked for now speaks for: the active window, else
    // the program's window that was active last (while a box closes, no window is active), else
    // the main form; null while the main form is not shown.
    QWidget *BoxOwner() const;
    // A box that spoke for the window has closed: the window is the program's active one again.
    void BoxClosed(QWidget *owner);
    const QString &Title() const { return m_title; }

    // The error box for an exception (its message with the full-stop rule applied).
    void ShowException(const std::exception &error);
    // Shows the exception being handled; call only inside a catch block.
    void HandleException();
    // Shows one error box with the message. Initialize makes this where data modules report
    // their failures (TDataModule::ReportError).
    void ReportError(const QString &message);

    // Tests: the sink receives the text the error box would show instead of the box.
    // An empty function restores the box.
    void SetErrorSink(std::function<void(const QString &)> sink);
    // Errors reported so far (boxes shown or texts given to the sink).
    int ErrorCount() const { return m_errorCount; }

    // "dir/MAGAZIN.EXE" -> "Magazin", "dir/magazin" -> "magazin": the file name cut before its
    // first full stop, its first character as it is and the rest in lower case.
    static QString TitleFromFileName(const QString &path);
    // The message with a full stop appended when it is not empty and its last character sorts
    // after the full stop.
    static QString ErrorBoxText(const QString &message);

private:
    void Adopt(QObject *instance);
    void WindowActivated(QWidget *window);
    // The shown window, active most recently, whose controls show the dataset.
    QWidget *WindowShowing(const TDataSet *dataSet) const;
    // Brings the window to the front and makes it the one the boxes speak for.
    void ShowWindowOfRefusedRow(QWidget *window);
    QWidget *MainFormWidget() const;
    void ReleaseOwned();

    TApplication *m_previous = nullptr;
    void NameProgramForDesktop(const QString &path);

    QByteArrayList m_arguments;
    int m_argc = 0;
    std::vector<char *> m_argv;
    QByteArray m_programPath;
    std::unique_ptr<QApplication> m_ownQApplication;
    QString m_title;
    std::vector<QPointer<QObject>> m_owned;
    QPointer<TForm> m_mainForm;
    bool m_terminated = false;
    bool m_running = false;
    int m_errorCount = 0;
    std::function<void(const QString &)> m_errorSink;
    // The program's windows in the order they were last active, the latest last.
    std::vector<QPointer<QWidget>> m_activations;
    // While set: the window the boxes speak for, whichever is active.
    QPointer<QWidget> m_boxOwner;
    QMetaObject::Connection m_focusWindowTracking;
};

extern TApplication *Application;

// Reports the exception being handled through the application (or a plain error box when there
// is no application object). Never throws.
void HandleGuardedException() noexcept;

// Runs one event handler: an exception stops the handler where it was and shows the error box;
// the program carries on.
template <class F>
void Guard(F &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        HandleGuardedException();
    }
}

// Runs one event handler that says whether it used its event: an exception shows the error box
// and counts as used.
template <class F>
bool GuardHandled(F &&handler) noexcept
{
    try {
        return handler();
    } catch (...) {
        HandleGuardedException();
        return true;
    }
}

// Connects a signal to a member event handler that runs through the guard. The handler may take
// fewer arguments than the signal offers, as with QObject::connect.
template <class Sender, class Signal, class Receiver, class Class, class... Args>
QMetaObject::Connection ConnectGuarded(Sender *sender, Signal signal, Receiver *receiver,
                                       void (Class::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        Guard([&] { (receiver->*handler)(args...); });
    });
}

// Connects a signal to a handler without arguments (a lambda) that runs through the guard.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(Sender *sender, Signal signal, QObject *context,
                                       Handler handler)
{
    return QObject::connect(sender, signal, context, [handler] { Guard(handler); });
}

template <class T>
void TApplication::CreateForm(T **reference)
{
    T *instance;
    if constexpr (std::is_base_of_v<QWidget, T>)
        instance = new T(MainFormWidget());
    else
        instance = new T();
    *reference = instance;
    Adopt(instance);
}
