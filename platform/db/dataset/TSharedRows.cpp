#include "platform/db/dataset/TSharedRows.h"

#include "platform/db/dataset/TDataSet.h"

std::vector<TRowStore::Record> TSharedRows::Records() const
{
    return m_members.isEmpty() ? std::vector<TRowStore::Record>() : m_members.front()->AllRecords();
}

void TSharedRows::Publish(TDataSet *member, const std::shared_ptr<TRowStore> &store, const QSqlRecord &result,
                          const Layout &layout)
{
    const bool sameLayout = layout == m_layout;
    m_store = store;
    m_result = result;
    m_layout = layout;
    Join(member);
    const QList<TDataSet *> others = m_members;
    for (TDataSet *other : others) {
        if (other == member)
            continue;
        if (sameLayout && other->m_rowSource.TakeShared(m_store, *member))
            continue;
        Leave(other);   // it keeps the rows it has, as its own
    }
}

void TSharedRows::Join(TDataSet *member)
{
    if (!m_members.contains(member))
        m_members.append(member);
}

void TSharedRows::Leave(TDataSet *member)
{
    const std::shared_ptr<TSharedRows> keep = shared_from_this();   // the member may hold the last reference
    m_members.removeAll(member);
    if (m_members.isEmpty()) {
        m_store.reset();
        m_result = QSqlRecord();
    }
    member->m_rowSource.LeftShared();
}

template <typename Call> void TSharedRows::TellOthers(TDataSet *by, Call call)
{
    const QList<TDataSet *> others = m_members;
    for (TDataSet *other : others) {
        if (other != by)
            call(other);
    }
}

void TSharedRows::RecordAdded(TDataSet *by, TRowStore::Record record)
{
    TellOthers(by, [record](TDataSet *other) { other->m_rowSource.SharedRecordAdded(record); });
}

void TSharedRows::RecordChanged(TDataSet *by, TRowStore::Record record)
{
    TellOthers(by, [record](TDataSet *other) { other->m_rowSource.SharedRecordChanged(record); });
}

void TSharedRows::RecordRemoved(TDataSet *by, TRowStore::Record record)
{
    TellOthers(by, [record](TDataSet *other) { other->m_rowSource.SharedRecordRemoved(record); });
}
