#include "platform/db/dataset/TDataSource.h"

#include "platform/db/dataset/TDataLink.h"
#include "platform/db/dataset/TDataSet.h"

#include <QVarLengthArray>

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{
}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
    // Links outlive nothing of ours: detach them so they don't call back into a dead source.
    const auto links = m_links;
    for (TDataLink *link : links)
        link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddDataSource(this);
    NotifyDataEvent(TDataEvent::deActiveChange, nullptr);
}

void TDataSource::Edit()
{
    if (m_autoEdit && m_dataSet && m_dataSet->State() == TDataSetState::dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::NotifyDataEvent(TDataEvent event, TField *field)
{
    // A copy, on the stack: a link may detach itself (or be re-bound) while it handles the event.
    const QVarLengthArray<TDataLink *, 16> links(m_links.cbegin(), m_links.cend());
    for (TDataLink *link : links) {
        if (m_links.contains(link))
            link->DataEvent(event, field);
    }
}

void TDataSource::NotifyRecordEvent(TRecordEvent event, std::uint32_t record)
{
    const QVarLengthArray<TDataLink *, 16> links(m_links.cbegin(), m_links.cend());
    for (TDataLink *link : links) {
        if (m_links.contains(link))
            link->RecordEvent(event, record);
    }
}

void TDataSource::AddLink(TDataLink *link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void TDataSource::RemoveLink(TDataLink *link)
{
    m_links.removeAll(link);
}
