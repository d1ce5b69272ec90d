/*
 * Binds a link to a data source and turns every event into a call of one virtual. The source lists
 * its links by address, so a link takes itself off when it is destroyed or bound elsewhere. The
 * dataset is asked of the source each time and never kept here.
 */
#include "platform/db/dataset/TDataLink.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource *dataSource)
{
    // Binding to the same source again does nothing, so ActiveChanged is not called for it.
    if (m_dataSource == dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
    m_dataSource = dataSource;
    if (m_dataSource)
        m_dataSource->AddLink(this);
    // Called once the new source is in place, so an override sees the new dataset through DataSet,
    // or none after unbinding.
    ActiveChanged();
}

TDataSet *TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    TDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active();
}

void TDataLink::DataEvent(TDataEvent event, TField *field)
{
    switch (event) {
    case TDataEvent::deActiveChange:
        ActiveChanged();
        break;
    case TDataEvent::deDataSetChange:
        DataSetChanged();
        break;
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deCenterRecord:
        // Both kinds of move share one virtual; only the flag tells a grid to centre the row.
        DataSetScrolled(event == TDataEvent::deCenterRecord);
        break;
    case TDataEvent::deRecordChange:
        RecordChanged(field);
        break;
    case TDataEvent::deUpdateState:
        EditingChanged();
        break;
    case TDataEvent::deUpdateRecord:
        UpdateData();
        break;
    case TDataEvent::deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case TDataEvent::deLayoutChange:
        LayoutChanged();
        break;
    }
}

void TDataLink::RecordEvent(TRecordEvent event, TRowStore::Record record)
{
    switch (event) {
    case TRecordEvent::reAdded:
        RecordAdded(record);
        break;
    case TRecordEvent::reChanged:
        RecordUpdated(record);
        break;
    case TRecordEvent::reRemoved:
        RecordRemoved(record);
        break;
    case TRecordEvent::reReset:
        RecordsReset();
        break;
    }
}
