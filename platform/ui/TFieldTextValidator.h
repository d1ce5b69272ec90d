#pragma once

#include <QValidator>

#include <functional>

class QKeyEvent;
class TField;

// Keeps the text of a box bound to a field within what the field can hold: an integer field
// takes only digits and the signs "+" and "-", a text field at most its size in characters
// (code points, so a character outside the Basic Multilingual Plane counts once). Typed keys
// and pasted text alike are refused when they break the rule. A line break or a tab in a
// pasted text becomes a space, as the one-line box shows it.
class TFieldTextValidator : public QValidator
{
    Q_OBJECT
public:
    // `field` gives the field at the time of each check (it may change or go away).
    TFieldTextValidator(std::function<TField *()> field, QObject *parent);

    State validate(QString &input, int &position) const override;

    // Whether every character of a typed text is one the field takes.
    static bool AcceptsChars(const TField *field, const QString &text);
    // Whether a key would change the text of a line edit (typing, deleting, pasting, undoing).
    static bool KeyChangesText(const QKeyEvent *event);
    // Whether a key types printable text.
    static bool KeyTypesText(const QKeyEvent *event);

private:
    std::function<TField *()> m_field;
};
