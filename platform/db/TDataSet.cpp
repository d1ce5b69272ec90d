#include "TDataSet.h"

#include "DbMessages.h"
#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TDataLink.h"
#include "TDataSource.h"
#include "TField.h"
#include "TLookupCursor.h"
#include "TSqliteFetch.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <exception>

// The link of a detail dataset on its master's data source: settles the detail before the
// master's operations and restricts it to the master's current key after them.
class TMasterDataLink : public TDataLink
{
public:
    explicit TMasterDataLink(TDataSet &detail) : m_detail(detail) {}
    TDataSet &Detail() const { return m_detail; }

    void DataEvent(TDataEvent event, TField *field) override
    {
        switch (event) {
        case TDataEvent::deCheckBrowseMode:
            m_detail.MasterSettle();
            break;
        case TDataEvent::deActiveChange:
        case TDataEvent::deDataSetChange:
        case TDataEvent::deDataSetScroll:
            m_detail.MasterChanged();
            break;
        case TDataEvent::deRecordChange:
            if (!field || field->FieldName().compare(m_detail.MasterFields(), Qt::CaseInsensitive) == 0)
                m_detail.MasterChanged();
            break;
        default:
            break;
        }
    }

private:
    TDataSet &m_detail;
};

namespace {
TRowStore::ColumnKind StoreKind(TFieldType type)
{
    return type == TFieldType::ftInteger || type == TFieldType::ftAutoInc ? TRowStore::ColumnKind::Integer
                                                                          : TRowStore::ColumnKind::Text;
}

QVariant NullOf(TRowStore::ColumnKind kind)
{
    return kind == TRowStore::ColumnKind::Integer ? QVariant(QMetaType::fromType<int>())
                                                  : QVariant(QMetaType::fromType<QString>());
}

TFieldType TypeOfResultField(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return TFieldType::ftInteger;
    case QMetaType::QString:
        return TFieldType::ftWideString;
    default:
        return TFieldType::ftOther;
    }
}

const TColumnInfo *FindColumn(const TColumnList &columns, const QString &name)
{
    for (const TColumnInfo &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}
} // namespace

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
{
}

TDataSet::~TDataSet()
{
    m_lookup.reset(); // it observes this dataset's rows
    const auto sources = m_sources;
    for (TDataSource *source : sources)
        source->SetDataSet(nullptr);
}

// --- messages -------------------------------------------------------------------------------

// The one rule for the dataset's name in messages: what the dataset refuses on its own account
// (its state, its fields, its connection, a master row not yet written) is raised here and reads
// "<name>: <message>" (just the message for a dataset without a name). What the database
// answered, and the checks of a single value or field, pass as they are: they name what they
// are about themselves.
void TDataSet::Raise(const QString &message) const
{
    const QString name = objectName();
    throw EDatabaseError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        Raise(DbMessages::DataSetClosed());
}

// --- fields ------------------------------------------------------------------------------------

TField *TDataSet::AddField(const QString &name, TFieldType type, int size, bool visible)
{
    if (Active())
        Raise(DbMessages::DataSetOpen());
    m_ownedFields.push_back(std::make_unique<TField>(this, name, type, size));
    TField *field = m_ownedFields.back().get();
    field->SetVisible(visible);
    m_fields.append(field);
    m_declaredFields = true;
    return field;
}

TField *TDataSet::FindField(const QString &name) const
{
    for (TField *field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return field;
    Raise(DbMessages::FieldNotFound().arg(name));
}

void TDataSet::MoveField(TField *field, int newIndex)
{
    const int from = m_fields.indexOf(field);
    if (from < 0)
        return;
    newIndex = std::clamp(newIndex, 0, int(m_fields.size()) - 1);
    if (from == newIndex)
        return;
    m_fields.move(from, newIndex);
    FieldLayoutChanged();
}

void TDataSet::FieldLayoutChanged()
{
    DataEvent(TDataEvent::deLayoutChange);
}

// --- events ------------------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource *source)
{
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void TDataSet::RemoveDataSource(TDataSource *source)
{
    m_sources.removeAll(source);
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    const auto sources = m_sources;
    for (TDataSource *source : sources)
        source->NotifyDataEvent(event, field);
}

void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_modified = false;
    DataEvent(TDataEvent::deUpdateState);
}

// --- opening -----------------------------------------------------------------------------------

void TDataSet::Open()
{
    if (Active())
        return;
    if (!m_connection)
        Raise(DbMessages::MissingConnection());
    m_connection->EnsureOpen();
    try {
        FetchRows();
    } catch (...) {
        m_store.Clear();
        m_rows.clear();
        m_keyIndex.clear();
        m_keyValues.clear();
        throw;
    }
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    m_restrictionApplied = false;
    if (Master())
        ApplyRestriction(true);
    m_current = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(TDataEvent::deActiveChange);
    NotifyObservers([](TRecordObserver *o) { o->RecordsReset(); });
    emit AfterOpen();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DataEvent(TDataEvent::deCheckBrowseMode); // details settle first; a failed post keeps this open
    m_state = TDataSetState::dsInactive;
    m_modified = false;
    m_store.Clear();
    m_rows.clear();
    m_view.clear();
    m_keyIndex.clear();
    m_keyValues.clear();
    m_current = -1;
    m_bof = m_eof = true;
    m_positionsValid = false;
    m_newRecord = NoRecord;
    if (!m_declaredFields) {
        m_fields.clear();
        m_ownedFields.clear();
    }
    NotifyObservers([](TRecordObserver *o) { o->RecordsReset(); });
    DataEvent(TDataEvent::deActiveChange);
}

bool TDataSet::FieldsFitResult(const TColumnList &columns, const QSqlRecord &result) const
{
    if (m_ownedFields.size() != std::size_t(result.count()))
        return false;
    for (int i = 0; i < result.count(); ++i) {
        const QSqlField resultField = result.field(i);
        const TColumnInfo *column = FindColumn(columns, resultField.name());
        const TFieldType type = column ? column->type : TypeOfResultField(resultField);
        if (m_ownedFields[std::size_t(i)]->FieldName() != resultField.name() || m_ownedFields[std::size_t(i)]->DataType() != type)
            return false;
    }
    return true;
}

bool TDataSet::BindFields(const TColumnList &columns, const QSqlRecord &result)
{
    m_resultColumns.clear();
    // Fields made from the columns are kept while the columns stay the same: controls hold them.
    const bool replaceFields = !m_declaredFields && !FieldsFitResult(columns, result);
    if (replaceFields) {
        m_fields.clear();
        m_ownedFields.clear();
        for (int i = 0; i < result.count(); ++i) {
            const QSqlField resultField = result.field(i);
            const TColumnInfo *column = FindColumn(columns, resultField.name());
            const TFieldType type = column ? column->type : TypeOfResultField(resultField);
            m_ownedFields.push_back(std::make_unique<TField>(this, resultField.name(), type, column ? column->size : 0));
            TField *field = m_ownedFields.back().get();
            field->SetReadOnly(!column || column->autoIncrement || column->readOnly || UpdateTable().isEmpty());
            m_fields.append(field);
        }
    }
    m_storeFields.clear();
    for (std::unique_ptr<TField> &owned : m_ownedFields)
        m_storeFields.append(owned.get());
    int storeColumn = 0;
    for (TField *field : m_storeFields) {
        const int index = result.indexOf(field->FieldName());
        if (index < 0)
            Raise(DbMessages::FieldNotFound().arg(field->FieldName()));
        if (m_declaredFields) {
            if (const TColumnInfo *column = FindColumn(columns, field->FieldName())) {
                if (column->type != field->DataType()) {
                    const QString actual = column->type == TFieldType::ftOther && !column->typeName.isEmpty()
                                               ? column->typeName
                                               : FieldTypeName(column->type);
                    Raise(DbMessages::FieldTypeMismatch().arg(field->FieldName(), FieldTypeName(field->DataType()), actual));
                }
            }
        }
        field->SetStoreColumn(storeColumn++);
        m_resultColumns.append(index);
    }
    m_keyColumn = -1;
    for (const TColumnInfo &column : columns) {
        if (!column.primaryKey)
            continue;
        for (TField *field : m_storeFields) {
            if (field->FieldName().compare(column.name, Qt::CaseInsensitive) == 0)
                m_keyColumn = field->StoreColumn();
        }
        break;
    }
    return replaceFields;
}

QVector<TRowStore::ColumnKind> TDataSet::StoreKinds() const
{
    QVector<TRowStore::ColumnKind> kinds;
    for (const TField *field : m_storeFields)
        kinds.append(StoreKind(field->DataType()));
    return kinds;
}

bool TDataSet::FetchRows()
{
    const QString table = UpdateTable();
    const TColumnList columns = table.isEmpty() ? TColumnList() : m_connection->TableColumns(table);
    QSqlQuery query = m_connection->Execute(SelectStatement());
    const bool fieldsReplaced = BindFields(columns, query.record());
    // Into a store of its own: a fetch that fails half-way leaves the rows held until then.
    TRowStore store;
    store.SetColumns(StoreKinds());
    std::vector<TRowStore::Record> rows;
    try {
        if (TSqliteFetch::Available(m_connection->Database())) {
            query.finish();
            TSqliteFetch::Fetch(m_connection->Database(), SelectStatement(), m_resultColumns, store, rows);
        } else {
            const int count = store.ColumnCount();
            TRowStore::RowBuilder row(store);
            while (query.next()) {
                for (int c = 0; c < count; ++c) {
                    const QVariant value = query.value(m_resultColumns[c]);
                    if (value.isNull())
                        row.AddNull();
                    else if (store.Kind(c) == TRowStore::ColumnKind::Integer)
                        row.AddInteger(std::int32_t(value.toLongLong()));
                    else
                        row.AddText(value.toString().toUtf8().toStdString());
                }
                rows.push_back(row.Finish());
            }
        }
    } catch (...) {
        if (fieldsReplaced)
            Close(); // the rows held until now do not fit the new fields
        throw;
    }
    m_store = std::move(store);
    m_rows = std::move(rows);
    m_keyIndex.clear();
    m_keyValues.clear();
    m_newRecord = NoRecord;
    m_positionsValid = false;
    if (!m_masterFields.isEmpty() || m_masterLink)
        BuildKeyIndex();
    return fieldsReplaced;
}

// --- rows ----------------------------------------------------------------------------------------

const std::vector<TRowStore::Record> &TDataSet::View() const
{
    return m_masterLink ? m_view : m_rows;
}

std::vector<TRowStore::Record> &TDataSet::View()
{
    return m_masterLink ? m_view : m_rows;
}

int TDataSet::RecordCount() const
{
    return Active() ? int(View().size()) : 0;
}

int TDataSet::RecNo() const
{
    return m_current + 1;
}

TRowStore::Record TDataSet::RecordAt(int row) const
{
    return View()[std::size_t(row)];
}

int TDataSet::RowOfRecord(TRowStore::Record record) const
{
    const auto &view = View();
    if (!m_masterLink) {
        if (!m_positionsValid) {
            m_positions.assign(m_store.RecordCount(), NoRecord);
            for (std::size_t i = 0; i < view.size(); ++i)
                m_positions[view[i]] = TRowStore::Record(i);
            m_positionsValid = true;
        }
        if (record < m_positions.size() && m_positions[record] != NoRecord)
            return int(m_positions[record]);
        return -1;
    }
    const auto it = std::find(view.begin(), view.end(), record);
    return it == view.end() ? -1 : int(it - view.begin());
}

std::vector<TRowStore::Record> TDataSet::AllRecords() const
{
    std::vector<TRowStore::Record> records = m_masterLink ? m_keyIndex : m_rows;
    if (m_state == TDataSetState::dsInsert && !m_masterLink)
        records.erase(std::remove(records.begin(), records.end(), m_newRecord), records.end());
    return records;
}

QVariant TDataSet::RowValue(int row, const TField *field) const
{
    if (!Active() || row < 0 || row >= RecordCount())
        return QVariant();
    if (IsEditing() && row == m_current)
        return m_buffer[field->StoreColumn()];
    return m_store.Value(RecordAt(row), field->StoreColumn());
}

QVariant TDataSet::CurrentValue(const TField *field) const
{
    if (!Active() || field->StoreColumn() < 0)
        return QVariant();
    if (IsEditing())
        return m_buffer[field->StoreColumn()];
    if (m_current < 0)
        return NullOf(m_store.Kind(field->StoreColumn()));
    return m_store.Value(RecordAt(m_current), field->StoreColumn());
}

QVariantList TDataSet::CurrentRowValues() const
{
    QVariantList values;
    for (int c = 0; c < m_store.ColumnCount(); ++c)
        values.append(m_current < 0 ? NullOf(m_store.Kind(c)) : m_store.Value(RecordAt(m_current), c));
    return values;
}

// --- navigation ----------------------------------------------------------------------------------

void TDataSet::MoveTo(int row, bool center)
{
    const int count = RecordCount();
    m_current = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    DataEvent(TDataEvent::deDataSetScroll);
    if (center)
        DataEvent(TDataEvent::deCenterRecord);
    emit AfterScroll();
}

void TDataSet::First()
{
    CheckBrowseMode();
    m_bof = true;
    m_eof = RecordCount() == 0;
    MoveTo(0);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    m_eof = true;
    m_bof = RecordCount() == 0;
    MoveTo(RecordCount() - 1);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    const int count = RecordCount();
    if (count == 0) {
        m_bof = m_eof = true;
        MoveTo(-1);
        return 0;
    }
    const int target = m_current + distance;
    const int reached = std::clamp(target, 0, count - 1);
    const int moved = reached - m_current;
    m_bof = distance < 0 && target < 0;
    m_eof = distance > 0 && target > count - 1;
    if (moved != 0 || distance == 0)
        MoveTo(reached);
    else
        DataEvent(TDataEvent::deDataSetScroll); // the Bof/Eof change is news for navigators
    return moved;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (RecordCount() == 0)
        return;
    const int row = std::clamp(recNo - 1, 0, RecordCount() - 1);
    m_bof = m_eof = false;
    if (row != m_current)
        MoveTo(row);
}

void TDataSet::GotoRecord(TRowStore::Record record, bool center)
{
    CheckBrowseMode();
    const int row = RowOfRecord(record);
    if (row < 0)
        return;
    m_bof = m_eof = false;
    MoveTo(row, center);
}

bool TDataSet::Locate(const QString &fieldName, const QVariant &value, int options)
{
    CheckBrowseMode();
    const TField *field = FieldByName(fieldName);
    const bool partial = options & int(TLocateOption::loPartialKey);
    const Qt::CaseSensitivity cs = options & int(TLocateOption::loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = value.toString();
    for (int row = 0; row < RecordCount(); ++row) {
        const QVariant v = RowValue(row, field);
        if (v.isNull())
            continue;
        const QString text = v.toString();
        if (partial ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0) {
            m_bof = m_eof = false;
            MoveTo(row);
            return true;
        }
    }
    return false;
}

// --- editing -------------------------------------------------------------------------------------

void TDataSet::UpdateRecord()
{
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (!IsEditing())
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::Edit()
{
    CheckActive();
    if (IsEditing())
        return;
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    m_buffer = CurrentRowValues();
    m_original = m_buffer;
    m_changed.fill(false, m_store.ColumnCount());
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
}

void TDataSet::Append()
{
    CheckBrowseMode();
    BeginNewRow(RecordCount());
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    BeginNewRow(m_current < 0 ? 0 : m_current);
}

void TDataSet::BeginNewRow(int viewPosition)
{
    m_buffer.clear();
    for (int c = 0; c < m_store.ColumnCount(); ++c)
        m_buffer.append(NullOf(m_store.Kind(c)));
    m_original = m_buffer;
    m_changed.fill(false, m_store.ColumnCount());
    if (m_newRecord == NoRecord)
        m_newRecord = m_store.Append(m_buffer);
    auto &view = View();
    view.insert(view.begin() + viewPosition, m_newRecord);
    if (!m_masterLink && viewPosition != int(view.size()) - 1)
        m_positionsValid = false;
    else if (m_positionsValid) {
        if (m_positions.size() <= m_newRecord)
            m_positions.resize(m_newRecord + 1, NoRecord);
        m_positions[m_newRecord] = TRowStore::Record(viewPosition);
    }
    m_current = viewPosition;
    m_bof = m_eof = false;
    m_state = TDataSetState::dsInsert;
    m_modified = false;
    DataEvent(TDataEvent::deDataSetChange);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    if (field->ReadOnly())
        throw EDatabaseError(DbMessages::FieldReadOnly().arg(field->FieldName()));
    QVariant stored = value;
    if (value.isNull())
        stored = NullOf(m_store.Kind(field->StoreColumn()));
    else if (value.metaType().id() == QMetaType::QString || !field->IsNumeric())
        stored = field->TextToValue(value.toString());
    else
        stored = field->TextToValue(QString::number(value.toLongLong()));
    m_buffer[field->StoreColumn()] = stored;
    m_changed.setBit(field->StoreColumn());
    m_modified = true;
    DataEvent(TDataEvent::deRecordChange, field);
}

void TDataSet::Post()
{
    CheckActive();
    if (!IsEditing())
        Raise(DbMessages::NotEditing());
    UpdateRecord();
    const bool newRow = m_state == TDataSetState::dsInsert;
    m_postingNewRow = newRow;
    try {
        DataEvent(TDataEvent::deCheckBrowseMode);
    } catch (...) {
        m_postingNewRow = false;
        throw;
    }
    m_postingNewRow = false;
    if (!IsEditing())
        return; // settling a detail posted this row already
    if (newRow && WaitsForNewMaster()) {
        // The master row is written first, then every row waiting for it in the order of the
        // links, this one among them.
        Master()->Post();
        if (!IsEditing())
            return;
    }
    if (newRow)
        InternalInsert();
    else
        InternalUpdate();
    SetState(TDataSetState::dsBrowse);
    std::exception_ptr detailError;
    if (newRow)
        detailError = SettleWaitingDetails();
    DataEvent(TDataEvent::deRecordChange);
    emit AfterPost();
    if (detailError)
        std::rethrow_exception(detailError);
}

TColumnValues TDataSet::ChangedValues(const QVariantList &values) const
{
    TColumnValues changed;
    for (TField *field : m_storeFields) {
        const int c = field->StoreColumn();
        if (m_changed.testBit(c) && !field->ReadOnly())
            changed.append({field->FieldName(), values[c]});
    }
    return changed;
}

QString TDataSet::KeyName() const
{
    for (TField *field : m_storeFields) {
        if (field->StoreColumn() == m_keyColumn)
            return field->FieldName();
    }
    return QString();
}

void TDataSet::InternalInsert()
{
    const QString table = UpdateTable();
    if (table.isEmpty())
        Raise(DbMessages::ReadOnlyDataSet());
    TColumnValues values = ChangedValues(m_buffer);
    const bool explicitKey = m_masterLink && m_keyColumn >= 0;
    if (explicitKey) {
        const std::optional<qint64> key = MasterKey();
        if (!key)
            Raise(DbMessages::MasterNotPosted());
        values.append({KeyName(), QVariant(int(*key))});
        m_buffer[m_keyColumn] = int(*key);
    }
    const TSqlDialect &dialect = m_connection->Dialect();
    QSqlQuery query = m_connection->Execute(dialect.InsertRow(table, values, explicitKey));
    const bool readBack = query.next();
    // The row handed back is the only news of the key the database gave it: without one, no
    // row was added (a trigger dropped it). An explicit key is known anyway, and SQL Server's
    // batch around such an insert may not hand its row back first.
    if (!readBack && !explicitKey)
        Raise(DbMessages::RowNotAdded());
    const QVariantList stored = readBack ? RowFromQuery(query, m_buffer) : m_buffer;
    query.finish();
    if (explicitKey) {
        for (const TSqlStatement &statement : dialect.AfterExplicitKeyInsert(table, KeyName()))
            m_connection->Execute(statement);
    }
    const TRowStore::Record record = m_newRecord;
    m_store.Replace(record, stored);
    m_buffer = stored;
    m_newRecord = NoRecord;
    if (m_masterLink)
        InsertIntoKeyIndex(record);
    NotifyObservers([record](TRecordObserver *o) { o->RecordAdded(record); });
}

QVariantList TDataSet::RowFromQuery(const QSqlQuery &query, QVariantList row) const
{
    const QSqlRecord returned = query.record();
    for (TField *field : m_storeFields) {
        const int index = returned.indexOf(field->FieldName());
        if (index < 0)
            continue;
        const int column = field->StoreColumn();
        const QVariant v = query.value(index);
        if (v.isNull())
            row[column] = NullOf(m_store.Kind(column));
        else if (field->IsNumeric())
            row[column] = int(v.toLongLong());
        else
            row[column] = v.toString();
    }
    return row;
}

void TDataSet::FetchRow(const QVariant &key)
{
    CheckActive();
    if (m_keyColumn < 0 || key.isNull() || UpdateTable().isEmpty())
        return;
    QSqlQuery query = m_connection->Execute(m_connection->Dialect().SelectRow(UpdateTable(), {KeyName(), key}));
    if (!query.next())
        return;
    QVariantList row;
    for (int c = 0; c < m_store.ColumnCount(); ++c)
        row.append(NullOf(m_store.Kind(c)));
    row = RowFromQuery(query, row);
    query.finish();

    const std::vector<TRowStore::Record> held = AllRecords();
    const auto same = std::find_if(held.begin(), held.end(), [&](TRowStore::Record r) {
        return !m_store.IsNull(r, m_keyColumn) && m_store.IntegerValue(r, m_keyColumn) == key.toInt();
    });
    if (same != held.end()) {
        const TRowStore::Record record = *same;
        if (IsEditing() && m_current >= 0 && RecordAt(m_current) == record)
            return; // what the user is typing stays; a post will tell about the other change
        m_store.Replace(record, row);
        NotifyObservers([record](TRecordObserver *o) { o->RecordChanged(record); });
    } else {
        const TRowStore::Record record = m_store.Append(row);
        if (m_masterLink) {
            InsertIntoKeyIndex(record);
        } else {
            m_rows.push_back(record);
            if (m_positionsValid) {
                m_positions.resize(m_store.RecordCount(), NoRecord);
                m_positions[record] = TRowStore::Record(m_rows.size() - 1);
            }
        }
        NotifyObservers([record](TRecordObserver *o) { o->RecordAdded(record); });
        if (m_masterLink && !IsEditing())
            ApplyRestriction(true);
    }
    if (m_current < 0 && RecordCount() > 0)
        m_current = 0;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::InternalUpdate()
{
    const TColumnValues values = ChangedValues(m_buffer);
    if (values.isEmpty())
        return;
    const QString table = UpdateTable();
    if (table.isEmpty())
        Raise(DbMessages::ReadOnlyDataSet());
    const TColumnValues originals = ChangedValues(m_original);
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? m_original[m_keyColumn] : QVariant()};
    QSqlQuery query = m_connection->Execute(m_connection->Dialect().UpdateRow(table, values, key, originals));
    if (query.numRowsAffected() == 0)
        throw EDatabaseError(DbMessages::RowChangedForUpdate());
    const TRowStore::Record record = RecordAt(m_current);
    m_store.Replace(record, m_buffer);
    NotifyObservers([record](TRecordObserver *o) { o->RecordChanged(record); });
}

void TDataSet::Cancel()
{
    CheckActive();
    if (!IsEditing())
        return;
    const bool newRow = m_state == TDataSetState::dsInsert;
    if (newRow)
        CancelWaitingDetails(); // rows that wait for this new row cannot outlive it
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (!IsEditing())
        return;
    if (newRow) {
        auto &view = View();
        view.erase(view.begin() + m_current);
        if (!m_masterLink)
            m_positionsValid = false;
        if (m_current >= int(view.size()))
            m_current = int(view.size()) - 1;
        m_bof = m_eof = view.empty();
    }
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    if (newRow)
        DataEvent(TDataEvent::deDataSetChange);
    else
        DataEvent(TDataEvent::deRecordChange);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        Raise(DbMessages::DataSetEmpty());
    DataEvent(TDataEvent::deCheckBrowseMode);
    const TRowStore::Record record = RecordAt(m_current);
    const QString table = UpdateTable();
    if (table.isEmpty())
        Raise(DbMessages::ReadOnlyDataSet());
    TColumnValues originals;
    for (TField *field : m_storeFields) {
        if (field->StoreColumn() != m_keyColumn)
            originals.append({field->FieldName(), m_store.Value(record, field->StoreColumn())});
    }
    const TColumnValue key{KeyName(), m_keyColumn >= 0 ? m_store.Value(record, m_keyColumn) : QVariant()};
    QSqlQuery query = m_connection->Execute(m_connection->Dialect().DeleteRow(table, key, originals));
    if (query.numRowsAffected() == 0)
        throw EDatabaseError(DbMessages::RowChangedForDelete());
    auto &view = View();
    view.erase(view.begin() + m_current);
    if (m_masterLink)
        RemoveFromKeyIndex(record);
    else
        m_positionsValid = false;
    if (m_current >= int(view.size()))
        m_current = int(view.size()) - 1;
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    m_bof = m_eof = view.empty(); // no move was tried past either end
    NotifyObservers([record](TRecordObserver *o) { o->RecordRemoved(record); });
    DataEvent(TDataEvent::deDataSetChange);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    const QVariant key = m_keyColumn >= 0 && m_current >= 0 ? m_store.Value(RecordAt(m_current), m_keyColumn) : QVariant();
    const int oldRow = m_current;
    const bool fieldsReplaced = FetchRows();
    if (m_masterLink)
        ApplyRestriction(true);
    int row = -1;
    if (!key.isNull()) {
        const auto &view = View();
        for (std::size_t i = 0; i < view.size() && row < 0; ++i) {
            if (m_store.IntegerValue(view[i], m_keyColumn) == key.toInt())
                row = int(i);
        }
    }
    if (row < 0)
        row = std::min(oldRow, RecordCount() - 1);
    m_current = RecordCount() == 0 ? -1 : std::max(row, 0);
    m_bof = m_eof = RecordCount() == 0;
    NotifyObservers([](TRecordObserver *o) { o->RecordsReset(); });
    if (fieldsReplaced)
        DataEvent(TDataEvent::deLayoutChange); // links find their fields again before they show rows
    DataEvent(TDataEvent::deDataSetChange);
}

// --- master-detail -------------------------------------------------------------------------------

void TDataSet::SetMasterSource(TDataSource *master)
{
    if (!master) {
        m_masterLink.reset();
        return;
    }
    if (!m_masterLink)
        m_masterLink = std::make_unique<TMasterDataLink>(*this);
    m_masterLink->SetDataSource(master);
}

TDataSource *TDataSet::MasterSource() const
{
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

TDataSet *TDataSet::Master() const
{
    return m_masterLink ? m_masterLink->DataSet() : nullptr;
}

bool TDataSet::WaitsForNewMaster() const
{
    const TDataSet *master = Master();
    return master && m_keyColumn >= 0 && master->State() == TDataSetState::dsInsert;
}

QList<TDataSet *> TDataSet::Details() const
{
    QList<TDataSet *> details;
    for (TDataSource *source : m_sources) {
        for (TDataLink *link : source->Links()) {
            if (auto *masterLink = dynamic_cast<TMasterDataLink *>(link))
                details.append(&masterLink->Detail());
        }
    }
    return details;
}

int TDataSet::IndexColumn() const
{
    const QString name = m_indexFieldNames.isEmpty() ? m_masterFields : m_indexFieldNames;
    const TField *field = FindField(name);
    return field ? field->StoreColumn() : m_keyColumn;
}

std::optional<qint64> TDataSet::MasterKey() const
{
    TDataSet *master = Master();
    if (!master || !master->Active() || master->RecordCount() == 0)
        return std::nullopt;
    const TField *field = master->FindField(m_masterFields);
    if (!field)
        return std::nullopt;
    const QVariant key = field->Value();
    if (key.isNull())
        return std::nullopt;
    return key.toLongLong();
}

void TDataSet::BuildKeyIndex()
{
    const int column = IndexColumn();
    std::vector<std::pair<std::int64_t, TRowStore::Record>> entries;
    entries.reserve(m_rows.size());
    for (TRowStore::Record record : m_rows)
        entries.emplace_back(KeyValue(record, column), record);
    if (!std::is_sorted(entries.begin(), entries.end()))   // rows usually arrive in key order
        std::sort(entries.begin(), entries.end());
    m_keyIndex.resize(entries.size());
    m_keyValues.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_keyValues[i] = entries[i].first;
        m_keyIndex[i] = entries[i].second;
    }
}

std::int64_t TDataSet::KeyValue(TRowStore::Record record, int column) const
{
    if (column < 0 || m_store.IsNull(record, column))
        return std::numeric_limits<std::int64_t>::min();
    return m_store.IntegerValue(record, column);
}

void TDataSet::InsertIntoKeyIndex(TRowStore::Record record)
{
    const std::int64_t value = KeyValue(record, IndexColumn());
    const auto [first, last] = std::equal_range(m_keyValues.begin(), m_keyValues.end(), value);
    const auto at = std::lower_bound(m_keyIndex.begin() + (first - m_keyValues.begin()),
                                     m_keyIndex.begin() + (last - m_keyValues.begin()), record);
    m_keyValues.insert(m_keyValues.begin() + (at - m_keyIndex.begin()), value);
    m_keyIndex.insert(at, record);
}

void TDataSet::RemoveFromKeyIndex(TRowStore::Record record)
{
    const auto at = std::find(m_keyIndex.begin(), m_keyIndex.end(), record);
    if (at == m_keyIndex.end())
        return;
    m_keyValues.erase(m_keyValues.begin() + (at - m_keyIndex.begin()));
    m_keyIndex.erase(at);
}

void TDataSet::ApplyRestriction(bool force)
{
    const std::optional<qint64> key = MasterKey();
    if (!force && m_restrictionApplied && key == m_appliedKey)
        return; // same master key: keep the position, read nothing again
    m_appliedKey = key;
    m_restrictionApplied = true;
    const bool keepNewRow = m_state == TDataSetState::dsInsert;
    m_view.clear();
    const int column = IndexColumn();
    if (key && column >= 0) {
        const auto [first, last] = std::equal_range(m_keyValues.begin(), m_keyValues.end(), std::int64_t(*key));
        m_view.assign(m_keyIndex.begin() + (first - m_keyValues.begin()), m_keyIndex.begin() + (last - m_keyValues.begin()));
    }
    if (keepNewRow) {
        // A row being typed in waits for its master row; it stays where the user is.
        m_view.push_back(m_newRecord);
        m_current = int(m_view.size()) - 1;
    } else {
        m_current = m_view.empty() ? -1 : 0;
    }
    m_bof = true;
    m_eof = m_view.empty();
    if (Active())
        DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::MasterChanged()
{
    if (!Active())
        return;
    ApplyRestriction(false);
}

void TDataSet::MasterSettle()
{
    if (!Active())
        return;
    TDataSet *master = Master();
    if (master && master->m_postingNewRow && m_state == TDataSetState::dsInsert)
        return; // written right after the master row, with its key
    CheckBrowseMode();
}

std::exception_ptr TDataSet::SettleWaitingDetails()
{
    std::exception_ptr first;
    for (TDataSet *detail : Details()) {
        if (detail->m_state != TDataSetState::dsInsert)
            continue;
        try {
            detail->CheckBrowseMode();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    return first;
}

void TDataSet::CancelWaitingDetails()
{
    for (TDataSet *detail : Details()) {
        if (detail->m_state == TDataSetState::dsInsert)
            detail->Cancel();
    }
}

// --- lookup cursor -------------------------------------------------------------------------------

TLookupCursor &TDataSet::LookupCursor()
{
    CheckActive();
    if (!m_lookup)
        m_lookup = std::make_unique<TLookupCursor>(*this);
    return *m_lookup;
}

void TDataSet::AddRecordObserver(TRecordObserver *observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void TDataSet::RemoveRecordObserver(TRecordObserver *observer)
{
    m_observers.removeAll(observer);
}

void TDataSet::NotifyObservers(const std::function<void(TRecordObserver *)> &call)
{
    for (TRecordObserver *observer : m_observers)
        call(observer);
}
