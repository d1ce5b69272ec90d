#pragma once

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOQuery.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TDataModule.h"
#include "platform/db/dataset/TDataSource.h"

#include <QString>

#include <memory>

class TChangeWatcher;
class TNameSearch;

// The data module: the connection to "Magazin", its table and query datasets with their
// fields, the detail links and the data sources the windows bind to, and the searches by name.
// Creating it opens the connection and every dataset; each failure is reported and start-up
// goes on with that dataset closed.
class TFDM : public TDataModule
{
    Q_OBJECT
public:
    explicit TFDM(QObject *parent = nullptr);
    ~TFDM() override;

    // The connection string the next data module opens with; empty means the saved settings.
    static void SetConnectionString(const QString &connectionString);
    // The settings file the next data module reads when it is given no connection string; empty
    // means the user's own (TConnectionSettings::SettingsFilePath).
    static void SetSettingsFile(const QString &settingsFile);

    void SearchTovary(const QString &text);
    void SearchSotrudniki(const QString &text);
    void SearchPostavshiki(const QString &text);
    // Why other tills' changes are not told by the server (its side not set up), waiting for
    // the answer up to waitMs; empty where they are told, or where the driver tells none.
    QString LiveUpdatesNotTold(int waitMs) const;

    TADOConnection *ADOConnection1;

    TADOTable *ADOTovary;
    TADOTable *ADOType_tovarov;
    TADOTable *ADOTProizvoditel;
    TADOTable *ADOTSotrudniki;
    TADOTable *ADOTDoljnosti;
    TADOTable *ADOTAddress;
    TADOTable *ADOTOtdel;
    TADOTable *ADOTPostavshiki;
    TADOQuery *QueryTovary;
    TADOQuery *QueryTypeTovarov;
    TADOQuery *QueryProizvoditel;

    TDataSource *DSTovary;
    TDataSource *DSTypeTovarov;
    TDataSource *DSProizvoditel;
    TDataSource *DSSotrudniki;
    TDataSource *DSDoljnosti;
    TDataSource *DSAddress;
    TDataSource *DSOtdel;
    TDataSource *DSPostavshiki;
    TDataSource *DSTovaryforQuery;
    TDataSource *DSQueryTypeTovarov;
    TDataSource *DSQueryProizvoditel;

private:
    void DeclareConnection();
    void DeclareTables();
    void DeclareQueries();
    void DeclareDetailLinks();
    void OpenAll();
    // Other programs' changes shown by themselves (TChangeWatcher), as the settings say.
    void FollowDatabase(const QStringList &tables);
    TADOTable *NewTable(const QString &name, const QString &tableName, TDataSource *&source, const QString &sourceName);
    TADOQuery *NewQuery(const QString &name, const QString &sql, TDataSource *&source, const QString &sourceName);

    std::unique_ptr<TNameSearch> m_searchTovary;
    std::unique_ptr<TNameSearch> m_searchSotrudniki;
    std::unique_ptr<TNameSearch> m_searchPostavshiki;
    bool m_liveUpdates = true;
    int m_liveInterval = 0;
    std::unique_ptr<TChangeWatcher> m_changeWatcher;
};

extern TFDM *FDM;
