#pragma once

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/lookup/TLookupIndex.h"
#include "platform/db/dataset/TDataLink.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/rows/TRowStore.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCriterion;

// A dataset's second, read-only cursor over all of its rows (never restricted by a detail link),
// ordered by one field ascending, with a current row of its own. Text sorts by its case-folded
// form, then by the text itself, then by record number, so "the first row" is always the same
// one; NULLs come first. Once the rows are read (the dataset opened or re-queried) the order is
// built off the event loop from a snapshot of them; what the dataset changes meanwhile is
// applied when the built order is taken up, and from then on the order is kept in step, as an
// observer of the records: what changed is applied when the order is next used, row by row when
// it is little, else in one pass (a Refresh that brings many changes). For a text field, the
// folded keys that let a find read few rows are made off the event loop once the order is
// taken up or changed in one pass; until they are, a find reads the rows its binary search
// passes. The order holds no keys of its own: each place names the
// row it sorts by, whose text is folded as far as a comparison needs. A prefix or exact find on the index field before the
// order is ready finds the same row by going through every row; anything else that needs the
// order before it is ready builds it at once. Whoever needs one owns it (the searches of the
// data module).
class TLookupCursor
{
public:
    explicit TLookupCursor(TDataSet &dataSet);
    ~TLookupCursor();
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

    // Whether the order is built (a find is then a binary search).
    bool Ready();

    // Moves to the next row in the cursor's order.
    void Next();
    int RecordCount();
    bool Eof();
    // The current row's record; raises when the cursor stands after its last row.
    TRowStore::Record CurrentRecord();

private:
    // The cursor's link to its dataset, through a data source of its own: it hears of every
    // record, whatever the dataset's view.
    class TRecordsLink final : public TDataLink
    {
    public:
        explicit TRecordsLink(TLookupCursor &cursor) : m_cursor(cursor) {}

    protected:
        void RecordAdded(TRowStore::Record record) override { m_cursor.RecordAdded(record); }
        void RecordUpdated(TRowStore::Record record) override { m_cursor.RecordChanged(record); }
        void RecordRemoved(TRowStore::Record record) override { m_cursor.RecordRemoved(record); }
        void RecordsReset() override { m_cursor.RecordsReset(); }

    private:
        TLookupCursor &m_cursor;
    };

    void RecordAdded(TRowStore::Record record);
    void RecordChanged(TRowStore::Record record);
    void RecordRemoved(TRowStore::Record record);
    void RecordsReset();

    static constexpr std::size_t NotFound = std::size_t(-1);

    // A build under way off the event loop, and the changes to the records since its snapshot.
    struct Build;
    struct KeysBuild;
    enum class Change { Added, Changed, Removed };
    // More changes at once than this are applied in one pass over the order.
    static constexpr std::size_t MostChangesOneByOne = 16;
    // An order of at least this many rows is let go on another thread.
    static constexpr std::size_t DropInBackground = 64 * 1024;

    void EnsureBuilt();
    void BuildNow();
    void StartBuild();
    // Takes up a finished build; whether the order is ready.
    bool TakeBuilt();
    // Whether the order still reads the rows the dataset holds (else it is dropped).
    bool SameRows();
    void UseIndex(TLookupIndex index, std::vector<bool> members = {});
    static void MakeOrder(Build &build);
    static void MakeKeys(KeysBuild &build);
    void StartKeys();
    void TakeKeys();
    void Invalidate();
    bool SetColumn();
    void Changed(Change change, TRowStore::Record record);
    void ApplyChanges();
    void Apply(Change change, TRowStore::Record record);
    void ApplyAtOnce(const std::vector<std::pair<Change, TRowStore::Record>> &changes);
    TLookupEntry EntryNow(TRowStore::Record record) const;
    bool IsNull(const TLookupEntry &entry) const;
    std::string_view Text(const TLookupEntry &entry) const;
    bool Less(const TLookupEntry &a, const TLookupEntry &b) const;
    bool KeepsPlace(std::size_t position, const TLookupEntry &entry) const;
    bool Contains(TRowStore::Record record) const;
    void SetMember(TRowStore::Record record, bool member);
    std::size_t PositionOf(TRowStore::Record record) const;
    void Insert(TRowStore::Record record);
    void Erase(TRowStore::Record record);
    bool FindByKey(const TCriterion &criterion);
    bool FindByScan(const TCriterion &criterion, int column);

    TDataSet &m_dataSet;
    TDataSource m_records;                  // the dataset, for m_link alone
    TRecordsLink m_link{*this};
    std::shared_ptr<Build> m_build;          // under way, when the order is not built
    std::vector<std::pair<Change, TRowStore::Record>> m_changes;   // not yet applied to the order
    std::shared_ptr<KeysBuild> m_keysBuild;  // the folded keys being made, when not held
    // Where a find without the order left the cursor: on this record, or after the last row
    // (placed in the order once it is built).
    std::optional<TRowStore::Record> m_scanned;
    bool m_scanMissed = false;
    QString m_indexField;
    bool m_built = false;
    int m_column = -1;                       // store column of the index field, -1: no order
    bool m_textColumn = false;
    std::vector<TLookupEntry> m_order;       // every live record, in the cursor's order
    TFrontCodedKeys m_keys;                  // for a text column, its folded keys in m_order's order
    TFrontCodedKeys::KeyReader m_keyReader;  // reads them from the rows m_order names
    bool m_keyed = false;                    // whether m_keys is held
    std::uint64_t m_orderVersion = 0;        // counts the order's changes
    std::vector<bool> m_members;             // by record: whether it is in m_order
    std::shared_ptr<const void> m_rows;      // the rows m_order's locations are in
    std::size_t m_current = 0;               // position in m_order; m_order.size() is EOF
    mutable std::string m_foldedA;           // scratch for comparing two texts
    mutable std::string m_foldedB;
};
