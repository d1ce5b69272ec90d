/*
 * Hooks three events of the goods query so that posting a new row runs in steps that share
 * m_typeName and m_makerName. Before the post, the picked type and manufacturer keys go into the
 * goods row and the picked names are remembered. The companion step then writes rows with those
 * names under the new goods key, and after the post the open tables fetch them and the names are
 * cleared. An invalid name means that no such row is written or fetched.
 */
#include "TNewGoods.h"

#include "DM.h"

#include "platform/db/dataset/TField.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TDataModule.h"

namespace {

const QString Key = QStringLiteral("Код");
const QString Type = QStringLiteral("Тип");
const QString Maker = QStringLiteral("Производитель");

} // namespace

TNewGoods::TNewGoods(TFDM &dm)
    : QObject(&dm), m_dm(dm)
{
    const QStringList sharedKeys{QStringLiteral("Tovary"), QStringLiteral("Type_tovarov"), QStringLiteral("Proizvoditel")};
    for (TDataSet *dataSet : {static_cast<TDataSet *>(dm.ADOTovary), static_cast<TDataSet *>(dm.QueryTovary),
                              static_cast<TDataSet *>(dm.QueryTypeTovarov), static_cast<TDataSet *>(dm.QueryProizvoditel)})
        dataSet->SetSharedKeyTables(sharedKeys);
    dm.QueryTovary->SetBeforePost([this](TDataSet &) { BeforePost(); });
    dm.QueryTovary->SetOnNewRowCompanions(
        [this](TDataSet &, const QVariant &key, bool mayBeStored) { WriteOwnRows(key, mayBeStored); });
    dm.QueryTovary->SetAfterPost([this](TDataSet &) { ShowOwnRows(); });
}

QVariant TNewGoods::PickedKey(TDataSet &picks)
{
    if (!picks.Active() || picks.IsEmpty())
        return QVariant();
    if (picks.State() == TDataSetState::dsInsert) {
        // UpdateRecord comes before the Modified test so that the test sees what was just entered.
        // An untouched insert row returns here, before CheckBrowseMode could post it.
        picks.UpdateRecord();
        if (!picks.Modified())
            return QVariant();
    }
    picks.CheckBrowseMode();
    return picks.FieldByName(Key)->Value();
}

void TNewGoods::BeforePost()
{
    TDataSet &goods = *m_dm.QueryTovary;
    // Cleared before the state is tested: names left by a post that failed must not give this one
    // companion rows, and an edit of an existing row must write none.
    m_typeName = m_makerName = QVariant();
    if (goods.State() != TDataSetState::dsInsert)
        return;
    const QVariant type = PickedKey(*m_dm.QueryTypeTovarov);
    const QVariant maker = PickedKey(*m_dm.QueryProizvoditel);
    goods.FieldByName(Type)->SetValue(type);
    goods.FieldByName(Maker)->SetValue(maker);
    // PickedKey has settled the query, so its current row is the one whose key was just taken, and
    // the name belongs to that key.
    if (!type.isNull())
        m_typeName = m_dm.QueryTypeTovarov->FieldByName(Type)->Value();
    if (!maker.isNull())
        m_makerName = m_dm.QueryProizvoditel->FieldByName(Maker)->Value();
}

void TNewGoods::WriteOwnRows(const QVariant &key, bool mayBeStored)
{
    if (m_typeName.isValid())
        m_dm.ADOType_tovarov->InsertRowWithKey(key, {{Type, m_typeName}}, mayBeStored);
    if (m_makerName.isValid())
        m_dm.ADOTProizvoditel->InsertRowWithKey(key, {{Maker, m_makerName}}, mayBeStored);
}

// The new rows show at once in the goods list and the goods editor, and in the lists to pick
// from; the datasets read just these rows, so nothing pending there is touched.
void TNewGoods::ShowOwnRows()
{
    const QVariant key = m_dm.QueryTovary->FieldByName(Key)->Value();
    const bool withType = m_typeName.isValid();
    const bool withMaker = m_makerName.isValid();
    // The flags above keep what the fetches need; the names go first, so a failing fetch cannot
    // leave them behind.
    m_typeName = m_makerName = QVariant();
    try {
        if (m_dm.ADOTovary->Active())
            m_dm.ADOTovary->FetchRow(key);
        if (withType && m_dm.ADOType_tovarov->Active())
            m_dm.ADOType_tovarov->FetchRow(key);
        if (withMaker && m_dm.ADOTProizvoditel->Active())
            m_dm.ADOTProizvoditel->FetchRow(key);
    } catch (const EDatabaseError &error) {
        // The rows are stored; only showing them failed (a Refresh shows them).
        TDataModule::ReportError(error.Message());
    }
}
