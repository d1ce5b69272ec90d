#include "TProbeLink.h"

#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"

void TProbeLink::DataEvent(TDataEvent event, TField *)
{
    ++m_notifications;
    if (event != TDataEvent::deDataSetChange && event != TDataEvent::deDataSetScroll
        && event != TDataEvent::deRecordChange && event != TDataEvent::deActiveChange)
        return;
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField *field = dataSet->Fields(i);
        if (field->Visible())
            m_characters += std::size_t(field->AsString().size());
    }
}
