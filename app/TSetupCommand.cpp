/*
 * Runs the setup as one fixed sequence in which each step relies on what the earlier ones left in
 * the object. CompleteValues turns the options and answers into checked values in m_values and
 * sets m_sqlite, which decides whether a database file is made or a server's certificate and
 * password are dealt with. The certificate step may fill m_pinnedPem. FillSettings then writes the
 * same values twice, first to a temporary folder for the check and later to the real settings
 * file. The keyring comes last, after the settings are written.
 */
#include "TSetupCommand.h"

#include "app/AppMessages.h"
#include "app/TConnectionCheck.h"
#include "app/TTerminal.h"
#include "data/TConnectionSettings.h"
#include "data/TPasswordStore.h"
#include "data/TSchemaInstaller.h"
#include "data/TSettingsWriter.h"
#include "platform/db/connection/TDriverChoice.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/TSqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <utility>

namespace {

const QString kDefaultProvider = QStringLiteral("SQLOLEDB.1");

// Like the other checks below, this returns an empty string when the value will do and otherwise
// the message to show, which is what Question::problemOf expects. A provider is known when a
// dialect can be made for it.
QString ProviderProblem(const QString &provider)
{
    if (provider.isEmpty())
        return AppMessages::ProviderNeeded();
    if (TConnectionSettings::DialectFor(provider))
        return {};
    return AppMessages::ProviderUnknown().arg(provider);
}

// The empty case comes first, so that a missing server is reported as missing and not as a bad
// port.
QString ServerProblem(const QString &server)
{
    if (server.isEmpty())
        return AppMessages::ServerNeeded();
    if (!TConnectionSettings::HasValidPort(server))
        return AppMessages::ServerBadPort();
    return {};
}

// A file that does not exist yet passes, since MakeSqliteFile makes it later.
QString FileProblem(const QString &file)
{
    if (file.isEmpty())
        return AppMessages::SqliteFileNeeded();
    if (QFileInfo(file).isDir())
        return AppMessages::SqliteFileIsFolder().arg(file);
    // Checked before the file is made: the settings file could not name it afterwards.
    if (!TSettingsWriter::CanHold(file))
        return AppMessages::PathHasControlCharacter();
    return {};
}

QString TimeoutProblem(const QString &timeout)
{
    bool isNumber = false;
    // toInt gives 0 and clears isNumber for text or for a number too large for int, so "abc", "0"
    // and "-5" are all refused while "15" passes.
    if (timeout.toInt(&isNumber) > 0 && isNumber)
        return {};
    return AppMessages::TimeoutInvalid();
}

QString LiveIntervalProblem(const QString &interval)
{
    bool isNumber = false;
    const int ms = interval.toInt(&isNumber);
    // Both limits are themselves allowed. The message below names them, so it follows the
    // constants when they change.
    if (isNumber && ms >= TConnectionSettings::FewestLiveInterval && ms <= TConnectionSettings::MostLiveInterval)
        return {};
    return AppMessages::LiveIntervalInvalid()
        .arg(TConnectionSettings::FewestLiveInterval)
        .arg(TConnectionSettings::MostLiveInterval);
}

QString EncryptProblem(const QString &encrypt)
{
    // This asks whether SwitchValue recognises the word, not whether it means yes: "no" gives an
    // optional that holds false, and that passes.
    if (TConnectionString::SwitchValue(encrypt))
        return {};
    return AppMessages::EncryptInvalid();
}

QString CAFileProblem(const QString &file)
{
    const QFileInfo info(file);
    // An empty name is a valid answer and means that no CA file is used.
    if (file.isEmpty() || (info.isFile() && info.isReadable()))
        return {};
    return AppMessages::CAFileUnreadable().arg(file);
}

// The lambda captures the message by copy, because it is called after the temporary string passed
// in here is gone.
std::function<QString(const QString &)> NotEmpty(const QString &problem)
{
    return [problem](const QString &value) { return value.isEmpty() ? problem : QString(); };
}

} // namespace

TSetupCommand::TSetupCommand(const TSetupOptions &options, QTextStream &out, QTextStream &err)
    : m_values(options), m_out(out), m_err(err), m_interactive(TTerminal::InputIsTerminal())
{
}

// The order matters: m_sqlite is known only after CompleteValues, the pin must be settled before
// the check uses it, and the real settings are written only after the check.
int TSetupCommand::Run()
{
    if (!CompleteValues())
        return TCommandLine::UsageError;
    NoteUnusedOptions();
    if (m_sqlite && !MakeSqliteFile())
        return 1;
    if (!m_sqlite && !LookAtServerCertificate())
        return 1;
    std::optional<QString> password = m_sqlite ? std::nullopt : ObtainPassword();
    const bool passed = CheckNewSettings(password);
    // WriteSettings sits behind the short circuit, so it runs only when the check passed or
    // --force was given. With a failed check and no --force the settings file is not touched.
    if ((!passed && !m_values.force) || !WriteSettings()) {
        if (password)
            password->fill(u'\0');
        // Said only for a failed check, as WriteSettings has already reported its own failure.
        if (!passed && !m_values.force)
            SayNothingWritten();
        return 1;
    }
    // The keyring is changed only once the settings are in place. A failure to store the password
    // is reported but does not alter the exit status.
    if (!m_sqlite)
        StorePassword(std::move(password));
    // With --force the settings can be written although the check failed, and the status is still
    // 1.
    return passed ? 0 : 1;
}

// Gets one value in one of two ways. A value from the command line, or any value when there is no
// terminal, is judged once and a bad one ends the setup; otherwise the question is repeated until
// the answer will do.
std::optional<QString> TSetupCommand::Obtain(const Question &question)
{
    if (!question.given.isEmpty() || !m_interactive) {
        // Without a terminal a missing option falls back to answerWhenEmpty, unless
        // neededOnCommandLine forbids it. A missing timeout thus becomes the default, while a
        // missing provider stays empty and is refused by ProviderProblem.
        const QString value = question.given.isEmpty() && !question.neededOnCommandLine ? question.answerWhenEmpty
                                                                                         : question.given.trimmed();
        const QString problem = question.problemOf(value);
        if (problem.isEmpty())
            return value;
        // The same problem is worded differently for an option that was left out and for one with
        // a wrong value.
        if (question.given.isEmpty())
            m_err << AppMessages::OptionNotGivenNoTerminal().arg(question.option) << '\n';
        else
            m_err << AppMessages::OptionValueWrong().arg(question.option, question.given, problem) << '\n';
        return std::nullopt;
    }
    // TTerminal writes its prompt without going through m_err, so text still buffered here would
    // otherwise appear after the question.
    m_err.flush();
    for (;;) {
        QString prompt = question.text;
        if (!question.answerWhenEmpty.isEmpty())
            prompt += QStringLiteral(" [%1]").arg(question.answerWhenEmpty);
        const std::optional<QString> answer = TTerminal::Ask(prompt + QStringLiteral(": "));
        // The end of the input has to leave the loop, since asking again could never bring an
        // answer.
        if (!answer) {
            m_err << '\n' << AppMessages::InputEnded() << '\n';
            return std::nullopt;
        }
        // A blank answer takes the suggestion, which is checked like a typed one. Where there is
        // no suggestion, as for the server, the empty value is refused and the question comes
        // again.
        const QString value = answer->trimmed().isEmpty() ? question.answerWhenEmpty : answer->trimmed();
        const QString problem = question.problemOf(value);
        if (problem.isEmpty())
            return value;
        m_err << problem << '\n';
        m_err.flush();
    }
}

// Returns false after printing the reason, and Run turns that into UsageError. Nothing has been
// written to disk by then.
bool TSetupCommand::CompleteValues()
{
    // The provider is settled first because it decides which of the other values are wanted. The
    // final true means that kDefaultProvider is only offered on the terminal and not assumed in an
    // unattended run.
    const std::optional<QString> provider =
        Obtain({QStringLiteral("provider"), m_values.provider,
                AppMessages::ProviderQuestion(), kDefaultProvider, ProviderProblem, true});
    if (!provider)
        return false;
    m_values.provider = *provider;
    const std::unique_ptr<TSqlDialect> dialect = TConnectionSettings::DialectFor(*provider);
    m_sqlite = dialect && dialect->OpensFile();
    if (m_values.demo && !m_sqlite) {
        m_err << AppMessages::DemoNeedsSqlite() << '\n';
        return false;
    }
    // The live interval is optional and not asked for, only checked when given. This happens
    // before the SQLite branch returns, so it holds for both kinds of database. A value of nothing
    // but spaces is trimmed to empty and refused as not a number.
    if (!m_values.liveInterval.isEmpty()) {
        m_values.liveInterval = m_values.liveInterval.trimmed();
        if (const QString problem = LiveIntervalProblem(m_values.liveInterval); !problem.isEmpty()) {
            m_err << AppMessages::OptionValueWrong().arg(QStringLiteral("live-interval"), m_values.liveInterval, problem)
                  << '\n';
            return false;
        }
    }

    // For SQLite the server value holds the path of the database file, and none of the questions
    // further down are asked.
    if (m_sqlite) {
        const std::optional<QString> file = Obtain({QStringLiteral("server"), m_values.server,
                                                    AppMessages::SqliteFileQuestion(), {}, FileProblem});
        if (!file)
            return false;
        // Made absolute because a relative path in the settings would be resolved against whatever
        // folder the program is later started in.
        m_values.server = QFileInfo(*file).absoluteFilePath();
        return true;
    }

    // Each entry gives the option, its value so far, the question, the suggestion and the check.
    // The driver's check accepts everything, and an empty driver is later left out of the
    // settings.
    const Question questions[] = {
        {QStringLiteral("server"), m_values.server, AppMessages::ServerQuestion(), {}, ServerProblem},
        {QStringLiteral("database"), m_values.database, AppMessages::DatabaseQuestion(), QStringLiteral("Magazin"),
         NotEmpty(AppMessages::DatabaseNeeded())},
        {QStringLiteral("user"), m_values.user, AppMessages::UserQuestion(), {},
         NotEmpty(AppMessages::UserNeeded())},
        {QStringLiteral("driver"), m_values.driver,
         AppMessages::DriverQuestion(), {}, [](const QString &) { return QString(); }},
        {QStringLiteral("timeout"), m_values.timeout, AppMessages::TimeoutQuestion(),
         QString::number(TConnectionSettings::DefaultConnectTimeout), TimeoutProblem},
        {QStringLiteral("encrypt"), m_values.encrypt,
         AppMessages::EncryptQuestion(), QStringLiteral("yes"), EncryptProblem},
        {QStringLiteral("ca-file"), m_values.caFile,
         AppMessages::CAFileQuestion(), {}, CAFileProblem},
    };
    // Runs parallel to questions: entry i receives the answer to question i, so a question added,
    // removed or moved there needs the same change here.
    QString *targets[] = {&m_values.server,  &m_values.database, &m_values.user,  &m_values.driver,
                          &m_values.timeout, &m_values.encrypt,  &m_values.caFile};
    for (std::size_t i = 0; i < std::size(questions); ++i) {
        const std::optional<QString> value = Obtain(questions[i]);
        if (!value)
            return false;
        *targets[i] = *value;
    }
    // An empty name is left as it is, because later steps read it as "no CA file".
    if (!m_values.caFile.isEmpty())
        m_values.caFile = QFileInfo(m_values.caFile).absoluteFilePath();
    return true;
}

// Only prints a note; the setup goes on. For SQLite, CompleteValues returns before asking for
// these values, so one that is not empty here came with the options.
void TSetupCommand::NoteUnusedOptions()
{
    if (!m_sqlite)
        return;
    // The pairs refer to the strings in m_values without copying them, which is enough as the
    // array does not outlive this call.
    const std::pair<const QString &, const char *> serverOnly[] = {
        {m_values.database, "--database"}, {m_values.user, "--user"}, {m_values.driver, "--driver"},
        {m_values.timeout, "--timeout"}, {m_values.encrypt, "--encrypt"}, {m_values.caFile, "--ca-file"},
        {m_values.pinCertificate, "--pin-certificate"},
    };
    QStringList unused;
    for (const auto &[value, option] : serverOnly) {
        if (!value.isEmpty())
            unused << QLatin1String(option);
    }
    if (!unused.isEmpty())
        m_out << AppMessages::UnusedForSqlite().arg(unused.join(QStringLiteral(", "))) << '\n';
}

// An existing file counts as success and is left as it is, even with --demo, where the message
// says that the demo data was not applied. A file made here stays when a later step fails, and the
// next run then finds and keeps it.
bool TSetupCommand::MakeSqliteFile()
{
    const QString &file = m_values.server;
    if (QFileInfo::exists(file)) {
        m_out << (m_values.demo ? AppMessages::SqliteFileKeptDemoNotApplied() : AppMessages::SqliteFileKept()).arg(file)
              << '\n';
        return true;
    }
    try {
        TSchemaInstaller::CreateSqliteFile(file, m_values.demo);
    } catch (const EDatabaseError &error) {
        m_err << AppMessages::SqliteFileNotCreated().arg(file, error.Message()) << '\n';
        return false;
    }
    m_out << (m_values.demo ? AppMessages::SqliteFileCreatedWithDemo() : AppMessages::SqliteFileCreatedEmpty()).arg(file)
          << '\n';
    return true;
}

// A server whose certificate the system's CAs do not know: its fingerprint is shown, and the
// certificate pinned when the administrator accepts it (on the terminal, or by giving the same
// fingerprint with --pin-certificate). False when the settings must not be written.
bool TSetupCommand::LookAtServerCertificate()
{
    // This connection string serves only to look at the certificate and carries no password, which
    // has not been asked for yet.
    TConnectionString cs;
    cs.SetValue(QStringLiteral("Provider"), m_values.provider);
    cs.SetValue(QStringLiteral("Data Source"), m_values.server);
    cs.SetValue(QStringLiteral("Initial Catalog"), m_values.database);
    cs.SetValue(QStringLiteral("User ID"), m_values.user);
    if (!m_values.driver.isEmpty())
        cs.SetValue(QStringLiteral("Driver"), m_values.driver);
    cs.SetValue(QStringLiteral("Encrypt"), m_values.encrypt);
    if (!m_values.caFile.isEmpty())
        cs.SetValue(QStringLiteral("CAFile"), m_values.caFile);
    // Without encryption there is no certificate to judge, and with a CA file that file decides. A
    // pin given as well is therefore noted as ignored and does not stop the setup.
    if (!cs.Encrypt() || !m_values.caFile.isEmpty()) {
        if (!m_values.pinCertificate.isEmpty())
            m_out << (cs.Encrypt() ? AppMessages::PinIgnoredForCAFile() : AppMessages::PinIgnoredUnencrypted()) << '\n';
        return true;
    }
    TServerCertificates certificates;
    try {
        certificates = TDriverChoice::ForConnectionString(cs)->ServerCertificates(cs, m_values.timeout.toInt() * 1000);
    } catch (const EDatabaseError &error) {
        certificates.problem = error.Message();
    }
    // A fingerprint given with --pin-certificate cannot be compared when the server was not
    // reached, so the setup stops instead of going on without the requested pin.
    if (!certificates.reached) {
        if (!m_values.pinCertificate.isEmpty()) {
            m_err << AppMessages::CertificateNotRead().arg(certificates.problem) << '\n';
            return false;
        }
        return true;   // the check says what is wrong with the server
    }
    // m_pinnedPem stays empty here, so FillSettings names no pinned certificate.
    if (certificates.trusted) {
        m_out << AppMessages::CertificateTrusted() << '\n';
        return true;
    }
    return PinServerCertificate(certificates);
}

// A result of true means that the setup may go on, not that something was pinned; only a filled
// m_pinnedPem means that. The chain must not be empty, as its first certificate supplies the
// fingerprint.
bool TSetupCommand::PinServerCertificate(const TServerCertificates &certificates)
{
    const QString fingerprint = TServerTrust::Fingerprint(certificates.chain.first());
    m_out << AppMessages::CertificateNotVerified().arg(certificates.problem) << '\n'
          << AppMessages::CertificateFingerprint().arg(fingerprint) << '\n';
    // Takes copies because remove changes the string. Colons, outer spaces and letter case do not
    // count, so "AB:CD:01" equals "abcd01".
    const auto same = [](QString a, QString b) {
        return a.remove(u':').trimmed().compare(b.remove(u':').trimmed(), Qt::CaseInsensitive) == 0;
    };
    if (!m_values.pinCertificate.isEmpty()) {
        // A fingerprint that differs ends the setup even on a terminal; the question is not asked
        // as a second chance.
        if (!same(m_values.pinCertificate, fingerprint)) {
            m_err << AppMessages::FingerprintMismatch().arg(m_values.pinCertificate) << '\n';
            return false;
        }
    } else if (m_interactive) {
        m_out << AppMessages::CompareFingerprint() << '\n';
        // The fingerprint has to be on the screen before the question that asks to compare it.
        m_out.flush();
        const std::optional<QString> answer = TTerminal::Ask(AppMessages::PinQuestion());
        // The end of the input, an unrecognised word and a plain no all mean "do not pin". The
        // setup still goes on, and the check then decides with nothing pinned.
        if (!answer || !TConnectionString::SwitchValue(*answer).value_or(false)) {
            m_out << AppMessages::NotPinnedWillBeRefused() << '\n';
            return true;
        }
    } else {
        m_out << AppMessages::NotPinnedHowToPin() << '\n';
        return true;
    }
    // Reached only after the certificate was accepted. A chain that does not end at a root is
    // refused here, before m_pinnedPem is set.
    if (!certificates.endsAtRoot) {
        m_err << AppMessages::NoCAToPin() << '\n';
        return false;
    }
    // Written with the settings, once their check has passed: a failed setup keeps the pin of
    // the setup that works.
    m_pinnedPem = TServerTrust::Pem(certificates.chain);
    return true;
}

// Used for the temporary copy and for the real one. QSaveFile writes to a temporary file and
// replaces the target only in commit, so a failed write leaves an earlier certificate as it was.
bool TSetupCommand::WritePinnedCertificate(const QString &path)
{
    // The result is not looked at, because a folder that could not be made shows up as a failed
    // open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_pinnedPem) != m_pinnedPem.size() || !file.commit()) {
        m_err << AppMessages::CertificateNotWritten().arg(path, file.errorString()) << '\n';
        return false;
    }
    return true;
}

// Shared by the check and the final writing, so that what is written is what was checked. Only the
// path of the pinned certificate differs between the two calls.
void TSetupCommand::FillSettings(TSettingsWriter &writer, const QString &pinnedFile) const
{
    using Key = TConnectionSettings::Key;
    writer.SetValue(Key::Provider, m_values.provider);
    writer.SetValue(Key::DataSource, m_values.server);
    if (!m_values.liveInterval.isEmpty())
        writer.SetValue(Key::LiveInterval, m_values.liveInterval);
    // The remaining keys describe a server connection and are not set for a SQLite file.
    if (m_sqlite)
        return;
    writer.SetValue(Key::InitialCatalog, m_values.database);
    writer.SetValue(Key::UserID, m_values.user);
    if (!m_values.driver.isEmpty())
        writer.SetValue(Key::Driver, m_values.driver);
    writer.SetValue(Key::ConnectTimeout, m_values.timeout);
    // Any spelling that SwitchValue knows is stored as plain yes or no. The dereference relies on
    // EncryptProblem having accepted the value in CompleteValues.
    writer.SetValue(Key::Encrypt, *TConnectionString::SwitchValue(m_values.encrypt) ? QStringLiteral("yes")
                                                                                      : QStringLiteral("no"));
    if (!m_values.caFile.isEmpty())
        writer.SetValue(Key::CAFile, m_values.caFile);
    if (!m_pinnedPem.isEmpty())
        writer.SetValue(Key::ServerCertificate, pinnedFile);
}

// The new settings in a private folder of their own, checked as --check would check them once
// written, with the password given to this setup (else the keyring's entry for the account).
bool TSetupCommand::CheckNewSettings(const std::optional<QString> &password)
{
    // The folder and the files in it are deleted when this object goes out of scope, so it has to
    // live until the check has returned.
    const QTemporaryDir folder;
    TSettingsWriter writer(folder.path() + QStringLiteral("/magazin.ini"));
    const QString pinnedFile = folder.path() + QStringLiteral("/server-certificate.pem");
    FillSettings(writer, pinnedFile);
    if (!m_pinnedPem.isEmpty() && (!folder.isValid() || !WritePinnedCertificate(pinnedFile)))
        return false;
    if (!folder.isValid() || !writer.Write()) {
        m_err << AppMessages::NewSettingsNotChecked().arg(folder.isValid() ? writer.Error() : folder.errorString()) << '\n';
        return false;
    }
    // Must come before the check, as RunOnNewSettings is given only the streams and the path of
    // the settings.
    if (password)
        TPasswordStore::Offer(*password);
    m_out << '\n' << AppMessages::CheckingNewSettings() << '\n';
    m_out.flush();
    return TConnectionCheck::RunOnNewSettings(m_out, m_err, writer.Path());
}

void TSetupCommand::SayNothingWritten()
{
    m_out << '\n' << AppMessages::NothingChanged().arg(TConnectionSettings::SettingsFilePath()) << '\n'
          << AppMessages::HowToRetry() << '\n';
}

bool TSetupCommand::WriteSettings()
{
    TSettingsWriter writer(TConnectionSettings::SettingsFilePath());
    const QString pinnedFile = TConnectionSettings::PinnedCertificatePath();
    FillSettings(writer, pinnedFile);
    // The certificate is written before the settings that name it. If it cannot be written, the
    // settings file is left alone.
    if (!m_pinnedPem.isEmpty()) {
        if (!WritePinnedCertificate(pinnedFile))
            return false;
        m_out << AppMessages::CertificatePinned().arg(pinnedFile) << '\n';
    }
    // Has to be chosen before Write, which is where the previous settings are replaced.
    if (m_values.force)
        writer.KeepNumberedBackups();
    if (!writer.Write()) {
        m_err << AppMessages::SettingsNotWritten().arg(writer.Path(), writer.Error()) << '\n';
        return false;
    }
    m_out << '\n' << AppMessages::SettingsWritten().arg(writer.Path()) << '\n';
    if (writer.BackedUp())
        m_out << AppMessages::PreviousSettingsKept().arg(writer.BackupPath()) << '\n';
    return true;
}

// Repeats the question until the password has no NUL or the input ends. An empty answer is
// returned as an empty password; only the end of the input gives nothing.
std::optional<QString> TSetupCommand::AskPassword(const QString &account)
{
    for (;;) {
        m_out.flush();
        std::optional<QString> password = TTerminal::AskSecret(AppMessages::PasswordQuestion().arg(account));
        // The keyring keeps a password up to its first NUL: what it would keep is not what was typed.
        if (!password || !password->contains(u'\0'))
            return password;
        password->fill(u'\0');
        m_err << AppMessages::PasswordHasNul() << '\n';
        m_err.flush();
    }
}

// MAGAZIN_PASSWORD when it is set (it stays there for the check to read), else asked on the
// terminal; nothing without either.
std::optional<QString> TSetupCommand::ObtainPassword()
{
    // The environment wins over the terminal, so nothing is asked when it supplies a password.
    if (std::optional<QString> password = TPasswordStore::TakenFromEnvironment())
        return password;
    // Uses the same account name as StorePassword, so the question names the entry the password
    // will be kept under.
    if (m_interactive)
        return AskPassword(TPasswordStore::AccountName(m_values.user, m_values.server));
    return std::nullopt;
}

// Returns nothing because the settings are already written: without a password, or when the
// keyring refuses it, the user is only told about it.
void TSetupCommand::StorePassword(std::optional<QString> password)
{
    m_out.flush();
    const QString account = TPasswordStore::AccountName(m_values.user, m_values.server);
    if (!password) {
        m_err << AppMessages::PasswordNotGiven().arg(TPasswordStore::EnvironmentVariable()) << '\n';
        return;
    }
    QString problem;
    const bool stored = TPasswordStore::Store(account, *password, &problem);
    // Overwritten right after the keyring call, since neither message below needs the password.
    password->fill(u'\0');
    if (stored) {
        m_out << AppMessages::PasswordStored().arg(TPasswordStore::ServiceName(), account) << '\n';
        return;
    }
    SayHowTheTillGetsThePassword(problem);
}

void TSetupCommand::SayHowTheTillGetsThePassword(const QString &problem)
{
    m_err << AppMessages::PasswordNotStored().arg(problem, TPasswordStore::EnvironmentVariable()) << '\n';
}
