#include "TApplication.h"

#include "TBusyCursor.h"
#include "TDataAware.h"
#include "TForm.h"
#include "TMessageBox.h"
#include "UiMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/connection/TDBScreen.h"
#include "platform/db/dataset/TDataModule.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QWindow>
#include <QIcon>

TApplication *Application = nullptr;

namespace {

// The last-resort net: an exception thrown by an event that bypassed the guard (a key or mouse
// event handled inside a control) is shown in the error box and the event loop carries on.
class TGuardedQApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            HandleGuardedException();
            return false;
        }
    }
};

QString MessageOf(const std::exception &error)
{
    if (const auto *databaseError = dynamic_cast<const EDatabaseError *>(&error))
        return databaseError->Message();
    return QString::fromUtf8(error.what());
}

} // namespace

TApplication::TApplication(int argc, char **argv)
    : m_previous(Application), m_programPath(argc > 0 && argv ? argv[0] : "")
{
    // Qt keeps argc and argv for the application's lifetime, and takes its own options out.
    for (int i = 0; argv && i < argc; ++i)
        m_arguments.append(QByteArray(argv[i]));
    if (m_arguments.isEmpty())
        m_arguments.append(m_programPath);
    for (QByteArray &argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    m_argc = int(m_arguments.size());
    Application = this;
}

TApplication::~TApplication()
{
    QObject::disconnect(m_focusWindowTracking);
    ReleaseOwned();
    if (!m_previous)
        TDBScreen::SetWaitHandler({});
    m_ownQApplication.reset();
    Application = m_previous;
    if (!Application)
        TDataModule::SetErrorSink({});
}

void TApplication::Initialize()
{
    if (!QApplication::instance())
        m_ownQApplication = std::make_unique<TGuardedQApplication>(m_argc, m_argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    // The window is blocked while the database is waited for: a longer wait says so with the
    // busy cursor (when there are windows at all: the command line runs on a core application).
    TDBScreen::SetWaitHandler([cursor = std::make_shared<TBusyCursor>()](bool waiting) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        waiting ? cursor->Begin() : cursor->End();
    });
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        path = QString::fromLocal8Bit(m_programPath);
    // No application display name: the window system would append it to every caption.
    m_title = TitleFromFileName(path);
    // Which window was active last, for the boxes that come while none is.
    // Not qGuiApp: that casts whatever application there is, and the command line runs on a core one.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (gui && !m_focusWindowTracking) {
        m_focusWindowTracking = QObject::connect(gui, &QGuiApplication::focusWindowChanged, gui, [this](QWindow *window) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (window && widget->windowHandle() == window)
                    WindowActivated(widget);
            }
        });
    }
    NameProgramForDesktop(path);
    // The data module's failures at start go to the error box of the application in use.
    TDataModule::SetErrorSink([](const QString &message) {
        if (Application)
            Application->ReportError(message);
        else
            ErrorBox(ErrorBoxText(message));
    });
}

// Wayland and the taskbars find the program's menu entry, and with it its name and icon, by this.
void TApplication::NameProgramForDesktop(const QString &path)
{
    if (QGuiApplication::desktopFileName().isEmpty())
        QGuiApplication::setDesktopFileName(QFileInfo(path).fileName());
}

void TApplication::SetIcon(const QIcon &icon)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(icon);
}

TForm *TApplication::MainForm() const
{
    return m_mainForm;
}

QWidget *TApplication::MainFormWidget() const
{
    return m_mainForm;
}

void TApplication::WindowActivated(QWidget *window)
{
    // Boxes come and go; the windows they speak for are the ones remembered.
    if (!qobject_cast<TForm *>(window))
        return;
    std::erase_if(m_activations, [window](const QPointer<QWidget> &w) { return !w || w == window; });
    m_activations.emplace_back(window);
}

void TApplication::BoxClosed(QWidget *owner)
{
    WindowActivated(owner);
}

QWidget *TApplication::BoxOwner() const
{
    if (m_boxOwner && m_boxOwner->isVisible())
        return m_boxOwner;
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    for (auto it = m_activations.crbegin(); it != m_activations.crend(); ++it) {
        if (*it && (*it)->isVisible() && !(*it)->isMinimized())
            return *it;
    }
    return m_mainForm && m_mainForm->isVisible() ? m_mainForm.data() : nullptr;
}

QWidget *TApplication::WindowShowing(const TDataSet *dataSet) const
{
    const auto shows = [dataSet](const QWidget *window) {
        if (!window || !window->isVisible())
            return false;
        for (const QWidget *control : window->findChildren<QWidget *>()) {
            const auto *aware = dynamic_cast<const TDataAware *>(control);
            if (aware && aware->DataSource() && aware->DataSource()->DataSet() == dataSet && control->isVisibleTo(window))
                return true;
        }
        return false;
    };
    if (shows(QApplication::activeWindow()))
        return QApplication::activeWindow();
    for (auto it = m_activations.crbegin(); it != m_activations.crend(); ++it) {
        if (shows(*it))
            return *it;
    }
    return nullptr;
}

void TApplication::Adopt(QObject *instance)
{
    m_owned.emplace_back(instance);
    if (!m_mainForm) {
        if (auto *form = dynamic_cast<TForm *>(instance)) {
            m_mainForm = form;
            // The program's one taskbar entry is labelled with the title, not the caption.
            form->setWindowIconText(m_title);
        }
    }
}

void TApplication::Run()
{
    if (m_mainForm && !m_terminated) {
        m_mainForm->Show();
        m_running = true;
        QApplication::exec();
        m_running = false;
    }
    ReleaseOwned();
    m_terminated = false;
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_running)
        QCoreApplication::exit(0);
}

bool TApplication::CloseQuery()
{
    QList<TDataSet *> refused;
    QStringList shown;
    // The boxes stand in front of the window that holds the refused row, brought to the front:
    // the user sees what could not be saved and, answering "Cancel", goes on there.
    const QPointer<QWidget> previousOwner = m_boxOwner;
    const auto restoreOwner = qScopeGuard([&] { m_boxOwner = previousOwner; });
    m_boxOwner = nullptr;
    for (TDataSet *dataSet : TDataModule::AllDataSets()) {
        if (!dataSet->Active())
            continue;
        try {
            dataSet->CheckBrowseMode();
        } catch (const std::exception &error) {
            refused.append(dataSet);
            if (!m_boxOwner)
                ShowWindowOfRefusedRow(WindowShowing(dataSet));
            // A master settles its details first: one refusal is shown once.
            const QString message = MessageOf(error);
            if (!shown.contains(message)) {
                shown.append(message);
                ReportError(message);
            }
        }
    }
    if (refused.isEmpty())
        return true;
    if (!ConfirmBox(UiMessages::QuitDroppingChanges()))
        return false;
    // Details first: cancelling a master would settle them, and post them, again.
    for (auto it = refused.crbegin(); it != refused.crend(); ++it)
        Guard([dataSet = *it] { dataSet->Cancel(); });
    return true;
}

void TApplication::ShowWindowOfRefusedRow(QWidget *window)
{
    if (!window)
        return;
    m_boxOwner = window;
    if (auto *form = qobject_cast<TForm *>(window))
        form->Show();
    WindowActivated(window);
}

void TApplication::ReleaseOwned()
{
    while (!m_owned.empty()) {
        QPointer<QObject> last = m_owned.back();
        m_owned.pop_back();
        delete last.data();
    }
}

void TApplication::ShowException(const std::exception &error)
{
    ReportError(MessageOf(error));
}

void TApplication::HandleException()
{
    try {
        throw;
    } catch (const std::exception &error) {
        ShowException(error);
    } catch (...) {
        ReportError(UiMessages::UnknownError());
    }
}

void TApplication::ReportError(const QString &message)
{
    ++m_errorCount;
    const QString text = ErrorBoxText(message);
    if (m_errorSink)
        m_errorSink(text);
    else
        ErrorBox(text);
}

void TApplication::SetErrorSink(std::function<void(const QString &)> sink)
{
    m_errorSink = std::move(sink);
}

QString TApplication::TitleFromFileName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void HandleGuardedException() noexcept
{
    try {
        if (Application) {
            Application->HandleException();
            return;
        }
        try {
            throw;
        } catch (const std::exception &error) {
            ErrorBox(TApplication::ErrorBoxText(MessageOf(error)));
        }
    } catch (...) {
        // An error while showing an error: nothing is left to report it with.
    }
}
