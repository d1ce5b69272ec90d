#include "TRadioButton.h"

TRadioButton::TRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    setAutoExclusive(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QAbstractButton::toggled, this, &TRadioButton::CheckedChanged);
}

void TRadioButton::CheckedChanged(bool checked)
{
    setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    if (checked)
        emit Click();
}

bool TRadioButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
