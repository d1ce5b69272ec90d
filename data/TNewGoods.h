#pragma once

#include <QObject>
#include <QVariant>

class TDataSet;
class TFDM;

// The goods entered through the goods query (the new-goods window). The picked type and
// manufacturer are the current rows of the type and manufacturer queries. Every new goods row
// written through the goods query, however its post came about, carries their keys in "Тип"
// and "Производитель", and gets its own type row and manufacturer row (its own key, the picked
// names) in the same unit of work, so that the goods list and the goods editor, which show the
// type and manufacturer rows with the goods' key, show what was picked. The goods rows and the
// type and manufacturer rows share one key space, so those rows are always new ones.
class TNewGoods : public QObject
{
    Q_OBJECT
public:
    explicit TNewGoods(TFDM &dm);

private:
    // The picked row of a query: the query is settled first (its pending change saved), but an
    // untouched new row is no pick. Null when nothing is picked.
    static QVariant PickedKey(TDataSet &picks);
    void BeforePost();
    // mayBeStored: an earlier attempt whose reply was lost stored the goods, and its own rows
    // with it; rows found exactly as picked are taken.
    void WriteOwnRows(const QVariant &key, bool mayBeStored);
    void ShowOwnRows();

    TFDM &m_dm;
    QVariant m_typeName;
    QVariant m_makerName;
};
