#pragma once

#include "platform/db/dataset/TDataLink.h"

#include <QList>
#include <QString>

#include <optional>

class TDataSet;
class TDataSetPrivate;
class TField;

// The link of a detail dataset on its master's data source: settles the detail before the
// master's operations and restricts it to the master's current key after them. It knows the
// master's key and which key the detail was last restricted to.
class TMasterDataLink : public TDataLink
{
public:
    TMasterDataLink(TDataSet &detail, TDataSetPrivate &inside) : m_detail(detail), m_inside(inside) {}
    TDataSet &Detail() const { return m_detail; }

    // The key of the master's current row in the field the detail's MasterFields names; none
    // when the master has no current row, lacks the field or holds NULL there.
    std::optional<qint64> MasterKey() const;
    // Shows the detail the rows of the master's current key: when forced, when never
    // restricted yet, or when the key is another than last time.
    void Restrict(bool force);
    void ForgetKey() { m_restricted = false; }

    // The details linked to the data sources of master.
    static QList<TDataSet *> DetailsOf(const TDataSet &master);
    // The new rows of master's details, which wait for master's new row (written in its unit of
    // work), cancelled with it.
    static void CancelWaitingDetails(const TDataSet &master);

protected:
    // Settles the detail before the master acts.
    void CheckBrowseMode() override;
    // The master's row may be another one: the detail shows the rows of its key.
    void ActiveChanged() override { MasterMoved(); }
    void DataSetChanged() override { MasterMoved(); }
    void DataSetScrolled(bool) override { MasterMoved(); }
    void RecordChanged(TField *field) override;

private:
    const TField *MasterField(const TDataSet &master) const;
    void MasterMoved();
    // Whether the detail must be restricted to key; remembers key.
    bool TakeKey(const std::optional<qint64> &key, bool force);

    TDataSet &m_detail;
    TDataSetPrivate &m_inside;
    mutable const TField *m_masterField = nullptr;   // found for m_masterFieldFor
    mutable QString m_masterFieldFor;
    mutable QString m_masterFieldName;               // its name when found
    std::optional<qint64> m_key;
    bool m_restricted = false;
};
