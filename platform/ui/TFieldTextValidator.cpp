/*
 * Checks the whole text of a box against the field its callback returns at that moment, after
 * turning control characters into spaces. The answer is Acceptable or Invalid, never Intermediate,
 * so an unfinished text such as a lone sign passes if its characters do. The static helpers sort
 * key events by whether they would alter text.
 */
#include "TFieldTextValidator.h"

#include "platform/db/dataset/TField.h"

#include <QKeyEvent>

TFieldTextValidator::TFieldTextValidator(std::function<TField *()> field, QObject *parent)
    : QValidator(parent), m_field(std::move(field))
{
}

QValidator::State TFieldTextValidator::validate(QString &input, int &) const
{
    // One line holds no line break and no tab: a pasted one becomes the space the box shows
    // for it, so that what is stored is what was seen.
    for (QChar &c : input) {
        // Replaced one for one, so the length and the cursor position still hold; a CR LF pair
        // becomes two spaces.
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    const TField *field = m_field ? m_field() : nullptr;
    if (!field)
        return Acceptable;
    if (!AcceptsChars(field, input))
        return Invalid;
    // A size of 0 or less sets no limit. With size 5, five characters pass and a sixth is refused.
    if (!field->IsNumeric() && field->Size() > 0 && field->TextLength(input) > field->Size())
        return Invalid;
    return Acceptable;
}

bool TFieldTextValidator::AcceptsChars(const TField *field, const QString &text)
{
    if (!field)
        return true;
    for (const QChar c : text) {
        if (!field->IsValidChar(c))
            return false;
    }
    return true;
}

bool TFieldTextValidator::KeyTypesText(const QKeyEvent *event)
{
    const QString text = event->text();
    // Shift is not in the mask, so capitals count as typing; Return and Escape carry unprintable
    // text.
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool TFieldTextValidator::KeyChangesText(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine))
        return true;
    return KeyTypesText(event);
}
