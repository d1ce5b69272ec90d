#include "TButton.h"

#include <QKeyEvent>

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::mousePressEvent(QMouseEvent *event)
{
    // The application has already tried to move the focus here; a control that took it back
    // keeps the press from becoming a click.
    if (event->button() == Qt::LeftButton && isActiveWindow() && !hasFocus()) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}
