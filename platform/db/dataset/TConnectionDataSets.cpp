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

std::shared_ptr<TSharedRows> TConnectionDataSets::SharedRows(const QString &table)
{
    std::shared_ptr<TSharedRows> &rows = m_sharedRows[table.toCaseFolded()];
    if (!rows)
        rows = std::make_shared<TSharedRows>();
    return rows;
}
