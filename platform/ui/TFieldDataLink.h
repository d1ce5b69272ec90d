#pragma once

#include "platform/db/dataset/TDataLink.h"

#include <QString>

class TField;

// The data link of a control that shows one field of its data source's current row (or, with
// no field name, follows the dataset as a whole, as a navigator does). It holds no value of its
// own: it tells its control when to show the field again, when its editing state changed and
// when to write its pending text (each through a virtual that the control's own link
// overrides), and remembers only whether the control's text was changed.
class TFieldDataLink : public TDataLink
{
public:
    TFieldDataLink() = default;

    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    // The field of the open dataset, or null.
    TField *Field() const { return m_field; }

    // The dataset is open and the field can be written.
    bool CanModify() const;
    // The dataset is editing or inserting and the field can be written.
    bool Editing() const;
    // Puts the dataset into editing state through the data source (a new row on an empty
    // dataset); returns whether the field can now be written. Errors pass to the caller.
    bool Edit();

    // The control's text differs from the field's value.
    bool IsModified() const { return m_modified; }
    void Modified() { m_modified = true; }
    // Shows the field's value again, dropping the control's changes.
    void Reset();
    // Writes the control's changed text into the field; errors pass to the caller and the text
    // stays pending.
    void UpdateRecord();

protected:
    // What the control does (nothing unless overridden). Show the field's current value (the
    // data changed or the row moved).
    virtual void ShowFieldValue() {}
    // Write the control's text into the field.
    virtual void WriteText() {}
    // The dataset opened or closed, or its editing state changed.
    virtual void EditingStateChanged() {}


    void ActiveChanged() override;
    void LayoutChanged() override { ActiveChanged(); }
    void DataSetChanged() override { DataChanged(); }
    void DataSetScrolled(bool) override { DataChanged(); }
    void RecordChanged(TField *field) override;
    void EditingChanged() override { EditingStateChanged(); }
    void UpdateData() override { UpdateRecord(); }

private:
    void FindField();
    void DataChanged();

    QString m_fieldName;
    TField *m_field = nullptr;
    bool m_modified = false;
};
