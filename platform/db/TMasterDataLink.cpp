/*
 * Sorts the master's events into two calls on the detail, MasterSettle and MasterChanged, and
 * ignores the rest.
 */
#include "TMasterDataLink.h"

#include "TDataSet.h"
#include "TField.h"

void TMasterDataLink::DataEvent(TDataEvent event, TField *field)
{
    switch (event) {
    case TDataEvent::deCheckBrowseMode:
        m_detail.MasterSettle();
        break;
    case TDataEvent::deActiveChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
        m_detail.MasterChanged();
        break;
    case TDataEvent::deRecordChange:
        // A null field names no single column, so it counts as a key change.
        if (!field || field->FieldName().compare(m_detail.MasterFields(), Qt::CaseInsensitive) == 0)
            m_detail.MasterChanged();
        break;
    default:
        break;
    }
}
