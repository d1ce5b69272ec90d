#pragma once

#include <QLineEdit>

// A one-line edit box. Its change event is QLineEdit::textChanged: every change of the text,
// typed, deleted, pasted, cut or set by the program. Text the program sets while the box is
// not being edited shows from its beginning; typed text stays where it was typed, whether or
// not the box has the focus.
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Set by textEdited, which Qt sends just before the textChanged of the same change.
    bool m_typed = false;
};
