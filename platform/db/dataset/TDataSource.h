#pragma once

#include "platform/db/dataset/TDataEvent.h"

#include <QList>
#include <QObject>

#include <cstdint>

class TDataLink;
class TDataSet;
class TField;

// The named object through which controls bind to a dataset; fans the dataset's events out to
// its data links.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // Puts the dataset into editing state when AutoEdit allows (a new row on an empty dataset).
    void Edit();

    const QList<TDataLink *> &Links() const { return m_links; }

    // Internal: used by TDataSet and TDataLink.
    void NotifyDataEvent(TDataEvent event, TField *field);
    void NotifyRecordEvent(TRecordEvent event, std::uint32_t record);
    void AddLink(TDataLink *link);
    void RemoveLink(TDataLink *link);

private:
    TDataSet *m_dataSet = nullptr;
    bool m_autoEdit = true;
    QList<TDataLink *> m_links;
};
