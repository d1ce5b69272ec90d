/*
 * Keeps the open datasets of one table on a single row store. A member that has read the rows
 * publishes its store, and each other member either takes it over or leaves with what it has.
 * Later writes go through one loop that calls the members except the writer. Members are held as
 * plain pointers, so one must leave before it is destroyed.
 */
#include "platform/db/dataset/TSharedRows.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TRowSource.h"

std::vector<TRowStore::Record> TSharedRows::Records() const
{
    return m_members.isEmpty() ? std::vector<TRowStore::Record>() : m_members.front()->DataSet().AllRecords();
}

void TSharedRows::Publish(TRowSource *member, const std::shared_ptr<TRowStore> &store, const QSqlRecord &result,
                          const Layout &layout)
{
    // Compared before m_layout is overwritten below; afterwards the two would always be equal.
    const bool sameLayout = layout == m_layout;
    m_store = store;
    m_result = result;
    m_layout = layout;
    Join(member);
    // A copy, because Leave removes entries from m_members while the loop runs.
    const QList<TRowSource *> others = m_members;
    for (TRowSource *other : others) {
        if (other == member)
            continue;
        if (sameLayout && other->TakeShared(m_store, *member))
            continue;
        Leave(other);   // it keeps the rows it has, as its own
    }
}

void TSharedRows::Join(TRowSource *member)
{
    if (!m_members.contains(member))
        m_members.append(member);
}

void TSharedRows::Leave(TRowSource *member)
{
    const std::shared_ptr<TSharedRows> keep = shared_from_this();   // the member may hold the last reference
    m_members.removeAll(member);
    // m_layout may stay behind: Fits asks for a member first.
    if (m_members.isEmpty()) {
        m_store.reset();
        m_result = QSqlRecord();
    }
    member->LeftShared();
}

template <typename Call> void TSharedRows::TellOthers(TRowSource *by, Call call)
{
    // A copy, so a member that joins or leaves during its call does not disturb the loop.
    const QList<TRowSource *> others = m_members;
    for (TRowSource *other : others) {
        if (other != by)
            call(other);
    }
}

void TSharedRows::RecordAdded(TRowSource *by, TRowStore::Record record)
{
    TellOthers(by, [record](TRowSource *other) { other->SharedRecordAdded(record); });
}

void TSharedRows::RecordChanged(TRowSource *by, TRowStore::Record record)
{
    TellOthers(by, [record](TRowSource *other) { other->SharedRecordChanged(record); });
}

void TSharedRows::RecordRemoved(TRowSource *by, TRowStore::Record record)
{
    TellOthers(by, [record](TRowSource *other) { other->SharedRecordRemoved(record); });
}
