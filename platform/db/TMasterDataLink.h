#pragma once

#include "TDataLink.h"

class TDataSet;

// The link of a detail dataset on its master's data source: settles the detail before the
// master's operations and restricts it to the master's current key after them.
class TMasterDataLink : public TDataLink
{
public:
    explicit TMasterDataLink(TDataSet &detail) : m_detail(detail) {}
    TDataSet &Detail() const { return m_detail; }

    void DataEvent(TDataEvent event, TField *field) override;

private:
    TDataSet &m_detail;
};
