#pragma once

#include "platform/db/dataset/TDataLink.h"

#include <cstddef>

// Stands in for the bound edit boxes of a window: on every move or change of its data source's
// dataset it reads the text of each visible field of the current row, as they would.
class TProbeLink : public TDataLink
{
public:
    std::size_t CharactersRead() const { return m_characters; }

protected:
    void ActiveChanged() override { ReadFields(); }
    void DataSetChanged() override { ReadFields(); }
    void DataSetScrolled(bool) override { ReadFields(); }
    void RecordChanged(TField *) override { ReadFields(); }

private:
    void ReadFields();

    std::size_t m_characters = 0;
};
