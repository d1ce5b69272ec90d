#pragma once

#include "platform/db/dataset/TDataEvent.h"
#include "platform/db/rows/TRowStore.h"

class TDataSet;
class TDataSource;
class TField;

// An observer of one data source: everything that shows or follows a dataset is a data link,
// and none keeps a copy of the dataset's state. Each event of the dataset arrives at one of the
// virtuals below, which do nothing unless a link overrides them.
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
    void DataEvent(TDataEvent event, TField *field);
    void RecordEvent(TRecordEvent event, TRowStore::Record record);

protected:
    // The dataset opened or closed, or the link was bound to another data source.
    virtual void ActiveChanged() {}
    // The rows changed (fetched again, a row added or removed): show them all again.
    virtual void DataSetChanged() {}
    // The current row moved; centered: a grid shows it in its middle.
    virtual void DataSetScrolled(bool centered) { (void)centered; }
    // A field of the current row changed, or the whole row when field is null.
    virtual void RecordChanged(TField *field) { (void)field; }
    // The state changed between browsing, editing and inserting.
    virtual void EditingChanged() {}
    // Write the control's pending text into its field now.
    virtual void UpdateData() {}
    // The dataset is about to act: settle first (a detail posts or cancels its row).
    virtual void CheckBrowseMode() {}
    // Field order, visibility or display width changed, or the fields were made anew.
    virtual void LayoutChanged() {}
    // The stored records, whatever the view: one was added, its values changed, or it was
    // removed; or the rows were fetched anew or dropped.
    virtual void RecordAdded(TRowStore::Record record) { (void)record; }
    virtual void RecordUpdated(TRowStore::Record record) { (void)record; }
    virtual void RecordRemoved(TRowStore::Record record) { (void)record; }
    virtual void RecordsReset() {}

private:
    TDataSource *m_dataSource = nullptr;
};
