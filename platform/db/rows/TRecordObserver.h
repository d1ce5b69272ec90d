#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>

// What keeps a structure of its own over a dataset's stored rows (a lookup cursor's order) in
// step with them: told of every record added, changed or removed, whatever the dataset's view,
// and of the rows being fetched anew or dropped. A new row being typed in is not a record
// until it is posted.
class TRecordObserver
{
public:
    virtual ~TRecordObserver() = default;
    virtual void RecordAdded(TRowStore::Record record) = 0;
    virtual void RecordChanged(TRowStore::Record record) = 0;
    virtual void RecordRemoved(TRowStore::Record record) = 0;
    virtual void RecordsReset() = 0;
};

// The observers of one dataset's records, told in the order they were added.
class TRecordObservers
{
public:
    void Add(TRecordObserver *observer)
    {
        if (!m_observers.contains(observer))
            m_observers.append(observer);
    }
    void Remove(TRecordObserver *observer) { m_observers.removeAll(observer); }
    template <typename Call> void Notify(Call call) const
    {
        const QList<TRecordObserver *> observers = m_observers;   // an observer may remove itself
        for (TRecordObserver *observer : observers)
            call(observer);
    }

private:
    QList<TRecordObserver *> m_observers;
};
