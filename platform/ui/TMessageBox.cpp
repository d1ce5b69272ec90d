#include "TMessageBox.h"

#include "TApplication.h"
#include "TForm.h"
#include "TWindowManagerHints.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

std::function<bool(const QString &)> &ConfirmBoxAnswer()
{
    static std::function<bool(const QString &)> answer;
    return answer;
}

// The box takes its final size only while it is being shown, so it is centred right after.
void CentreOnScreenOnceShown(QMessageBox &box)
{
    QTimer::singleShot(0, &box, [&box] {
        QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    });
}

// While the main window is up, a box is one more window of the program: off the taskbar, and in
// front of the window it speaks for (the active one), which, being transient itself, would
// otherwise stand in front of a box that is only transient for the program's window group.
void BelongToTheProgram(QMessageBox &box)
{
    const TForm *main = Application ? Application->MainForm() : nullptr;
    if (!main || !main->isVisible())
        return;
    const QWidget *owner = QApplication::activeWindow() ? QApplication::activeWindow() : main;
    box.winId();
    if (owner->windowHandle())
        box.windowHandle()->setTransientParent(owner->windowHandle());
    TWindowManagerHints::BeforeMap(&box);
}

QString ApplicationTitle()
{
    return Application ? Application->Title() : QGuiApplication::applicationDisplayName();
}

} // namespace

void ErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    BelongToTheProgram(box);
    box.exec();
}

bool ConfirmBox(const QString &message)
{
    if (ConfirmBoxAnswer())
        return ConfirmBoxAnswer()(message);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), message,
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    CentreOnScreenOnceShown(box);
    BelongToTheProgram(box);
    return box.exec() == QMessageBox::Ok;
}

void SetConfirmBoxAnswer(std::function<bool(const QString &)> answer)
{
    ConfirmBoxAnswer() = std::move(answer);
}
