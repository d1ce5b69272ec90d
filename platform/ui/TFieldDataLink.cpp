#include "TFieldDataLink.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

void TFieldDataLink::SetFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    FindField();
    EditingStateChanged();
    DataChanged();
}

bool TFieldDataLink::CanModify() const
{
    return Active() && m_field && !m_field->ReadOnly();
}

bool TFieldDataLink::Editing() const
{
    return CanModify() && DataSet()->IsEditing();
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    if (!DataSet()->IsEditing())
        DataSource()->Edit();
    // Asked again, because the data source may not have started the edit.
    return Editing();
}

void TFieldDataLink::Reset()
{
    DataChanged();
}

void TFieldDataLink::UpdateRecord()
{
    if (!m_modified || !m_field || !Active())
        return;
    WriteText();
    // The field may normalise the text ("+5" is 5): show what it holds now.
    DataChanged();
}

// The dataset opened or closed, or its fields may be other ones: find the field again.
void TFieldDataLink::ActiveChanged()
{
    FindField();
    EditingStateChanged();
    DataChanged();
}

void TFieldDataLink::RecordChanged(TField *field)
{
    if (!field || field == m_field)
        DataChanged();
}

void TFieldDataLink::FindField()
{
    m_field = Active() && !m_fieldName.isEmpty() ? DataSet()->FindField(m_fieldName) : nullptr;
}

void TFieldDataLink::DataChanged()
{
    m_modified = false;
    ShowFieldValue();
}
