/*
 * Passes news of changes made by other programs to the datasets registered on a connection, and
 * hands out one set of shared rows for each table. No dataset has to unregister: DataSets passes
 * over those destroyed and those since moved to another connection, and the follow calls work from
 * its answer.
 */
#include "platform/db/dataset/TConnectionDataSets.h"

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TSharedRows.h"

TConnectionDataSets::TConnectionDataSets(TADOConnection &connection) : QObject(&connection), m_connection(connection)
{
}

TConnectionDataSets &TConnectionDataSets::Of(TADOConnection &connection)
{
    if (auto *found = connection.findChild<TConnectionDataSets *>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new TConnectionDataSets(connection);
}

void TConnectionDataSets::Add(TDataSet *dataSet)
{
    m_dataSets.removeAll(nullptr);
    if (!m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

QList<TDataSet *> TConnectionDataSets::DataSets() const
{
    QList<TDataSet *> dataSets;
    for (const QPointer<TDataSet> &dataSet : m_dataSets) {
        if (dataSet && dataSet->Connection() == &m_connection)
            dataSets.append(dataSet);
    }
    return dataSets;
}

void TConnectionDataSets::FollowDatabase()
{
    TDataSet::FollowDatabase(DataSets());
}

void TConnectionDataSets::FollowRows(const std::map<QString, std::set<std::int64_t>> &changed)
{
    // Folded names let a change reported for "Orders" reach a dataset on "ORDERS". The pointers
    // lead into changed, so no key set is copied.
    std::map<QString, const std::set<std::int64_t> *> byFoldedName;
    for (const auto &[table, keys] : changed)
        byFoldedName[table.toCaseFolded()] = &keys;
    QList<TDataSet *> whole;   // read again together, in one state of the database
    for (TDataSet *dataSet : DataSets()) {
        const QString table = dataSet->WholeTable();
        const auto found = table.isEmpty() ? byFoldedName.end() : byFoldedName.find(table.toCaseFolded());
        // A dataset whose table is not in the map is left alone; one with a statement of its own
        // cannot be matched to a table, so it is always read again.
        if (table.isEmpty() || (found != byFoldedName.end() && found->second->empty()))
            whole.append(dataSet);
        else if (found != byFoldedName.end())
            dataSet->FollowRows(*found->second);
    }
    if (!whole.isEmpty())
        TDataSet::FollowDatabase(whole);
}

std::shared_ptr<TSharedRows> TConnectionDataSets::SharedRows(const QString &table)
{
    // A reference into the map, so that filling it below also keeps the new rows for the next
    // caller.
    std::shared_ptr<TSharedRows> &rows = m_sharedRows[table.toCaseFolded()];
    if (!rows)
        rows = std::make_shared<TSharedRows>();
    return rows;
}
