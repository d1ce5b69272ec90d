#pragma once

#include "TDataEvent.h"

class TDataSet;
class TDataSource;
class TField;

// An observer of one data source: everything that shows or follows a dataset is a data link,
// and none keeps a copy of the dataset's state.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *dataSource);
    TDataSet *DataSet() const;
    // The data source has an open dataset.
    bool Active() const;

    // Called by the data source for every event of its dataset. Exceptions pass to the caller
    // (a detail's failed post aborts its master's operation).
    virtual void DataEvent(TDataEvent event, TField *field) = 0;

private:
    TDataSource *m_dataSource = nullptr;
};
