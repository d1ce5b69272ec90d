#include "TConnectionCheck.h"

#include "data/DM.h"
#include "data/TConnectionSettings.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/ui/TApplication.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

bool IsSqlite(const TADOConnection &connection)
{
    try {
        return connection.Dialect().QtDriver() == QStringLiteral("QSQLITE");
    } catch (const EDatabaseError &) {
        return false;
    }
}

void PrintConnection(QTextStream &out, const TADOConnection &connection)
{
    const QString settingsFile = TConnectionSettings::SettingsFilePath();
    if (QFileInfo::exists(settingsFile))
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
    if (!text.Encrypt())
        out << "нет (Encrypt=no)\n";
    else if (text.CAFile().isEmpty())
        out << "да, сертификат сервера не проверяется (нет CAFile)\n";
    else
        out << "да, сертификат сервера проверяется по " << text.CAFile() << '\n';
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
    TApplication application(0, nullptr);
    application.Initialize();
    QStringList errors;
    application.SetErrorSink([&errors](const QString &text) { errors << text; });
    TFDM::SetConnectionString(QString());
    application.CreateForm(&FDM);

    PrintConnection(out, *FDM->ADOConnection1);
    const bool allOpen = PrintTables(out);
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
