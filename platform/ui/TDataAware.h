#pragma once

#include <QString>

class TDataSource;

// A control bound to a data source (and optionally one field). The form binder finds such
// controls by dynamic_cast and hands them the objects named in their "dataSource" and
// "dataField" properties.
class TDataAware
{
public:
    virtual ~TDataAware() = default;
    virtual void SetDataSource(TDataSource *source) = 0;
    virtual TDataSource *DataSource() const = 0;
    virtual void SetDataField(const QString &) {}
};
