#pragma once

#include <QLineEdit>

// A one-line edit box. Its change event is QLineEdit::textChanged: every change of the text,
// typed, deleted, pasted, cut or set by the program. Not being edited, the box shows the
// beginning of its text.
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
