#include "platform/db/dataset/TMasterDataLink.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSetPrivate.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

std::optional<qint64> TMasterDataLink::MasterKey() const
{
    const TDataSet *master = DataSet();
    if (!master || !master->Active() || master->RecordCount() == 0)
        return std::nullopt;
    const TField *field = MasterField(*master);
    if (!field)
        return std::nullopt;
    // While the master browses, straight from its stored row (read on every move of the master).
    const int column = field->StoreColumn();
    if (column >= 0 && !master->IsEditing() && master->RecNo() > 0) {
        const TRowStore &store = master->Store();
        const TRowStore::Record record = master->RecordAt(master->RecNo() - 1);
        if (store.Kind(column) == TRowStore::ColumnKind::Integer && store.IsInteger(record, column))
            return store.IntegerValue(record, column);
    }
    const QVariant key = field->Value();
    if (key.isNull())
        return std::nullopt;
    return key.toLongLong();
}

// The master's field that MasterFields names, found by name again only when the master no
// longer holds the field found last (its fields were made anew) or MasterFields changed.
const TField *TMasterDataLink::MasterField(const TDataSet &master) const
{
    if (m_masterField && m_masterFieldFor == m_detail.MasterFields() && master.FieldIndex(m_masterField) >= 0
        && m_masterField->FieldName() == m_masterFieldName)
        return m_masterField;
    m_masterField = master.FindField(m_detail.MasterFields());
    m_masterFieldFor = m_detail.MasterFields();
    m_masterFieldName = m_masterField ? m_masterField->FieldName() : QString();
    return m_masterField;
}

bool TMasterDataLink::TakeKey(const std::optional<qint64> &key, bool force)
{
    if (!force && m_restricted && key == m_key)
        return false; // same master key: the detail keeps its position, reads nothing again
    m_key = key;
    m_restricted = true;
    return true;
}

QList<TDataSet *> TMasterDataLink::DetailsOf(const TDataSet &master)
{
    QList<TDataSet *> details;
    for (const TDataSource *source : master.DataSources()) {
        for (TDataLink *link : source->Links()) {
            if (auto *masterLink = dynamic_cast<TMasterDataLink *>(link))
                details.append(&masterLink->Detail());
        }
    }
    return details;
}

void TMasterDataLink::CancelWaitingDetails(const TDataSet &master)
{
    for (TDataSet *detail : DetailsOf(master)) {
        if (detail->State() == TDataSetState::dsInsert)
            detail->Cancel();
    }
}

void TMasterDataLink::CheckBrowseMode()
{
    if (!m_detail.Active())
        return;
    const TDataSet *master = DataSet();
    if (master && master->PostingNewRow() && m_detail.State() == TDataSetState::dsInsert)
        return; // written right after the master row, with its key
    m_detail.CheckBrowseMode();
}

void TMasterDataLink::MasterMoved()
{
    if (m_detail.Active())
        Restrict(false);
}

void TMasterDataLink::RecordChanged(TField *field)
{
    if (!field || field->FieldName().compare(m_detail.MasterFields(), Qt::CaseInsensitive) == 0)
        MasterMoved();
}

void TMasterDataLink::Restrict(bool force)
{
    TDataSet &detail = m_detail;
    const std::optional<qint64> key = MasterKey();
    if (!TakeKey(key, force))
        return;
    m_inside.ShowRecords(key ? m_inside.m_keyIndex.Range(*key) : std::vector<TRowStore::Record>());
    if (detail.Active())
        detail.DataEvent(TDataEvent::deDataSetChange);
}
