/*
 * Polls for a modal widget from the event loop, so that a test can prepare its answer before a
 * blocking call opens one.
 */
#include "WhenModalShown.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

void WhenModalShown(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto *timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // The timer has no parent and must dispose of itself; it stops first so that an event
            // loop inside answer can't trigger it again.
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
