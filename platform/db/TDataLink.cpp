/*
 * Ties an observer to one data source: SetDataSource leaves the old source, joins the new one and
 * then tells the link that its dataset may have changed, while the destructor just leaves.
 */
#include "TDataLink.h"

#include "TDataSet.h"
#include "TDataSource.h"

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource *dataSource)
{
    if (m_dataSource == dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
    m_dataSource = dataSource;
    if (m_dataSource)
        m_dataSource->AddLink(this);
    DataEvent(TDataEvent::deActiveChange, nullptr);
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
