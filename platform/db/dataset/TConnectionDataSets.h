#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <memory>

class TADOConnection;
class TDataSet;
class TSharedRows;

// The datasets on one connection, and the rows of each table held once for all of them that
// read the whole table. Kept beside the connection, as a child object of it, so that the
// connection itself knows nothing of datasets.
class TConnectionDataSets : public QObject
{
    Q_OBJECT
public:
    // The connection's, made at first use.
    static TConnectionDataSets &Of(TADOConnection &connection);

    // Each dataset adds itself when it is given the connection.
    void Add(TDataSet *dataSet);
    // The datasets still on the connection.
    QList<TDataSet *> DataSets() const;
    // Another program changed the database: every open dataset follows it (TDataSet::FollowDatabase).
    void FollowDatabase();
    // Another program changed these rows (by table, their keys; none: the whole table): the
    // datasets that read a table whole read those rows again, the others (a statement of their
    // own) all of theirs.
    void FollowRows(const std::map<QString, std::set<std::int64_t>> &changed);
    // The rows of a table, held once for every dataset of the connection that reads all of it.
    std::shared_ptr<TSharedRows> SharedRows(const QString &table);

private:
    explicit TConnectionDataSets(TADOConnection &connection);

    TADOConnection &m_connection;
    QList<QPointer<TDataSet>> m_dataSets;
    std::map<QString, std::shared_ptr<TSharedRows>> m_sharedRows;   // by folded table name
};
