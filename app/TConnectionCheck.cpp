#include "TConnectionCheck.h"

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
        out << "Настройки: новые, ещё не записанные в " << settingsFile << '\n';
    else if (QFileInfo::exists(settingsFile))
        out << "Настройки: " << settingsFile << '\n';
    else
        out << "Настройки: файла " << settingsFile << " нет, открыта встроенная база по умолчанию\n";

    const TConnectionString text(connection.ConnectionString());
    out << "Провайдер: " << text.Provider() << '\n';
    if (IsSqlite(connection)) {
        out << "Файл базы данных: " << text.DataSource() << '\n';
        return;
    }
    out << "Сервер: " << text.DataSource() << '\n'
        << "База данных: " << text.InitialCatalog() << '\n'
        << "Пользователь: " << text.UserID() << '\n'
        << "Шифрование: ";
    const TServerTrust trust(text);
    switch (trust.What()) {
    case TServerTrust::Kind::Nothing:
        out << "нет (Encrypt=no)\n";
        break;
    case TServerTrust::Kind::SystemStore:
        out << "да, сертификат сервера и его имя проверяются по системным сертификатам CA ("
            << trust.CertificatesFile() << ")\n";
        break;
    case TServerTrust::Kind::CAFile:
        out << "да, сертификат сервера и его имя проверяются по " << trust.CertificatesFile() << '\n';
        break;
    case TServerTrust::Kind::Pinned:
        out << "да, принимается только сертификат, закреплённый при настройке (" << trust.CertificatesFile()
            << ", SHA-256 " << trust.PinnedDigest().toHex(':').toUpper() << ")\n";
        break;
    }
}

// Prints each table's rows; true when every dataset is open.
bool PrintTables(QTextStream &out)
{
    const QList<TADOTable *> tables{FDM->ADOTovary,     FDM->ADOType_tovarov, FDM->ADOTProizvoditel,
                                    FDM->ADOTSotrudniki, FDM->ADOTDoljnosti,  FDM->ADOTAddress,
                                    FDM->ADOTOtdel,      FDM->ADOTPostavshiki};
    bool allOpen = FDM->QueryTovary->Active() && FDM->QueryTypeTovarov->Active() && FDM->QueryProizvoditel->Active();
    out << "Таблицы, строк:\n";
    for (TADOTable *table : tables) {
        out << "  " << table->TableName() << ": ";
        if (table->Active())
            out << table->AllRecords().size() << '\n';
        else
            out << "не открыта\n";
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
    application.SetErrorSink([&errors](const QString &text) { errors << text; });
    TFDM::SetConnectionString(QString());
    TFDM::SetSettingsFile(newSettingsFile);
    application.CreateForm(&FDM);
    TFDM::SetSettingsFile(QString());

    PrintConnection(out, *FDM->ADOConnection1, !newSettingsFile.isEmpty());
    const bool allOpen = PrintTables(out);
    // Told once: the program starts all the same, and reads the tables again now and then.
    if (const QString notTold = FDM->LiveUpdatesNotTold(kLiveStartWaitMs); !notTold.isEmpty())
        out << "Изменения других касс: " << notTold << "; видны после обновления и раз в минуту\n";
    const bool passed = allOpen && errors.isEmpty();
    out << (passed ? "Проверка пройдена: соединение и все таблицы открыты.\n"
                   : "Проверка не пройдена: сообщения об ошибках выведены в стандартный поток ошибок.\n");
    out.flush();
    err << errors.join(QStringLiteral("\n\n"));
    if (!errors.isEmpty())
        err << '\n';
    err.flush();
    return passed;
}
