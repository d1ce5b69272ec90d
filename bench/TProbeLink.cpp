/*
 * Adds up the text lengths of the current row's visible fields, and reads nothing while no dataset
 * is attached or active.
 */
#include "TProbeLink.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"

void TProbeLink::ReadFields()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField *field = dataSet->Fields(i);
        if (field->Visible())
            m_characters += std::size_t(field->AsString().size());
    }
}
