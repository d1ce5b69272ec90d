/*
 * Builds the program's data module: one connection, a data set and data source for each table and
 * query, the links from master to detail rows, and the name searches. The constructor first
 * declares everything, then opens it all, because searches, links and opening use the objects made
 * before them. The connection string or settings file has to be set before construction, through
 * static setters whose values are read once per module. If live updates are on, a watcher started
 * before the tables are read passes other programs' changes on to the data sets of the connection.
 * Database errors while opening are reported, and the module is still constructed.
 */
#include "DM.h"

#include "TConnectionSettings.h"
#include "TNameSearch.h"
#include "TNewGoods.h"

#include "platform/db/connection/TChangeWatcher.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/core/TBackgroundTasks.h"
#include "platform/db/dataset/TConnectionDataSets.h"
#include "platform/db/dataset/TField.h"

// The constructor does not set this pointer; the destructor clears it if it points to the module
// being destroyed.
TFDM *FDM = nullptr;

namespace {
// A static inside a function is made on first use, so the string can be set before any module
// exists. Empty means that the settings decide.
QString &NextConnectionString()
{
    static QString connectionString;
    return connectionString;
}

// Empty means that TConnectionSettings::Load() is called without a path.
QString &NextSettingsFile()
{
    static QString settingsFile;
    return settingsFile;
}

using Kind = TFieldType;
// How long the start waits for the watch for other tills' changes before reading the tables.
constexpr int kWatchStartWaitMs = 3000;
// Names for the last argument of AddField, so that the declarations below do not read as bare true
// and false.
constexpr bool Hidden = false;
constexpr bool Shown = true;
} // namespace

// Works on modules constructed afterwards; one that already exists has read its string. The value
// stays set for later modules until it is replaced.
void TFDM::SetConnectionString(const QString &connectionString)
{
    NextConnectionString() = connectionString;
}

// Has an effect only while the connection string is empty, since a string that was set keeps the
// settings from being loaded at all.
void TFDM::SetSettingsFile(const QString &settingsFile)
{
    NextSettingsFile() = settingsFile;
}

// The order of the calls matters: the links and searches dereference or store table pointers that
// DeclareTables fills in, and OpenAll needs the fields, master links and connection string to be
// in place.
TFDM::TFDM(QObject *parent)
    : TDataModule(parent)
{
    setObjectName(QStringLiteral("DM"));
    DeclareConnection();
    DeclareTables();
    DeclareQueries();
    DeclareDetailLinks();
    m_searchTovary = std::make_unique<TNameSearch>(*ADOTovary, QStringLiteral("Наименование"));
    m_searchSotrudniki = std::make_unique<TNameSearch>(*ADOTSotrudniki, QStringLiteral("ФИО"));
    m_searchPostavshiki = std::make_unique<TNameSearch>(*ADOTPostavshiki, QStringLiteral("Name"));
    new TNewGoods(*this);
    OpenAll();
}

// With two modules alive, destroying the one FDM does not point to leaves the pointer alone. The
// searches and the watcher, held by unique_ptr, are destroyed before QObject deletes the child
// tables and connection they were made on.
TFDM::~TFDM()
{
    if (FDM == this)
        FDM = nullptr;
}

// Takes the connection string from the setter if there is one, otherwise from the settings. In the
// first case the timeout and m_liveUpdates are not touched here, and the interval is the default.
void TFDM::DeclareConnection()
{
    ADOConnection1 = new TADOConnection(this);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOConnection1->SetLoginPrompt(false);
    m_liveInterval = TConnectionSettings::DefaultLiveInterval;
    QString connectionString = NextConnectionString();
    if (connectionString.isEmpty()) {
        const TConnectionSettings settings = NextSettingsFile().isEmpty()
            ? TConnectionSettings::Load()
            : TConnectionSettings::Load(NextSettingsFile(), TConnectionSettings::EmbeddedDefaultPath());
        // An error in the settings is reported but does not stop the start: the connection string
        // the settings object holds is used all the same.
        if (!settings.Error().isEmpty())
            ReportError(settings.Error());
        connectionString = settings.ConnectionString();
        // A timeout of zero or less counts as not given and leaves the connection's own value.
        if (settings.ConnectTimeout() > 0)
            ADOConnection1->SetConnectionTimeout(std::chrono::seconds(settings.ConnectTimeout()));
        m_liveUpdates = settings.LiveUpdates();
        m_liveInterval = settings.LiveInterval();
    }
    ADOConnection1->SetConnectionString(connectionString);
}

// Makes a table and its data source as children of the module. The source comes back through the
// reference to the pointer, so the caller's member, such as DSTovary, is set by the call. Nothing
// is opened yet.
TADOTable *TFDM::NewTable(const QString &name, const QString &tableName, TDataSource *&source, const QString &sourceName)
{
    auto *table = new TADOTable(this);
    table->setObjectName(name);
    table->SetConnection(ADOConnection1);
    table->SetTableName(tableName);
    source = new TDataSource(this);
    source->setObjectName(sourceName);
    source->SetDataSet(table);
    return table;
}

// The counterpart of NewTable for a data set that runs SQL text; it too is left closed until
// OpenAll.
TADOQuery *TFDM::NewQuery(const QString &name, const QString &sql, TDataSource *&source, const QString &sourceName)
{
    auto *query = new TADOQuery(this);
    query->setObjectName(name);
    query->SetConnection(ADOConnection1);
    query->SetSQL(sql);
    source = new TDataSource(this);
    source->setObjectName(sourceName);
    source->SetDataSet(query);
    return query;
}

// Declares each table's fields by name, type, size and whether they are shown. Text fields carry a
// length, the others 0. The searches find their columns by these names, and the detail links use
// the Код field declared here.
void TFDM::DeclareTables()
{
    ADOTovary = NewTable(QStringLiteral("ADOTovary"), QStringLiteral("Tovary"), DSTovary, QStringLiteral("DSTovary"));
    ADOTovary->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOTovary->AddField(QStringLiteral("Наименование"), Kind::ftWideString, 50, Shown);
    ADOTovary->AddField(QStringLiteral("Модель"), Kind::ftWideString, 50, Shown);
    ADOTovary->AddField(QStringLiteral("Тип"), Kind::ftInteger, 0, Hidden);
    ADOTovary->AddField(QStringLiteral("Цена"), Kind::ftInteger, 0, Shown);
    ADOTovary->AddField(QStringLiteral("Производитель"), Kind::ftInteger, 0, Hidden);

    ADOType_tovarov = NewTable(QStringLiteral("ADOType_tovarov"), QStringLiteral("Type_tovarov"), DSTypeTovarov,
                               QStringLiteral("DSTypeTovarov"));
    ADOType_tovarov->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOType_tovarov->AddField(QStringLiteral("Тип"), Kind::ftWideString, 50, Shown);

    ADOTProizvoditel = NewTable(QStringLiteral("ADOTProizvoditel"), QStringLiteral("Proizvoditel"), DSProizvoditel,
                                QStringLiteral("DSProizvoditel"));
    ADOTProizvoditel->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOTProizvoditel->AddField(QStringLiteral("Производитель"), Kind::ftWideString, 50, Shown);

    ADOTSotrudniki = NewTable(QStringLiteral("ADOTSotrudniki"), QStringLiteral("Salespeople"), DSSotrudniki,
                              QStringLiteral("DSSotrudniki"));
    ADOTSotrudniki->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOTSotrudniki->AddField(QStringLiteral("ФИО"), Kind::ftWideString, 50, Shown);
    ADOTSotrudniki->AddField(QStringLiteral("Должность"), Kind::ftInteger, 0, Hidden);
    ADOTSotrudniki->AddField(QStringLiteral("Телефон"), Kind::ftWideString, 50, Shown);
    ADOTSotrudniki->AddField(QStringLiteral("Дата_рождения"), Kind::ftWideString, 10, Shown);
    ADOTSotrudniki->AddField(QStringLiteral("Адрес"), Kind::ftInteger, 0, Hidden);
    ADOTSotrudniki->AddField(QStringLiteral("Отдел"), Kind::ftInteger, 0, Hidden);

    ADOTDoljnosti = NewTable(QStringLiteral("ADOTDoljnosti"), QStringLiteral("Doljnosti"), DSDoljnosti,
                             QStringLiteral("DSDoljnosti"));
    ADOTDoljnosti->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOTDoljnosti->AddField(QStringLiteral("Наименвание"), Kind::ftWideString, 50, Shown);
    ADOTDoljnosti->AddField(QStringLiteral("Оклад"), Kind::ftInteger, 0, Shown);
    ADOTDoljnosti->AddField(QStringLiteral("Процент_с_продаж"), Kind::ftInteger, 0, Shown);

    ADOTAddress = NewTable(QStringLiteral("ADOTAddress"), QStringLiteral("Address"), DSAddress, QStringLiteral("DSAddress"));
    ADOTAddress->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOTAddress->AddField(QStringLiteral("Адрес"), Kind::ftWideString, 50, Shown);
    ADOTAddress->AddField(QStringLiteral("Страна"), Kind::ftWideString, 50, Shown);

    ADOTOtdel = NewTable(QStringLiteral("ADOTOtdel"), QStringLiteral("Otdel"), DSOtdel, QStringLiteral("DSOtdel"));
    ADOTOtdel->AddField(QStringLiteral("Код"), Kind::ftAutoInc, 0, Hidden);
    ADOTOtdel->AddField(QStringLiteral("Наименование_отдела"), Kind::ftWideString, 50, Shown);
    ADOTOtdel->AddField(QStringLiteral("Начальник_отдела"), Kind::ftWideString, 50, Shown);

    ADOTPostavshiki = NewTable(QStringLiteral("ADOTPostavshiki"), QStringLiteral("Supplier"), DSPostavshiki,
                               QStringLiteral("DSPostavshiki"));
    ADOTPostavshiki->AddField(QStringLiteral("Id"), Kind::ftAutoInc, 0, Shown);
    ADOTPostavshiki->AddField(QStringLiteral("Name"), Kind::ftWideString, 50, Shown);
    ADOTPostavshiki->AddField(QStringLiteral("Address"), Kind::ftWideString, 50, Shown);
    ADOTPostavshiki->AddField(QStringLiteral("Telephone"), Kind::ftInteger, 0, Shown);
    ADOTPostavshiki->AddField(QStringLiteral("INN"), Kind::ftInteger, 0, Shown);
}

// These read three of the same tables through data sets of their own. They get no master, so they
// do not follow the current goods row as ADOType_tovarov and ADOTProizvoditel do.
void TFDM::DeclareQueries()
{
    QueryTovary = NewQuery(QStringLiteral("QueryTovary"), QStringLiteral("SELECT * FROM Tovary"), DSTovaryforQuery,
                           QStringLiteral("DSTovaryforQuery"));
    QueryTypeTovarov = NewQuery(QStringLiteral("QueryTypeTovarov"), QStringLiteral("select * from Type_tovarov"),
                                DSQueryTypeTovarov, QStringLiteral("DSQueryTypeTovarov"));
    QueryProizvoditel = NewQuery(QStringLiteral("QueryProizvoditel"), QStringLiteral("select * from Proizvoditel"),
                                 DSQueryProizvoditel, QStringLiteral("DSQueryProizvoditel"));
}

// Master and detail rows are matched on Код in both tables: the employee with Код 7 goes with the
// rows of Код 7 in Doljnosti, Otdel and Address. The values in his own fields Должность, Отдел and
// Адрес play no part in the link.
void TFDM::DeclareDetailLinks()
{
    const QString key = QStringLiteral("Код");
    auto link = [&key](TADOTable *detail, TDataSource *master) {
        detail->SetIndexFieldNames(key);
        detail->SetMasterFields(key);
        detail->SetMasterSource(master);
    };
    link(ADOType_tovarov, DSTovary);
    link(ADOTProizvoditel, DSTovary);
    // A new employee's detail rows are written in his unit of work, right after him, in this
    // order: position, department, address. His key is one none of the four tables holds.
    link(ADOTDoljnosti, DSSotrudniki);
    link(ADOTOtdel, DSSotrudniki);
    link(ADOTAddress, DSSotrudniki);
    // Uses TableName(), the names in the database such as Salespeople, not the object names.
    ADOTSotrudniki->SetSharedKeyTables({ADOTSotrudniki->TableName(), ADOTDoljnosti->TableName(), ADOTOtdel->TableName(),
                                        ADOTAddress->TableName()},
                                       true);
}

// Opens the connection, starts the watcher, reads the tables ahead and then opens each data set. A
// failed connection does not end the method: every data set is still tried, and each failure is
// reported on its own.
void TFDM::OpenAll()
{
    // A server or file that does not answer holds the start up for the connection timeout at
    // most, not once for the connection and again for every dataset.
    struct TStartDeadline
    {
        TADOConnection *connection;
        // Lifts the limit however OpenAll is left, even by an exception that is not an
        // EDatabaseError, so that later work on the connection is not bound by the start's
        // deadline.
        ~TStartDeadline() { connection->SetWaitDeadline(QDeadlineTimer(QDeadlineTimer::Forever)); }
    } deadline{ADOConnection1};
    // This is one point in time, not a fresh allowance per call: with a timeout of 15 s and 10 s
    // spent on Open, 5 s are left for what follows.
    ADOConnection1->SetWaitDeadline(QDeadlineTimer(ADOConnection1->ConnectionTimeout()));
    try {
        ADOConnection1->Open();
    } catch (const EDatabaseError &e) {
        ReportError(e.Message());
    }
    // Masters stand before their details: goods before types and makers, employees before
    // positions, addresses and departments. The opening loop keeps this order.
    const QList<TADOTable *> tables{ADOTovary,     ADOType_tovarov, ADOTProizvoditel, ADOTSotrudniki,
                                    ADOTDoljnosti, ADOTAddress,     ADOTOtdel,        ADOTPostavshiki};
    QStringList tableNames;
    for (const TADOTable *table : tables)
        tableNames << table->TableName();
    // Watched from before the rows are read: nothing another program commits meanwhile is missed.
    FollowDatabase(tableNames);
    // The watcher is null when live updates are off.
    if (m_changeWatcher)
        m_changeWatcher->AwaitStart(kWatchStartWaitMs);
    // The tables are read in parallel where the database allows; they still open in order.
    ADOConnection1->ReadTablesAhead(tableNames);
    // The queries are added only here, after tableNames was filled. The tables they select from
    // are already in that list, so they need no entry of their own.
    QList<TDataSet *> inOrder(tables.begin(), tables.end());
    inOrder << QueryTovary << QueryTypeTovarov << QueryProizvoditel;
    for (TDataSet *dataSet : inOrder) {
        // The try is inside the loop so that one table that cannot be opened does not keep the
        // rest closed.
        try {
            dataSet->Open();
        } catch (const EDatabaseError &e) {
            ReportError(e.Message());
        }
    }
    // Reading on several threads leaves memory free in each thread's part of the heap.
    TBackgroundTasks::Run([] { TBackgroundTasks::ReleaseFreedMemory(); });
}

// Starts the watcher on the given tables and connects its two signals: Changed makes the
// connection's data sets follow the database as a whole, RowsChanged only the rows whose keys it
// brings.
void TFDM::FollowDatabase(const QStringList &tables)
{
    // Leaves m_changeWatcher null, which OpenAll and LiveUpdatesNotTold check for.
    if (!m_liveUpdates)
        return;
    m_changeWatcher = std::make_unique<TChangeWatcher>(*ADOConnection1, m_liveInterval, tables);
    // The module is the context object, so Qt drops the connection when it is destroyed and the
    // lambda does not run with a dangling this.
    connect(m_changeWatcher.get(), &TChangeWatcher::Changed, this,
            [this] { TConnectionDataSets::Of(*ADOConnection1).FollowDatabase(); });
    connect(m_changeWatcher.get(), &TChangeWatcher::RowsChanged, this, [this](const TChangeProbe::Changes &changes) {
        TConnectionDataSets::Of(*ADOConnection1).FollowRows(changes.keys);
    });
}

// Without a watcher the answer is an empty string at once, with no wait.
QString TFDM::LiveUpdatesNotTold(int waitMs) const
{
    return m_changeWatcher ? m_changeWatcher->NotTold(waitMs) : QString();
}

// The table and field were fixed when the constructor made the searcher, so only the text varies
// from call to call. Works on Наименование in ADOTovary.
void TFDM::SearchTovary(const QString &text)
{
    m_searchTovary->Run(text);
}

// Works on ФИО in ADOTSotrudniki.
void TFDM::SearchSotrudniki(const QString &text)
{
    m_searchSotrudniki->Run(text);
}

// Works on Name in ADOTPostavshiki.
void TFDM::SearchPostavshiki(const QString &text)
{
    m_searchPostavshiki->Run(text);
}
