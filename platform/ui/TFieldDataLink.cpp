#include "TFieldDataLink.h"

#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"

void TFieldDataLink::SetFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    FindField();
    StateChanged();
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
    if (m_onUpdateData)
        m_onUpdateData();
    // The field may normalise the text ("+5" is 5): show what it holds now.
    DataChanged();
}

void TFieldDataLink::DataEvent(TDataEvent event, TField *field)
{
    switch (event) {
    case TDataEvent::deActiveChange:
    case TDataEvent::deLayoutChange:
        FindField();
        StateChanged();
        DataChanged();
        break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
        DataChanged();
        break;
    case TDataEvent::deRecordChange:
        if (!field || field == m_field)
            DataChanged();
        break;
    case TDataEvent::deUpdateState:
        StateChanged();
        break;
    case TDataEvent::deUpdateRecord:
        UpdateRecord();
        break;
    case TDataEvent::deFocusControl:
        if (field && field == m_field && m_onFocusControl)
            m_onFocusControl();
        break;
    case TDataEvent::deCheckBrowseMode:
    case TDataEvent::deCenterRecord:
        break;
    }
}

void TFieldDataLink::FindField()
{
    m_field = Active() && !m_fieldName.isEmpty() ? DataSet()->FindField(m_fieldName) : nullptr;
}

void TFieldDataLink::DataChanged()
{
    m_modified = false;
    if (m_onDataChange)
        m_onDataChange();
}

void TFieldDataLink::StateChanged()
{
    if (m_onStateChange)
        m_onStateChange();
}
