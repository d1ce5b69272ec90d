#pragma once

#include <QRadioButton>

// A radio button; the radio buttons of one parent form one exclusive group, and none checked
// is allowed. Click() is emitted only when the button becomes checked, so clicking a checked
// button runs nothing. It is a tab stop only while checked: with none checked, Tab passes the
// group by.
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

private:
    void CheckedChanged(bool checked);
};
