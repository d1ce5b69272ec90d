// The dataset's table of states and transitions, case by case: from a starting state, one
// operation gives a state, the events its links hear in order, and the rows of the table.
// Every case runs on each backend (the master "M" of the master-detail fixture, three rows).
#include "MasterDetailFixture.h"
#include "support/Backends.h"
#include "support/ErrorOf.h"
#include "platform/db/dataset/TDataLink.h"
#include "platform/db/dataset/TField.h"

#include <QSqlQuery>
#include <QStringList>
#include <QTest>

#include <functional>
#include <map>

namespace {

// Writes down every event of its data source by the name of the link's virtual.
class EventRecorder : public TDataLink
{
public:
    // The events in the order they came. The test empties this list after the starting state is
    // reached, so what remains belongs to the operation alone.
    QStringList events;

protected:
    void ActiveChanged() override { events << "ActiveChanged"; }
    void DataSetChanged() override { events << "DataSetChanged"; }
    void DataSetScrolled(bool centered) override { events << (centered ? "DataSetScrolled centered" : "DataSetScrolled"); }
    // A null field means the change concerns the record as a whole and gives the bare name.
    // Writing one field gives "RecordChanged Имя", so the table can tell the two apart.
    void RecordChanged(TField *field) override { events << (field ? "RecordChanged " + field->FieldName() : "RecordChanged"); }
    void EditingChanged() override { events << "EditingChanged"; }
    // Writes nothing into the dataset, so whether a row counts as changed depends only on what the
    // starting state typed into it.
    void UpdateData() override { events << "UpdateData"; }
    void CheckBrowseMode() override { events << "CheckBrowseMode"; }
    void LayoutChanged() override { events << "LayoutChanged"; }
};

using Action = std::function<void(TDataSet &)>;

// Brings a freshly built master into the state a case starts from. "browse" does nothing because
// the fixture already hands the master over open, on its first row. The keys must match the start
// column exactly, since at() throws std::out_of_range for an unknown one.
const std::map<QString, Action> &Starts()
{
    static const std::map<QString, Action> starts{
        {"inactive", [](TDataSet &m) { m.Close(); }},
        {"browse", [](TDataSet &) {}},
        {"edit", [](TDataSet &m) { m.Edit(); }},
        {"edit, changed", [](TDataSet &m) { m.Edit(); m.FieldByName("Имя")->SetAsString("Новое"); }},
        {"insert", [](TDataSet &m) { m.Append(); }},
        {"insert, changed", [](TDataSet &m) { m.Append(); m.FieldByName("Имя")->SetAsString("Новое"); }},
    };
    return starts;
}

// The single step under test, looked up by the operation column. "SetField" types the same text as
// the "changed" starts but does not call Edit() first, so from browse it is refused.
const std::map<QString, Action> &Operations()
{
    static const std::map<QString, Action> operations{
        {"Open", [](TDataSet &m) { m.Open(); }},
        {"Close", [](TDataSet &m) { m.Close(); }},
        {"Edit", [](TDataSet &m) { m.Edit(); }},
        {"Insert", [](TDataSet &m) { m.Insert(); }},
        {"Append", [](TDataSet &m) { m.Append(); }},
        {"SetField", [](TDataSet &m) { m.FieldByName("Имя")->SetAsString("Новое"); }},
        {"Post", [](TDataSet &m) { m.Post(); }},
        {"Cancel", [](TDataSet &m) { m.Cancel(); }},
        {"Delete", [](TDataSet &m) { m.Delete(); }},
        {"Next", [](TDataSet &m) { m.Next(); }},
        {"GotoRecord centered", [](TDataSet &m) { m.GotoRecord(m.RecordAt(2), true); }},
        {"Refresh", [](TDataSet &m) { m.Refresh(); }},
    };
    return operations;
}

// A state outside the four gives a null string, which equals no expected state, so the comparison
// fails instead of passing unnoticed.
QString StateName(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsInactive:
        return "inactive";
    case TDataSetState::dsBrowse:
        return "browse";
    case TDataSetState::dsEdit:
        return "edit";
    case TDataSetState::dsInsert:
        return "insert";
    }
    return QString();
}

// The names in the table, in key order; NULL for a NULL name.
QString TableRows(MasterDetailFixture &f)
{
    // Reads through the connection and not the dataset, so it sees what is stored and not what is
    // pending in the edited row, and it adds no events to the recorder. Ordering by key puts a
    // newly added row last.
    QSqlQuery query = f.connection.Execute(R"(SELECT "Имя" FROM "M" ORDER BY "Код")");
    QStringList names;
    // A stored NULL is spelled out because toString() would turn it into an empty string. Posting
    // an untouched new row therefore reads as "Телевизор,Холодильник,Утюг,NULL".
    while (query.next())
        names << (query.value(0).isNull() ? QStringLiteral("NULL") : query.value(0).toString());
    return names.join(u',');
}

const QString Three = "Телевизор,Холодильник,Утюг";
const QString FirstChanged = "Новое,Холодильник,Утюг";
const QString FirstGone = "Холодильник,Утюг";
const QString Added = "Телевизор,Холодильник,Утюг,Новое";
const QString Settle = "CheckBrowseMode";
// A post tells the links EditingChanged before RecordChanged, while a cancelled edit tells them in
// the opposite order. The strings are compared whole, so that difference is part of the
// expectation.
const QString PostEvents = "UpdateData, CheckBrowseMode, EditingChanged, RecordChanged";
const QString CancelEdit = "CheckBrowseMode, RecordChanged, EditingChanged";
const QString RowsGone = "CheckBrowseMode, DataSetChanged, EditingChanged";   // a new row cancelled, a row deleted
// Leaves out the leading CheckBrowseMode, which the cases put in front themselves, because
// settling a pending row may add more events between the two.
const QString NewRow = "DataSetChanged, EditingChanged";
const QString NotEditing = "Master: Dataset not in edit or insert mode";

} // namespace

// Qt Test pairs the two slots by the _data suffix and calls transitions() once for each row added,
// so they must be renamed together.
class TstDataSetStates : public QObject
{
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
};

void TstDataSetStates::transitions_data()
{
    // The column names and types must match the QFETCH lines in transitions(), and the values
    // below are streamed in this same order.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("error");
    struct Case
    {
        // Plain literals are enough here: Qt Test stores a streamed const char * as a QString,
        // which is what the columns declare. The other fields are QString because they are joined
        // with +.
        const char *start, *operation, *state;
        QString events, rows, error;
    };
    // Leaving a pending row first sends CheckBrowseMode and UpdateData, then posts it if changed
    // or cancels it if not. "edit" then "Next" thus gives CheckBrowseMode, UpdateData,
    // CheckBrowseMode, RecordChanged, EditingChanged, DataSetScrolled. With a changed row
    // UpdateData comes twice in a row, since the post sends its own. An explicit Post stores even
    // an untouched new row, whereas Next drops it. Close discards a changed edit without sending
    // UpdateData.
    const QList<Case> cases{
        {"inactive", "Open", "browse", "ActiveChanged", Three, {}},
        {"inactive", "Edit", "inactive", "", Three, "Master: Cannot perform this operation on a closed dataset"},
        {"browse", "Close", "inactive", Settle + ", ActiveChanged", Three, {}},
        {"browse", "Edit", "edit", Settle + ", EditingChanged, RecordChanged", Three, {}},
        {"browse", "Insert", "insert", Settle + ", " + NewRow, Three, {}},
        {"browse", "Append", "insert", Settle + ", " + NewRow, Three, {}},
        {"browse", "SetField", "browse", "", Three, NotEditing},
        {"browse", "Post", "browse", "", Three, NotEditing},
        {"browse", "Cancel", "browse", "", Three, {}},
        {"browse", "Delete", "browse", RowsGone, FirstGone, {}},
        {"browse", "Next", "browse", Settle + ", DataSetScrolled", Three, {}},
        {"browse", "GotoRecord centered", "browse", Settle + ", DataSetScrolled centered", Three, {}},
        {"browse", "Refresh", "browse", Settle + ", DataSetChanged", Three, {}},
        {"edit", "SetField", "edit", "RecordChanged Имя", Three, {}},
        {"edit", "Edit", "edit", "", Three, {}},
        {"edit", "Post", "browse", PostEvents, Three, {}},
        {"edit, changed", "Post", "browse", PostEvents, FirstChanged, {}},
        {"edit, changed", "Cancel", "browse", CancelEdit, Three, {}},
        {"edit, changed", "Delete", "browse", RowsGone, FirstGone, {}},
        {"edit, changed", "Close", "inactive", Settle + ", ActiveChanged", Three, {}},
        {"edit, changed", "Next", "browse", Settle + ", UpdateData, " + PostEvents + ", DataSetScrolled", FirstChanged, {}},
        {"edit", "Next", "browse", Settle + ", UpdateData, " + CancelEdit + ", DataSetScrolled", Three, {}},
        {"edit", "Insert", "insert", Settle + ", UpdateData, " + CancelEdit + ", " + NewRow, Three, {}},
        {"edit, changed", "Refresh", "browse", Settle + ", UpdateData, " + PostEvents + ", DataSetChanged", FirstChanged, {}},
        {"insert", "Edit", "insert", "", Three, {}},
        {"insert", "Post", "browse", PostEvents, Three + ",NULL", {}},
        {"insert", "Cancel", "browse", RowsGone, Three, {}},
        {"insert", "Delete", "browse", RowsGone, Three, {}},
        {"insert, changed", "Post", "browse", PostEvents, Added, {}},
        {"insert, changed", "Next", "browse", Settle + ", UpdateData, " + PostEvents + ", DataSetScrolled", Added, {}},
        {"insert", "Next", "browse", Settle + ", UpdateData, " + RowsGone + ", DataSetScrolled", Three, {}},
        {"insert, changed", "Append", "insert", Settle + ", UpdateData, " + PostEvents + ", " + NewRow, Added, {}},
    };
    // The expected values are shared by all backends, so a backend that differs in events, rows or
    // error text fails under its own name prefix.
    for (const QString &backend : Backends::ForRows()) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s, %s", qPrintable(backend), c.start, c.operation)
                << backend << c.start << c.operation << c.state << c.events << c.rows << c.error;
        }
    }
}

void TstDataSetStates::transitions()
{
    QFETCH(QString, backend);
    QFETCH(QString, start);
    QFETCH(QString, operation);
    QFETCH(QString, state);
    QFETCH(QString, events);
    QFETCH(QString, rows);
    QFETCH(QString, error);
    // Built anew for each row, because many operations alter the table and every case counts on
    // the three original rows.
    MasterDetailFixture f(backend);
    // Declared after the fixture so that it is destroyed first, while the data source it is
    // attached to still exists.
    EventRecorder recorder;
    recorder.SetDataSource(&f.masterSource);
    Starts().at(start)(f.master);
    // Drops what attaching the link and reaching the starting state produced.
    recorder.events.clear();
    // An empty expected error means the operation must succeed. A refused operation is still
    // followed by the checks below, which show that it changed no state, sent no events and left
    // the rows alone.
    QCOMPARE(ErrorOf([&] { Operations().at(operation)(f.master); }), error);
    QCOMPARE(StateName(f.master.State()), state);
    QCOMPARE(recorder.events.join(", "), events);
    QCOMPARE(TableRows(f), rows);
}

QTEST_GUILESS_MAIN(TstDataSetStates)
#include "tst_datasetstates.moc"
