#include "TCommandLine.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kCheck = QStringLiteral("check");
const QString kSetup = QStringLiteral("setup");
const QString kDemo = QStringLiteral("demo");
const QString kForce = QStringLiteral("force");

// The options that give --setup a value, each with the field of TSetupOptions it fills.
struct SetupValueOption
{
    QString name;
    QString TSetupOptions::*field;
    QString description;
    QString valueName;
};

const QList<SetupValueOption> &SetupValueOptions()
{
    static const QList<SetupValueOption> options{
        {QStringLiteral("provider"), &TSetupOptions::provider,
         QStringLiteral("Для --setup: SQLOLEDB.1 (SQL Server), PostgreSQL или SQLite."), QStringLiteral("провайдер")},
        {QStringLiteral("server"), &TSetupOptions::server,
         QStringLiteral("Для --setup: сервер как host или host,port; для SQLite — файл базы данных."),
         QStringLiteral("сервер")},
        {QStringLiteral("database"), &TSetupOptions::database,
         QStringLiteral("Для --setup: база данных (Magazin, если не задана)."), QStringLiteral("база")},
        {QStringLiteral("user"), &TSetupOptions::user, QStringLiteral("Для --setup: имя входа на сервер."),
         QStringLiteral("пользователь")},
        {QStringLiteral("driver"), &TSetupOptions::driver,
         QStringLiteral("Для --setup: ODBC-драйвер (для SQL Server — FreeTDS, если не задан)."),
         QStringLiteral("драйвер")},
        {QStringLiteral("timeout"), &TSetupOptions::timeout,
         QStringLiteral("Для --setup: сколько секунд ждать сервер при соединении (15)."), QStringLiteral("секунды")},
        {QStringLiteral("encrypt"), &TSetupOptions::encrypt,
         QStringLiteral("Для --setup: шифровать ли соединение с сервером (yes, если не задано; no — только "
                        "для сервера без TLS в надёжной сети)."),
         QStringLiteral("yes|no")},
        {QStringLiteral("ca-file"), &TSetupOptions::caFile,
         QStringLiteral("Для --setup: файл сертификатов CA (PEM), которым проверяется сертификат сервера."),
         QStringLiteral("файл")},
        {QStringLiteral("live-interval"), &TSetupOptions::liveInterval,
         QStringLiteral("Для --setup: через сколько миллисекунд смотреть, не изменили ли данные другие кассы "
                        "(от 50 до 600000; 250, если не задано)."),
         QStringLiteral("мс")},
        {QStringLiteral("pin-certificate"), &TSetupOptions::pinCertificate,
         QStringLiteral("Для --setup с PostgreSQL: закрепить сертификат сервера, которого не знают системные CA, "
                        "если его отпечаток SHA-256 такой (сверьте его на сервере); потом программа соединяется "
                        "только с сервером с этим сертификатом."),
         QStringLiteral("отпечаток")},
    };
    return options;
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

// The options QGuiApplication, QApplication and the X11 platform take from the command line,
// written with one dash or two: those followed by a value, and those that stand alone.
const QStringList &QtOptionsWithValue()
{
    static const QStringList options{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"), QStringLiteral("qwindowicon"),
        QStringLiteral("icon"), QStringLiteral("display"), QStringLiteral("name"), QStringLiteral("session"),
        QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("visual"),
    };
    return options;
}

const QStringList &QtOptionsAlone()
{
    static const QStringList options{
        QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("testability"),
        QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync"),
    };
    return options;
}

} // namespace

QStringList TCommandLine::WithoutQtOptions(const QStringList &arguments)
{
    QStringList kept = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QStringLiteral("--")) {
            kept += arguments.mid(i);
            break;
        }
        const QString name = argument.startsWith(QStringLiteral("--")) ? argument.mid(2)
            : argument.startsWith(u'-')                                ? argument.mid(1)
                                                                       : QString();
        if (QtOptionsWithValue().contains(name)) {
            ++i;
            continue;
        }
        const QString beforeEquals = name.section(u'=', 0, 0);
        if (QtOptionsAlone().contains(name)
            || (name.contains(u'=') && (beforeEquals == QStringLiteral("style") || beforeEquals == QStringLiteral("stylesheet")
                                        || beforeEquals == QStringLiteral("qmljsdebugger"))))
            continue;
        kept += argument;
    }
    return kept;
}

TCommandLine::TCommandLine(const QStringList &arguments)
{
    m_parser.setApplicationDescription(QStringLiteral(
        "Магазин: товары, сотрудники и поставщики магазина в одной базе данных.\n"
        "Без ключей открывает окна программы. Ключи --check и --setup — для администратора.\n"
        "Ключи самой Qt (-platform, -style, -display и другие) принимаются как обычно."));
    m_parser.addOptions({
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Показать эту справку.")},
        {{QStringLiteral("v"), kVersion}, QStringLiteral("Показать версию программы.")},
        {kCheck, QStringLiteral("Открыть соединение из настроек и восемь таблиц без окон, показать, куда "
                                "подключились и сколько строк в каждой таблице, или ошибки. Код выхода 0, только "
                                "когда всё открылось.")},
        {kSetup, QStringLiteral("Записать файл настроек для сервера (или файла SQLite), сохранить пароль в связке "
                                "ключей и проверить соединение, как --check. Чего не задано ключами, спрашивается "
                                "на терминале.")},
    });
    for (const SetupValueOption &option : SetupValueOptions())
        m_parser.addOption({option.name, option.description, option.valueName});
    m_parser.addOption({kDemo, QStringLiteral("Для --setup с SQLite: в новый файл записать демонстрационные строки.")});
    m_parser.addOption({kForce, QStringLiteral("Для --setup: записать настройки, даже если проверка не прошла; каждый "
                                               "прежний файл настроек сохраняется под своим номером (magazin.ini.bak.1, "
                                               ".bak.2, …).")});
    Read(arguments);
    if (m_command == Command::Mistake) {
        const QString program = QFileInfo(arguments.value(0, QStringLiteral("magazin"))).fileName();
        m_mistake = program + QStringLiteral(": ") + m_mistake + u'\n'
            + QStringLiteral("Справка по ключам: %1 --help\n").arg(program);
    }
}

void TCommandLine::Read(const QStringList &allArguments)
{
    const QStringList arguments = WithoutQtOptions(allArguments);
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
        for (const SetupValueOption &option : SetupValueOptions())
            m_setup.*option.field = m_parser.value(option.name);
        m_setup.demo = m_parser.isSet(kDemo);
        m_setup.force = m_parser.isSet(kForce);
    } else {
        m_command = m_parser.isSet(kCheck) ? Command::Check : Command::Windows;
    }
}

QString TCommandLine::SetupOnlyOptionGiven() const
{
    for (const SetupValueOption &option : SetupValueOptions()) {
        if (m_parser.isSet(option.name))
            return option.name;
    }
    if (m_parser.isSet(kForce))
        return kForce;
    return m_parser.isSet(kDemo) ? kDemo : QString();
}
