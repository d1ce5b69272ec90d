#pragma once

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TFieldList.h"
#include "platform/db/dataset/TRowSource.h"
#include "platform/db/dataset/TSharedRows.h"
#include "platform/db/rows/TDetailKeyIndex.h"
#include "platform/db/rows/TRowStore.h"
#include "platform/db/rows/TRowView.h"

#include <QBitArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TADOConnection;
class TDataSource;
class TMasterDataLink;
class TRowWriter;

// The inside of a dataset: its state, its rows and view, the current row (in its base, which
// the dataset's accessors read inline), the edit buffer and what it is linked to. The dataset's own classes work on it (where its rows come from, its
// link to its master); nothing outside the dataset folder includes this header. The rows shown
// change only through the named operations below, so that the current row and Bof/Eof always
// fit the view.
class TDataSetPrivate : public TDataSetData
{
public:
    static constexpr TRowStore::Record NoRecord = TRowStore::Record(-1);

    explicit TDataSetPrivate(TDataSet &dataSet);
    ~TDataSetPrivate();
    TDataSetPrivate(const TDataSetPrivate &) = delete;
    TDataSetPrivate &operator=(const TDataSetPrivate &) = delete;

    // --- named operations ----------------------------------------------------------------------
    // The view replaced by these records (a detail's restriction); the first row is current,
    // or the row being typed in, which stays where the user is.
    void ShowRecords(std::vector<TRowStore::Record> records);
    // The store column a detail's key index is built on, -1 when it has none.
    int IndexColumn() const;
    // The writes of the dataset's table.
    TRowWriter Writer() const;

    TDataSet &q;
    TADOConnection *m_connection = nullptr;
    TFieldList m_fields{q};
    std::shared_ptr<TSharedRows> m_shared;
    QVariantList m_buffer;                  // edit buffer, one value per store column
    QVariantList m_original;
    QBitArray m_changed;
    TRowStore::Record m_newRecord = NoRecord; // placeholder record of a row being inserted
    QVariant m_reservedKey;                   // the key a save of that row was sent with
    TDataSetNotifyEvent m_beforePost;
    TDataSetNotifyEvent m_afterPost;
    TDataSetNewRowEvent m_onNewRowCompanions;
    QStringList m_sharedKeyTables;
    bool m_onlyFirstTableTakesKeys = false;
    bool m_postingNewRow = false;           // this master is writing a new row
    std::unique_ptr<TMasterDataLink> m_masterLink;
    QString m_masterFields;
    QString m_indexFieldNames;
    TDetailKeyIndex m_keyIndex;             // a detail's records by its index field
    TRowSource m_rowSource{q, *this};   // where the rows come from
};
