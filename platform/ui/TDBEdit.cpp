#include "TDBEdit.h"

#include "TApplication.h"
#include "TFieldTextValidator.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"

#include <QApplication>
#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new TFieldTextValidator([this] { return m_link.Field(); }, this));
    connect(this, &QLineEdit::textEdited, this, [this] { TextEditedByUser(); });
    UpdateReadOnly();
}

void TDBEdit::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
}

void TDBEdit::SetDataField(const QString &fieldName)
{
    m_link.SetFieldName(fieldName);
}

void TDBEdit::ShowFieldValue()
{
    const TField *field = m_link.Field();
    const QString value = field ? field->AsString() : QString();
    // Setting the same text again would lose the cursor and the selection.
    if (text() != value)
        setText(value);
    // Not being edited, the box shows the beginning of its text.
    if (!hasFocus())
        setCursorPosition(0);
}

void TDBEdit::UpdateReadOnly()
{
    setReadOnly(!m_link.CanModify());
}

void TDBEdit::WriteText()
{
    m_link.Field()->SetAsString(text());
}

void TDBEdit::TextEditedByUser()
{
    // Keys start editing before they change the text; this catches the other ways in (a paste
    // from the context menu, a drop).
    const bool onNewRow = m_link.DataSet() && m_link.DataSet()->State() == TDataSetState::dsInsert;
    if (!m_link.Editing() || (m_newRowsOnly && !onNewRow)) {
        const QString typed = text();
        try {
            if (!StartEditing()) {
                ShowFieldValue();
                return;
            }
        } catch (...) {
            ShowFieldValue();
            HandleGuardedException();
            return;
        }
        if (text() != typed)
            setText(typed);
    }
    m_link.Modified();
}

bool TDBEdit::StartEditing()
{
    TDataSet *dataSet = m_link.CanModify() ? m_link.DataSet() : nullptr;
    if (m_newRowsOnly && dataSet && dataSet->State() != TDataSetState::dsInsert)
        dataSet->Insert();
    return m_link.Edit();
}

// A changed text shows the field again; an unchanged one gives up the row's changes, so a row
// the database refused can always be dropped from the box.
void TDBEdit::EscapeKey()
{
    const bool changed = m_link.IsModified();
    m_link.Reset();
    selectAll();
    if (!changed && m_link.Editing())
        m_link.DataSet()->Cancel();
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Guard([this] { EscapeKey(); });
        return;
    }
    if (TFieldTextValidator::KeyChangesText(event)) {
        if (TFieldTextValidator::KeyTypesText(event)
            && !TFieldTextValidator::AcceptsChars(m_link.Field(), event->text())) {
            QApplication::beep();
            event->accept();
            return;
        }
        bool editing = false;
        try {
            editing = StartEditing();
        } catch (...) {
            event->accept();
            HandleGuardedException();
            return;
        }
        if (!editing) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Switching windows (an error box among them) or opening a popup is not leaving the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason
        || !isVisible())
        return;
    try {
        m_link.UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        HandleGuardedException();
        return;
    }
    setCursorPosition(0);
}

// The window closes (or the box is hidden) with text typed and not yet written: it goes into
// the field, so that the row shows, where it is pending, what the next post would save.
void TDBEdit::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    if (m_link.IsModified())
        Guard([this] { m_link.UpdateRecord(); });
    setCursorPosition(0);
}
