/*
 * Turns the argument list into one command, together with the setup values or a mistake text. The
 * constructor describes the options to the parser and then calls Read, which drops Qt's own
 * options, parses the rest and picks the command. One table of setup options serves the help, the
 * copying into TSetupOptions and the search for options given without --setup. All of this happens
 * during construction, so the accessors only hand out the result.
 */
#include "TCommandLine.h"

#include "app/AppMessages.h"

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
    // A member pointer lets Read fill whichever field a row names with one assignment. It fits
    // QString fields only, so the bool switches demo and force are handled apart from the table.
    QString TSetupOptions::*field;
    QString description;
    QString valueName;
};

// A new setup value needs a row here and a QString in TSetupOptions. The row order is also the
// order of adding to the parser and of the search in SetupOnlyOptionGiven.
const QList<SetupValueOption> &SetupValueOptions()
{
    static const QList<SetupValueOption> options{
        {QStringLiteral("provider"), &TSetupOptions::provider, AppMessages::ProviderOption(), AppMessages::ProviderValue()},
        {QStringLiteral("server"), &TSetupOptions::server, AppMessages::ServerOption(), AppMessages::ServerValue()},
        {QStringLiteral("database"), &TSetupOptions::database, AppMessages::DatabaseOption(), AppMessages::DatabaseValue()},
        {QStringLiteral("user"), &TSetupOptions::user, AppMessages::UserOption(), AppMessages::UserValue()},
        {QStringLiteral("driver"), &TSetupOptions::driver, AppMessages::DriverOption(), AppMessages::DriverValue()},
        {QStringLiteral("timeout"), &TSetupOptions::timeout, AppMessages::TimeoutOption(), AppMessages::TimeoutValue()},
        {QStringLiteral("encrypt"), &TSetupOptions::encrypt, AppMessages::EncryptOption(), AppMessages::EncryptValue()},
        {QStringLiteral("ca-file"), &TSetupOptions::caFile, AppMessages::CAFileOption(), AppMessages::CAFileValue()},
        {QStringLiteral("live-interval"), &TSetupOptions::liveInterval, AppMessages::LiveIntervalOption(),
         AppMessages::LiveIntervalValue()},
        {QStringLiteral("pin-certificate"), &TSetupOptions::pinCertificate, AppMessages::PinCertificateOption(),
         AppMessages::PinCertificateValue()},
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
    // Reached for joined letters: the parser reads -xyz as x, y and z, and no argument is just -x,
    // so the bare letter is returned.
    return optionName;
}

// The options QGuiApplication, QApplication and the X11 platform take from the command line,
// written with one dash or two: those followed by a value, and those that stand alone.
const QStringList &QtOptionsWithValue()
{
    // A name in this list makes WithoutQtOptions drop the following argument too, so no option of
    // this program may share a name with it.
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
        // After a bare "--" nothing is an option any more, so the rest is kept untouched, the "--"
        // included for the parser to see.
        if (argument == QStringLiteral("--")) {
            kept += arguments.mid(i);
            break;
        }
        // A word without a dash gets an empty name, which matches neither list, so it is kept.
        const QString name = argument.startsWith(QStringLiteral("--")) ? argument.mid(2)
            : argument.startsWith(u'-')                                ? argument.mid(1)
                                                                       : QString();
        if (QtOptionsWithValue().contains(name)) {
            // Steps over the value as well: in "magazin -platform offscreen --check" i moves from
            // 1 to 2 here and to 3 in the loop, leaving "magazin --check". If the value is
            // missing, the loop simply ends.
            ++i;
            continue;
        }
        // For "-style=fusion" this is "style", and the single argument is dropped. Joined
        // spellings of other names stay and reach the parser.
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
    m_parser.setApplicationDescription(AppMessages::ProgramDescription());
    m_parser.addOptions({
        {{QStringLiteral("h"), kHelp}, AppMessages::HelpOption()},
        {{QStringLiteral("v"), kVersion}, AppMessages::VersionOption()},
        {kCheck, AppMessages::CheckOption()},
        {kSetup, AppMessages::SetupOption()},
    });
    for (const SetupValueOption &option : SetupValueOptions())
        m_parser.addOption({option.name, option.description, option.valueName});
    m_parser.addOption({kDemo, AppMessages::DemoOption()});
    m_parser.addOption({kForce, AppMessages::ForceOption()});
    // Must come after the options are added, or the parser would report them as unknown.
    Read(arguments);
    if (m_command == Command::Mistake) {
        const QString program = QFileInfo(arguments.value(0, QStringLiteral("magazin"))).fileName();
        // Both values go into one arg call, so a percent sign typed by the user is not taken for a
        // placeholder.
        m_mistake = AppMessages::CommandLineMistake().arg(program, m_mistake) + u'\n';
    }
}

void TCommandLine::Read(const QStringList &allArguments)
{
    const QStringList arguments = WithoutQtOptions(allArguments);
    // parse() reports failure to the caller, whereas process() would print the error and end the
    // program itself. An unknown option therefore wins even over --help.
    if (!m_parser.parse(arguments)) {
        m_command = Command::Mistake;
        m_mistake = m_parser.unknownOptionNames().isEmpty()
            ? m_parser.errorText()
            : AppMessages::UnknownOption().arg(AsWritten(m_parser.unknownOptionNames().first(), arguments));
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
    // Assumed until a branch below finds a usable combination; the first three branches only have
    // to set the text.
    m_command = Command::Mistake;
    if (!m_parser.positionalArguments().isEmpty()) {
        m_mistake = AppMessages::ExtraArgument().arg(m_parser.positionalArguments().first());
    } else if (m_parser.isSet(kCheck) && m_parser.isSet(kSetup)) {
        m_mistake = AppMessages::CheckWithSetup();
    } else if (!m_parser.isSet(kSetup) && !SetupOnlyOptionGiven().isEmpty()) {
        m_mistake = AppMessages::SetupOnlyOption().arg(SetupOnlyOptionGiven());
    } else if (m_parser.isSet(kSetup)) {
        m_command = Command::Setup;
        // An option that is absent gives an empty text, and of a repeated option the last value
        // counts.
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
    // Asks isSet rather than looking at the value, so "--server=" without --setup is still
    // noticed. Returns the first hit in table order, then force, then demo; an empty text means
    // none.
    for (const SetupValueOption &option : SetupValueOptions()) {
        if (m_parser.isSet(option.name))
            return option.name;
    }
    if (m_parser.isSet(kForce))
        return kForce;
    return m_parser.isSet(kDemo) ? kDemo : QString();
}
