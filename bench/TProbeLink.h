#pragma once

#include "platform/db/TDataLink.h"

#include <cstddef>

// Stands in for the bound edit boxes of a window: on every move or change of its data source's
// dataset it reads the text of each visible field of the current row, as they would.
class TProbeLink : public TDataLink
{
public:
    void DataEvent(TDataEvent event, TField *field) override;
    std::size_t Notifications() const { return m_notifications; }
    std::size_t CharactersRead() const { return m_characters; }

private:
    std::size_t m_notifications = 0;
    std::size_t m_characters = 0;
};
