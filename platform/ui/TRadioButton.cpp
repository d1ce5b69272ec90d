/*
 * Sends mouse clicks, arrow keys and setChecked() down one path: a change of the checked state
 * reaches CheckedChanged(), which updates the tab stop and may emit Click(). An arrow key finds
 * its target through Neighbour(), focuses it and clicks it. Auto-exclusion then unchecks the
 * button that was left.
 */
#include "TRadioButton.h"

#include <QKeyEvent>

TRadioButton::TRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    setAutoExclusive(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QAbstractButton::toggled, this, &TRadioButton::CheckedChanged);
}

void TRadioButton::CheckedChanged(bool checked)
{
    // Set before Click() goes out, so its handlers find the focus policy already matching the
    // state.
    setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    if (checked)
        emit Click();
}

bool TRadioButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void TRadioButton::keyPressEvent(QKeyEvent *event)
{
    bool forward = false;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        forward = true;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        break;
    default:
        QRadioButton::keyPressEvent(event);
        return;
    }
    // Qt's own arrow keys go by the buttons' places on the screen; with a modifier they do
    // nothing here.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        event->ignore();
        return;
    }
    // Accepted even when there is no neighbour, so an arrow key at the group's end does not pass
    // on to the parent.
    event->accept();
    if (TRadioButton *next = Neighbour(forward)) {
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        next->click();
    }
}

TRadioButton *TRadioButton::Neighbour(bool forward) const
{
    // The group's buttons in tab order: the focus chain from the window round to it again.
    QList<TRadioButton *> group;
    const QWidget *start = window();
    for (QWidget *widget = start->nextInFocusChain(); widget && widget != start; widget = widget->nextInFocusChain()) {
        // This button is listed even if hidden or disabled; without it indexOf() would give -1 and
        // a forward step would land on index 0.
        auto *button = qobject_cast<TRadioButton *>(widget);
        if (button && button->parentWidget() == parentWidget()
            && (button == this || (button->isEnabled() && button->isVisibleTo(window()))))
            group.append(button);
    }
    // With three buttons, index 1 leads to 2 or 0; forward from 2 gives 3, which is out of range
    // and yields null.
    const qsizetype next = group.indexOf(const_cast<TRadioButton *>(this)) + (forward ? 1 : -1);
    return next >= 0 && next < group.size() ? group.at(next) : nullptr;
}
