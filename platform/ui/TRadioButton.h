#pragma once

#include <QRadioButton>

// A radio button; the radio buttons of one parent form one exclusive group, and none checked
// is allowed. Click() is emitted only when the button becomes checked, so clicking a checked
// button runs nothing. It is a tab stop only while checked: with none checked, Tab passes the
// group by. The arrow keys move through the group in tab order, Down and Right to the next
// button, Up and Left to the previous one, checking it as a click would; at the group's ends
// they stay.
class TRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit TRadioButton(QWidget *parent = nullptr);

signals:
    void Click();

protected:
    // The whole control answers the mouse, not only its circle and caption.
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CheckedChanged(bool checked);
    // The next (or previous) button of the group in tab order, or null at the group's end.
    TRadioButton *Neighbour(bool forward) const;
};
