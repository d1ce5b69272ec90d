#pragma once

#include <QPushButton>

// A push button. A mouse press moves the keyboard focus to it before its click runs, so a bound
// edit box that had the focus has written its text by then; when that box keeps the focus
// (its field refused the text), the press does nothing. Enter on the focused button clicks it.
class TButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
