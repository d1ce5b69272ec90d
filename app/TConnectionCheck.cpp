/*
 * Creates the data module inside a temporary TApplication and reports what it connected to and
 * what it opened. Both public entries lead to RunOn and differ only in the settings file they
 * pass. RunOn gathers error texts while the module opens, prints the connection and the tables,
 * asks about live updates, and then gives one verdict. The helpers read the global FDM, so they
 * work only once the module has been created.
 */
#include "TConnectionCheck.h"

#include "app/AppMessages.h"
#include "data/DM.h"
#include "data/TConnectionSettings.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/TServerTrust.h"
#include "platform/ui/TApplication.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

// How long the check waits to learn whether the server tells of other tills' changes.
constexpr int kLiveStartWaitMs = 10000;

bool IsSqlite(const TADOConnection &connection)
{
    // A dialect that cannot be had counts as "not a file", so the report goes on with the server
    // lines instead of ending in an exception.
    try {
        return connection.Dialect().OpensFile();
    } catch (const EDatabaseError &) {
        return false;
    }
}

void PrintConnection(QTextStream &out, const TADOConnection &connection, bool newSettings)
{
    const QString settingsFile = TConnectionSettings::SettingsFilePath();
    if (newSettings)
        out << AppMessages::SettingsNotYetWritten().arg(settingsFile) << '\n';
    else if (QFileInfo::exists(settingsFile))
        out << AppMessages::SettingsFrom().arg(settingsFile) << '\n';
    else
        out << AppMessages::SettingsMissingDefaultOpened().arg(settingsFile) << '\n';

    // Split into parts so that just the chosen ones are printed and never the whole connection
    // string.
    const TConnectionString text(connection.ConnectionString());
    out << AppMessages::ProviderLine().arg(text.Provider()) << '\n';
    if (IsSqlite(connection)) {
        out << AppMessages::DatabaseFileLine().arg(text.DataSource()) << '\n';
        return;
    }
    out << AppMessages::ServerLine().arg(text.DataSource()) << '\n'
        << AppMessages::DatabaseLine().arg(text.InitialCatalog()) << '\n'
        << AppMessages::UserLine().arg(text.UserID()) << '\n';
    const TServerTrust trust(text);
    switch (trust.What()) {
    case TServerTrust::Kind::Nothing:
        out << AppMessages::EncryptionOff() << '\n';
        break;
    case TServerTrust::Kind::SystemStore:
        out << AppMessages::EncryptionSystemStore().arg(trust.CertificatesFile()) << '\n';
        break;
    case TServerTrust::Kind::CAFile:
        out << AppMessages::EncryptionCAFile().arg(trust.CertificatesFile()) << '\n';
        break;
    case TServerTrust::Kind::Pinned:
        // toHex(':') with toUpper() turns the bytes 0a ff into "0A:FF".
        out << AppMessages::EncryptionPinned().arg(trust.CertificatesFile(),
                                                   QString::fromLatin1(trust.PinnedDigest().toHex(':').toUpper()))
            << '\n';
        break;
    }
}

// Prints each table's rows; true when every dataset is open.
bool PrintTables(QTextStream &out)
{
    const QList<TADOTable *> tables{FDM->ADOTovary,     FDM->ADOType_tovarov, FDM->ADOTProizvoditel,
                                    FDM->ADOTSotrudniki, FDM->ADOTDoljnosti,  FDM->ADOTAddress,
                                    FDM->ADOTOtdel,      FDM->ADOTPostavshiki};
    // The three queries have no line in the report, but a closed one still makes the result false.
    bool allOpen = FDM->QueryTovary->Active() && FDM->QueryTypeTovarov->Active() && FDM->QueryProizvoditel->Active();
    out << AppMessages::TablesHeading() << '\n';
    for (TADOTable *table : tables) {
        if (table->Active())
            out << AppMessages::TableRows().arg(table->TableName(), QString::number(table->AllRecords().size())) << '\n';
        else
            out << AppMessages::TableNotOpen().arg(table->TableName()) << '\n';
        // Keeps an earlier false while the loop goes on, so the remaining tables are still listed
        // after one that did not open.
        allOpen = allOpen && table->Active();
    }
    return allOpen;
}

} // namespace

bool TConnectionCheck::Run(QTextStream &out, QTextStream &err)
{
    return RunOn(out, err, QString());
}

bool TConnectionCheck::RunOnNewSettings(QTextStream &out, QTextStream &err, const QString &settingsFile)
{
    return RunOn(out, err, settingsFile);
}

bool TConnectionCheck::RunOn(QTextStream &out, QTextStream &err, const QString &newSettingsFile)
{
    TApplication application(0, nullptr);
    application.Initialize();
    QStringList errors;
    // Set before the data module is created, so that errors raised while it opens are gathered for
    // err and for the verdict.
    application.SetErrorSink([&errors](const QString &text) { errors << text; });
    TFDM::SetConnectionString(QString());
    // Static on TFDM, so it has to be set before CreateForm and is cleared right after, which
    // limits the override to this one creation.
    TFDM::SetSettingsFile(newSettingsFile);
    application.CreateForm(&FDM);
    TFDM::SetSettingsFile(QString());

    PrintConnection(out, *FDM->ADOConnection1, !newSettingsFile.isEmpty());
    const bool allOpen = PrintTables(out);
    // Told once: the program starts all the same, and reads the tables again now and then.
    if (const QString notTold = FDM->LiveUpdatesNotTold(kLiveStartWaitMs); !notTold.isEmpty())
        out << AppMessages::LiveUpdatesNotTold().arg(notTold) << '\n';
    // Worked out after the wait for live updates, so an error reported during that wait also fails
    // the check.
    const bool passed = allOpen && errors.isEmpty();
    out << (passed ? AppMessages::CheckPassed() : AppMessages::CheckFailed()) << '\n';
    // Flushed before err is written, so the report comes first when both streams end up on one
    // terminal.
    out.flush();
    err << errors.join(QStringLiteral("\n\n"));
    if (!errors.isEmpty())
        err << '\n';
    err.flush();
    return passed;
}
