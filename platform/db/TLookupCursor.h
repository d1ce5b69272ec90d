#pragma once

#include "TDataSet.h"
#include "TRecordObserver.h"
#include "TRowStore.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TCriterion;

// A dataset's second, read-only cursor over all of its rows (never restricted by a detail link),
// ordered by one field ascending, with a current row of its own. Text sorts by its case-folded
// form, then by the text itself, then by record number, so "the first row" is always the same
// one; NULLs come first. The order is built at first use and then kept in step with the dataset
// row by row, as an observer of its records; a re-query rebuilds it at the next use. Whoever
// needs one owns it (the searches of the data module).
class TLookupCursor : public TRecordObserver
{
public:
    explicit TLookupCursor(TDataSet &dataSet);
    ~TLookupCursor() override;
    TLookupCursor(const TLookupCursor &) = delete;
    TLookupCursor &operator=(const TLookupCursor &) = delete;

    const QString &IndexFieldNames() const { return m_indexField; }
    // Orders the cursor by one field; re-sorts only when the field differs.
    void SetIndexFieldNames(const QString &field);
    // The cursor is never filtered; clearing the filter puts it on its first row.
    void ClearFilter();
    // From the current row forward, moves to the first row meeting the criterion. When none
    // does, the cursor stands after its last row and Find returns false.
    bool Find(const TCriterion &criterion);

    // Moves to the next row in the cursor's order.
    void Next();
    int RecordCount();
    bool Eof() const { return m_current >= m_order.size(); }
    // The current row's record; raises when the cursor stands after its last row.
    TRowStore::Record CurrentRecord() const;

    void RecordAdded(TRowStore::Record record) override;
    void RecordChanged(TRowStore::Record record) override;
    void RecordRemoved(TRowStore::Record record) override;
    void RecordsReset() override;

private:
    static constexpr std::uint32_t NoKey = 0xFFFFFFFFu;
    static constexpr std::uint32_t NullKey = 0xFFFFFFFEu;

    void EnsureBuilt();
    void Build();
    struct SortEntry
    {
        std::uint64_t head;          // eight key bytes from the depth being sorted
        TRowStore::Record record;
        std::uint32_t length;        // 0 for NULL, else 1 + the key bytes left from there (9: eight or more)
    };
    void SortOrder();
    void SortEntries(SortEntry *first, SortEntry *last, std::size_t depth);
    void Invalidate();
    bool MakeKey(TRowStore::Record record);
    void StoreKey(TRowStore::Record record);
    bool KeepsPlace(TRowStore::Record record);
    bool HasKey(TRowStore::Record record) const;
    bool IsNullKey(TRowStore::Record record) const { return m_keyOffsets[record] == NullKey; }
    std::string_view Key(TRowStore::Record record) const;
    std::string_view Text(TRowStore::Record record) const;
    bool Less(TRowStore::Record a, TRowStore::Record b) const;
    std::size_t PositionOf(TRowStore::Record record) const;
    void Insert(TRowStore::Record record);
    void Erase(TRowStore::Record record);
    void ReleaseKey(TRowStore::Record record);
    void CompactKeys();
    bool Contains(TRowStore::Record record) const;
    bool FindByKey(const TCriterion &criterion);
    bool FindByScan(const TCriterion &criterion, int column);

    TDataSet &m_dataSet;
    QPointer<TDataSet> m_observed;           // null once the dataset is gone
    QString m_indexField;
    bool m_built = false;
    int m_column = -1;                       // store column of the index field, -1: no order
    bool m_textColumn = false;
    std::vector<TRowStore::Record> m_order;  // every live record, in the cursor's order
    std::size_t m_current = 0;               // position in m_order; m_order.size() is EOF
    // Sort keys: per record an offset into m_keys, where a varint length precedes the folded
    // UTF-8 text (or, for an integer field, 4 order-preserving bytes).
    std::vector<std::uint32_t> m_keyOffsets;
    std::string m_keys;
    std::size_t m_garbageBytes = 0;          // bytes of m_keys no record points to any more
    std::string m_scratch;
};
