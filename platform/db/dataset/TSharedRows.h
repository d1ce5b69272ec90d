#pragma once

#include "platform/db/rows/TRowStore.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class TRowSource;

// The rows of one table, held once for every open dataset of a connection that reads the whole
// table (a table dataset, a query "SELECT * FROM <table>") with the same columns: each member
// keeps its own view of the records, current row, state and edit buffer over the one store.
// What one member writes to the store (a post, a delete, a row read again, a refresh) every
// other member is told at once, so each shows the table as the program last wrote or read it.
class TSharedRows : public std::enable_shared_from_this<TSharedRows>
{
public:
    // The layout of the store: its column names and kinds, in store order.
    struct Layout
    {
        QStringList names;
        QVector<TRowStore::ColumnKind> kinds;
        bool operator==(const Layout &other) const { return names == other.names && kinds == other.kinds; }
    };

    // Whether a dataset of this layout can take the rows (an open member holds them).
    bool Fits(const Layout &layout) const { return HasRows() && layout == m_layout; }
    // Whether some member holds the rows, so a dataset opening now can take them.
    bool HasRows() const { return !m_members.isEmpty(); }
    const QSqlRecord &Result() const { return m_result; }
    const Layout &StoreLayout() const { return m_layout; }
    const std::shared_ptr<TRowStore> &Store() const { return m_store; }
    const QList<TRowSource *> &Members() const { return m_members; }
    // The live records, in the order of a member's rows.
    std::vector<TRowStore::Record> Records() const;

    // A member that read the rows: from now on they are the table's rows for every member.
    void Publish(TRowSource *member, const std::shared_ptr<TRowStore> &store, const QSqlRecord &result, const Layout &layout);
    void Join(TRowSource *member);
    void Leave(TRowSource *member);

    // What a member wrote to the store, told to every other member.
    void RecordAdded(TRowSource *by, TRowStore::Record record);
    void RecordChanged(TRowSource *by, TRowStore::Record record);
    void RecordRemoved(TRowSource *by, TRowStore::Record record);

private:
    template <typename Call> void TellOthers(TRowSource *by, Call call);

    QList<TRowSource *> m_members;
    std::shared_ptr<TRowStore> m_store;
    QSqlRecord m_result;
    Layout m_layout;
};
