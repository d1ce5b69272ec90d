#pragma once

#include "platform/db/core/TFieldType.h"
#include "platform/db/dataset/TDataEvent.h"
#include "platform/db/drivers/TSqlDialect.h"
#include "platform/db/rows/TRecordList.h"
#include "platform/db/rows/TRowStore.h"
#include "platform/db/rows/TRowView.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <optional>
#include <utility>
#include <vector>

class TADOConnection;
class TDataSet;
class TDataSetPrivate;
class TDataSource;
class TField;
class TMasterDataLink;
class TRowSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The handler of one of a dataset's events (BeforePost, AfterPost), called with the dataset.
using TDataSetNotifyEvent = std::function<void(TDataSet &dataSet)>;
// The handler of OnNewRowCompanions: the new row's key, and whether an earlier attempt of its
// unit of work whose reply was lost may have stored it.
using TDataSetNewRowEvent = std::function<void(TDataSet &dataSet, const QVariant &key, bool mayBeStored)>;

// Options of Locate.
enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

// The part of a dataset's inside that its accessors read inline, so that what every paint and
// every keystroke asks (the state, the current row, the rows shown) costs no call: the base of
// its private inside (TDataSetPrivate), which alone changes it.
struct TDataSetData
{
    TDataSetState m_state = TDataSetState::dsInactive;
    std::shared_ptr<TRowStore> m_store = std::make_shared<TRowStore>();   // never null; shared with the shared rows' other members
    TRowView m_view;                        // every live record in order, or a detail's restriction
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    QList<TDataSource *> m_sources;
};

// A client-side, static-cursor dataset: all rows are fetched at open with one forward-only
// query into a compact row store, and the dataset is the one state machine over them, with a
// current row, Bof/Eof and Modified. Controls observe it through data sources; the fields
// (TFieldList), the writes (TRowWriter), a detail's key index (TDetailKeyIndex) and its link to
// the master (TMasterDataLink) are classes of their own.
//
// States and transitions. Every change of state goes through SetState, which clears Modified.
// "Settles" is CheckBrowseMode: controls write their pending text, then a changed row is
// posted and an unchanged one cancelled. The links hear of each step in this order (the names
// of TDataLink's virtuals):
//
//   state     operation             new state  links are told                    the database
//   Inactive  Open                  Browse     (a detail: DataSetChanged),       rows read
//                                              ActiveChanged
//   any       Close                 Inactive   CheckBrowseMode, ActiveChanged    -
//                                              (an edit is dropped)
//   Browse    Edit                  Edit       CheckBrowseMode, EditingChanged,  -
//                                              RecordChanged
//   Browse    Insert, Append,       Insert     CheckBrowseMode, DataSetChanged,  -
//             Edit on no rows                  EditingChanged
//   Edit      SetFieldValue         Edit       RecordChanged (the field)         -
//   Edit      Post                  Browse     UpdateData, CheckBrowseMode,      row updated
//                                              EditingChanged, RecordChanged
//   Insert    Post                  Browse     the same                          row inserted
//   Edit      Cancel                Browse     CheckBrowseMode, RecordChanged,   -
//                                              EditingChanged
//   Insert    Cancel, Delete        Browse     CheckBrowseMode, DataSetChanged,  -
//                                              EditingChanged
//   Browse,   Delete                Browse     CheckBrowseMode, DataSetChanged,  row deleted
//   Edit                                       EditingChanged (an edit is dropped)
//   Browse    First, Next, ...,     Browse     CheckBrowseMode, DataSetScrolled  -
//             Locate, GotoRecord
//   Browse    Refresh               Browse     CheckBrowseMode, (LayoutChanged   rows read
//                                              when the columns changed),
//                                              DataSetChanged
//   Edit,     any of the last two   Browse     settles first: CheckBrowseMode,   as Post
//   Insert                                     UpdateData, then Post or Cancel
//
// A post or delete that the database refuses leaves state, row and buffer as they were. Post
// on a detail row whose master row is new posts the master first. A new master row, the rows
// written with it and the new rows of its details that wait for it are one unit of work,
// stored whole or not at all (a failure leaves them all pending). A master's operation settles
// its details first (CheckBrowseMode), and a failure there stops the master's operation. A
// master's Refresh reads its details again too; its Delete deletes, in the same unit of work,
// the rows of its details' tables that carry its key (whichever dataset on its table deletes),
// and every dataset on those tables lets them go.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    TADOConnection *Connection() const;
    void SetConnection(TADOConnection *connection);

    // --- opening -------------------------------------------------------------------------
    void Open();
    void Close();
    bool Active() const { return m_data->m_state != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }

    // --- fields ------------------------------------------------------------------------------
    // Declares a field before opening; a dataset with declared fields offers only those,
    // bound to the columns of the same name. Without declared fields, every column is a field.
    TField *AddField(const QString &name, TFieldType type, int size = 0, bool visible = true);
    int FieldCount() const;
    TField *Fields(int index) const;   // in field order
    TField *FindField(const QString &name) const;
    TField *FieldByName(const QString &name) const;               // raises "Field '%s' not found"
    void MoveField(TField *field, int newIndex);
    void FieldLayoutChanged();
    int FieldIndex(const TField *field) const;

    // --- rows and navigation -------------------------------------------------------------
    // Rows in the current view (a detail: its restriction).
    int RecordCount() const { return Active() ? m_data->m_view.Size() : 0; }
    int RecNo() const { return m_data->m_current + 1; }   // 1-based position of the current row, 0 when empty
    void SetRecNo(int recNo);           // settles, then moves
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Bof() const { return m_data->m_bof; }
    bool Eof() const { return m_data->m_eof; }
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);

    // Value of a field in a row of the current view, by position, without moving the current
    // row (what grids paint). The current row while editing shows the edit buffer.
    QVariant RowValue(int row, const TField *field) const;
    // Record number of a row of the view.
    TRowStore::Record RecordAt(int row) const { return m_data->m_view.At(row); }
    // Position in the view of a record, -1 when it is not in the view.
    int RowOfRecord(TRowStore::Record record) const;
    // Settles, then makes a record of the view current (found by a lookup cursor).
    void GotoRecord(TRowStore::Record record, bool center = false);
    // The same where the dataset was settled and nothing changed it since (a search that
    // settled before it looked).
    void GotoSettledRecord(TRowStore::Record record, bool center = false);
    const TRowStore &Store() const { return *m_data->m_store; }

    // --- state and editing ---------------------------------------------------------------
    TDataSetState State() const { return m_data->m_state; }
    bool Modified() const { return m_data->m_modified; }
    bool IsEditing() const
    {
        return m_data->m_state == TDataSetState::dsEdit || m_data->m_state == TDataSetState::dsInsert;
    }
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    // Settles, reads the rows again and shows them before it returns.
    void Refresh();
    // Settles and reads the rows again off the event loop where the backend allows (a SQLite
    // file, PostgreSQL; else as Refresh): they are shown once read, with what another user
    // changed, added or deleted, while the current row, the state and a row being edited or
    // typed in meanwhile stay as they are (a change this program wrote meanwhile is kept).
    // A failed read is reported to the data module's error sink, and the rows stay as they were.
    void BeginRefresh();
    bool Refreshing() const;
    // Another program changed the database: the rows are read again off the event loop where
    // the backend allows, nothing settled, and what differs is shown as BeginRefresh shows it
    // (a row being edited or typed in stays as typed; its post meets the other change).
    void FollowDatabase();
    // The same for these datasets at once, all read in one state of the database.
    static void FollowDatabase(const QList<TDataSet *> &dataSets);
    // The same for the rows of the dataset's whole table with these keys (inserted, changed or
    // deleted by another program): only those are read again.
    void FollowRows(const std::set<std::int64_t> &keys);
    // Whether a new row may be started: not in a detail linked by its own key (one row per
    // master row) that holds its master's row already.
    bool AcceptsNewRow() const;
    // Settling: write pending control text, then post a changed row or cancel an unchanged one.
    void CheckBrowseMode();
    // Tells bound controls to write their pending text into their fields.
    void UpdateRecord();
    // Reads the table's row with this key into the dataset without settling anything: a row
    // already held is read again in place (unless it is being edited), another one goes after
    // the last row. Rows that other windows wrote through their own datasets show at once.
    void FetchRow(const QVariant &key);
    // Finds the first row of the view whose field matches (partial key: begins with).
    bool Locate(const QString &fieldName, const QVariant &value, int options = 0);

    // --- master-detail ---------------------------------------------------------------------
    void SetMasterSource(TDataSource *master);
    TDataSource *MasterSource() const;
    void SetMasterFields(const QString &fields);
    const QString &MasterFields() const;
    void SetIndexFieldNames(const QString &fields);
    const QString &IndexFieldNames() const;
    TDataSet *Master() const;

    // --- the stored rows, whatever the view (lookup cursors) ------------------------------------
    // All live records, whatever the view (for a detail, every fetched row, not the restriction).
    std::vector<TRowStore::Record> AllRecords() const;
    // The same records, shared instead of copied (a search going through them at a keystroke);
    // skipped: a record in the list that is not among them (the new row being typed in), if any.
    TRecordList AllRecordsShared(std::optional<TRowStore::Record> &skipped) const;

    // --- internal, for fields and data sources -----------------------------------------------
    void AddDataSource(TDataSource *source);
    void RemoveDataSource(TDataSource *source);
    const QList<TDataSource *> &DataSources() const { return m_data->m_sources; }
    // This master is writing its new row (its details' new rows wait for it).
    bool PostingNewRow() const;
    void DataEvent(TDataEvent event, TField *field = nullptr);
    // Tells the links of a change of the stored records (TRecordEvent).
    void RecordEvent(TRecordEvent event, TRowStore::Record record = 0);
    QVariant CurrentValue(const TField *field) const;
    void SetFieldValue(TField *field, const QVariant &value);
    // Raises the dataset's own refusals as "<name>: <message>" (see the rule in TDataSet.cpp).
    [[noreturn]] void Raise(const QString &message) const;
    void CheckActive() const;

    // --- events ------------------------------------------------------------------------------
    // What the dataset's user adds to its operations: one handler per event, set by its setter
    // (an empty handler: none); what follows the dataset is a data link instead (TDataLink).
    // BeforePost runs in Post right before the row is written: it may still set the row's
    // fields. An exception stops the post, and the row stays pending.
    void SetBeforePost(TDataSetNotifyEvent handler);
    // AfterPost runs once a post has stored the row and the dataset is browsing it.
    void SetAfterPost(TDataSetNotifyEvent handler);
    // OnNewRowCompanions writes the rows of other tables that belong with each new row (they
    // carry its key). It runs in the unit of work of the insert, once the row has its key and
    // before the commit, so that the new row and these rows are stored together or not at all.
    // mayBeStored: an earlier attempt of the unit whose reply was lost stored the row (and so
    // these rows too).
    void SetOnNewRowCompanions(TDataSetNewRowEvent handler);
    // Writes one row with this key and these values to the dataset's table, outside the rows
    // the dataset holds (FetchRow shows it): a row that belongs with a row of another table.
    // A row that holds the key already is refused, unless mayBeStored and it holds exactly
    // these values (then it is the one an earlier attempt stored).
    void InsertRowWithKey(const QVariant &key, const TColumnValues &values, bool mayBeStored = false);
    // Rows of this dataset's table and of these tables share one key space (a goods row and its
    // own type and manufacturer rows carry one key): a new row that is not a detail's takes a
    // key that none of them holds yet, so that it never meets a row of another table that
    // carries its key. The tables name their key as this dataset does; the generator of the
    // first one serves them all. onlyFirstTableTakesKeys: the other tables' rows only ever carry
    // a key of the first table's rows (an employee and his rows; see TSqlDialect::ReserveKey).
    void SetSharedKeyTables(const QStringList &tables, bool onlyFirstTableTakesKeys = false);

    // --- what the dataset reads and writes ------------------------------------------------------
    // The statement that fetches the rows, and the table that writes go to (empty: read-only).
    virtual QString SelectStatement() const = 0;
    virtual QString UpdateTable() const = 0;
    // The table whose every row and column the statement reads, empty when it reads anything
    // else: datasets of one connection that read the same whole table share its rows.
    virtual QString WholeTable() const { return QString(); }

    // --- for the datasets that share the table's rows ----------------------------------------
    // Lets go of the rows whose field holds the value: another dataset deleted them.
    void RowsDeletedElsewhere(const TColumnValue &rows);

private:
    void SetState(TDataSetState state, std::initializer_list<TDataEvent> events = {});
    void ClearRows();
    void BeginNewRow(int viewPosition);
    // Takes the current row out of the view (deleted or a new row cancelled).
    void RemoveCurrentFromView();
    void MoveTo(int row, bool center = false);
    void CheckWritable() const;
    // A new row and the new rows of its details, as stored by its unit of work.
    struct TNewRows
    {
        QVariantList row;
        QList<std::pair<TDataSet *, QVariantList>> details;
        QList<TDataSet *> unchangedDetails;   // new rows nothing was typed into: cancelled
    };
    TNewRows InternalInsert();
    // A new detail row that waited for its master's new row, written with its key in the
    // master's unit of work; stored takes it as stored (when the batch runs, in a batch).
    void WriteWaitingRow(const QVariant &masterKey, bool mayBeStored, QVariantList &stored);
    // The master's row and the rows written with it: in one batch where the backend sends its
    // statements together, a first attempt; otherwise one statement after another.
    void WriteNewRows(TNewRows &rows, bool explicitKey);
    // The new row as stored becomes one of the dataset's rows (after the commit).
    void TakeNewRow(const QVariantList &stored);
    void FinishPost();
    void InternalUpdate();
    QVariantList CurrentRowValues() const;
    QVariantList EmptyRow() const;
    // A new row of a detail whose master row is new too: it is written after its master row.
    bool WaitsForNewMaster() const;
    std::vector<TRowSource *> SettledForRefresh();

    std::unique_ptr<TDataSetPrivate> d;
    const TDataSetData *m_data;   // d, as its inline part
};
