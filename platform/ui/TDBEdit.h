#pragma once

#include "TDataAware.h"
#include "TFieldDataLink.h"

#include <QLineEdit>

// A one-line edit box bound to one field of its data source's current row. It shows the field
// and follows every move of the row; the first key that changes the text puts the dataset into
// editing state (a new row when the dataset has none); the text is written into the field when
// the box loses the focus or is hidden (its window closed), or when the dataset posts or
// settles. Escape shows the field's value again; pressed when the box already shows it, it
// cancels the row's changes. Not being edited, the box shows the beginning of its text.
class TDBEdit : public QLineEdit, public TDataAware
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source) override;
    TDataSource *DataSource() const override { return m_link.DataSource(); }
    void SetDataField(const QString &fieldName) override;
    const QString &DataField() const { return m_link.FieldName(); }
    TField *Field() const { return m_link.Field(); }
    // A box that only ever edits new rows: typing while its dataset is not inserting starts
    // a new row first, so that an existing row is never changed through the box.
    void SetNewRowsOnly(bool newRowsOnly) { m_newRowsOnly = newRowsOnly; }
    bool NewRowsOnly() const { return m_newRowsOnly; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The box's link to its field.
    class TLink final : public TFieldDataLink
    {
    public:
        explicit TLink(TDBEdit &edit) : m_edit(edit) {}

    protected:
        void ShowFieldValue() override { m_edit.ShowFieldValue(); }
        void WriteText() override { m_edit.WriteText(); }
        void EditingStateChanged() override { m_edit.UpdateReadOnly(); }

    private:
        TDBEdit &m_edit;
    };

    void ShowFieldValue();
    void UpdateReadOnly();
    void WriteText();
    void TextEditedByUser();
    bool StartEditing();
    void EscapeKey();

    TLink m_link{*this};
    bool m_newRowsOnly = false;
};
