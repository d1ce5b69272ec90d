/*
 * Drives widgets with Qt Test events and waits in the event loop for what the input sets off.
 * Typing goes to a given widget or to whichever has the focus, and the box helpers select the old
 * text first so that typing replaces it. The modal helpers work from a timer, because the call
 * that opens a modal window blocks its caller while its own event loop keeps timers running.
 */
#include "UserInput.h"

#include "platform/db/core/TBackgroundTasks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace User {

void Type(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        // The focus may move as a key is handled, so each key goes where the focus is then.
        Type(QApplication::focusWidget(), QString::fromUcs4(&c, 1));
    }
}

void Type(QWidget *target, const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        // Printable ASCII goes through keyClick; other characters, such as Cyrillic letters, are
        // sent as event text with an unknown key.
        if (c >= 0x20 && c < 0x7f)
            QTest::keyClick(target, char(c));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }
}

void Press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

void TypeOver(QWidget *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    Type(box, text);
}

void TypeInto(QWidget *box, const QString &text)
{
    Click(box);
    // From here the input follows the focus, so the click must have given it to the box.
    Press(Qt::Key_A, Qt::ControlModifier);
    Type(text);
}

void Click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void ClickCell(QAbstractItemView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

QString CellText(const QAbstractItemView *view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

bool WaitForBackgroundWork(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!TBackgroundTasks::Idle()) {
        if (deadline.hasExpired())
            return false;
        // The limit of 5 ms lets the deadline be checked again even while events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // One more pass handles events posted just before the work became idle.
    QCoreApplication::processEvents();
    return true;
}

bool ShowAndActivate(QWidget *window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // The offscreen platform keeps a hidden window as its focus window, so showing it again
    // does not make it the active window of the widgets again.
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    return QApplication::activeWindow() == window;
}

} // namespace User

void WhenModalShown(std::function<void(QWidget *)> answer, int timeoutMs)
{
    // The timer has no parent, so both ways out of the handler must delete it.
    auto *timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, since an answer that enters another event loop would
            // otherwise be called again.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            qWarning("WhenModalShown: no modal widget appeared");
        }
    });
    timer->start();
}

void WhenMessageBoxShown(std::function<void(QMessageBox *)> answer, int timeoutMs)
{
    WhenModalShown(
        [answer](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // On failure this returns from the lambda, so the answer never gets a null box.
            QVERIFY2(box, qPrintable(QStringLiteral("a %1 was shown, not a message box").arg(modal->metaObject()->className())));
            answer(box);
        },
        timeoutMs);
}
