#include "TCommandLine.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kCheck = QStringLiteral("check");
const QString kSetup = QStringLiteral("setup");
const QString kProvider = QStringLiteral("provider");
const QString kServer = QStringLiteral("server");
const QString kDatabase = QStringLiteral("database");
const QString kUser = QStringLiteral("user");
const QString kDriver = QStringLiteral("driver");
const QString kTimeout = QStringLiteral("timeout");
const QString kEncrypt = QStringLiteral("encrypt");
const QString kCAFile = QStringLiteral("ca-file");
const QString kDemo = QStringLiteral("demo");

const QStringList &SetupValueOptions()
{
    static const QStringList names{kProvider, kServer, kDatabase, kUser, kDriver, kTimeout, kEncrypt, kCAFile};
    return names;
}

// The argument that named an option, as it was written ("--name=value" gives "--name").
QString AsWritten(const QString &optionName, const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        const QString written = argument.section(u'=', 0, 0);
        if (written.startsWith(u'-') && QStringView(written).mid(written.startsWith(QStringLiteral("--")) ? 2 : 1) == optionName)
            return written;
    }
    return optionName;
}

} // namespace

TCommandLine::TCommandLine(const QStringList &arguments)
{
    m_parser.setApplicationDescription(QStringLiteral(
        "Магазин: товары, сотрудники и поставщики магазина в одной базе данных.\n"
        "Без ключей открывает окна программы. Ключи --check и --setup — для администратора."));
    m_parser.addOptions({
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Показать эту справку.")},
        {{QStringLiteral("v"), kVersion}, QStringLiteral("Показать версию программы.")},
        {kCheck, QStringLiteral("Открыть соединение из настроек и восемь таблиц без окон, показать, куда "
                                "подключились и сколько строк в каждой таблице, или ошибки. Код выхода 0, только "
                                "когда всё открылось.")},
        {kSetup, QStringLiteral("Записать файл настроек для сервера (или файла SQLite), сохранить пароль в связке "
                                "ключей и проверить соединение, как --check. Чего не задано ключами, спрашивается "
                                "на терминале.")},
        {kProvider, QStringLiteral("Для --setup: SQLOLEDB.1 (SQL Server), PostgreSQL или SQLite."),
         QStringLiteral("провайдер")},
        {kServer, QStringLiteral("Для --setup: сервер как host или host,port; для SQLite — файл базы данных."),
         QStringLiteral("сервер")},
        {kDatabase, QStringLiteral("Для --setup: база данных (Magazin, если не задана)."), QStringLiteral("база")},
        {kUser, QStringLiteral("Для --setup: имя входа на сервер."), QStringLiteral("пользователь")},
        {kDriver, QStringLiteral("Для --setup: ODBC-драйвер (для SQL Server — FreeTDS, если не задан)."),
         QStringLiteral("драйвер")},
        {kTimeout, QStringLiteral("Для --setup: сколько секунд ждать сервер при соединении (15)."),
         QStringLiteral("секунды")},
        {kEncrypt, QStringLiteral("Для --setup: шифровать ли соединение с сервером (yes, если не задано; no — только "
                                  "для сервера без TLS в надёжной сети)."),
         QStringLiteral("yes|no")},
        {kCAFile, QStringLiteral("Для --setup: файл сертификатов CA (PEM), которым проверяется сертификат сервера."),
         QStringLiteral("файл")},
        {kDemo, QStringLiteral("Для --setup с SQLite: в новый файл записать демонстрационные строки.")},
    });
    Read(arguments);
    if (m_command == Command::Mistake) {
        const QString program = QFileInfo(arguments.value(0, QStringLiteral("magazin"))).fileName();
        m_mistake = program + QStringLiteral(": ") + m_mistake + u'\n'
            + QStringLiteral("Справка по ключам: %1 --help\n").arg(program);
    }
}

void TCommandLine::Read(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        m_command = Command::Mistake;
        m_mistake = m_parser.unknownOptionNames().isEmpty()
            ? m_parser.errorText()
            : QStringLiteral("неизвестный ключ %1").arg(AsWritten(m_parser.unknownOptionNames().first(), arguments));
        return;
    }
    if (m_parser.isSet(kHelp)) {
        m_command = Command::Help;
        return;
    }
    if (m_parser.isSet(kVersion)) {
        m_command = Command::Version;
        return;
    }
    m_command = Command::Mistake;
    if (!m_parser.positionalArguments().isEmpty()) {
        m_mistake = QStringLiteral("лишний аргумент %1: программа не открывает файлов").arg(m_parser.positionalArguments().first());
    } else if (m_parser.isSet(kCheck) && m_parser.isSet(kSetup)) {
        m_mistake = QStringLiteral("--check и --setup вместе не задаются: --setup и так проверяет соединение");
    } else if (!m_parser.isSet(kSetup) && !SetupOnlyOptionGiven().isEmpty()) {
        m_mistake = QStringLiteral("ключ --%1 задаётся только вместе с --setup").arg(SetupOnlyOptionGiven());
    } else if (m_parser.isSet(kSetup)) {
        m_command = Command::Setup;
        m_setup = {m_parser.value(kProvider), m_parser.value(kServer), m_parser.value(kDatabase),
                   m_parser.value(kUser),     m_parser.value(kDriver), m_parser.value(kTimeout),
                   m_parser.value(kEncrypt),  m_parser.value(kCAFile), m_parser.isSet(kDemo)};
    } else {
        m_command = m_parser.isSet(kCheck) ? Command::Check : Command::Windows;
    }
}

QString TCommandLine::SetupOnlyOptionGiven() const
{
    for (const QString &name : SetupValueOptions() + QStringList{kDemo}) {
        if (m_parser.isSet(name))
            return name;
    }
    return {};
}
