#include "TSetupCommand.h"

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

QString ProviderProblem(const QString &provider)
{
    if (provider.isEmpty())
        return QStringLiteral("нужен провайдер");
    if (TConnectionSettings::DialectFor(provider))
        return {};
    return QStringLiteral("неизвестный провайдер «%1»: известны SQLOLEDB.1 (SQL Server), PostgreSQL и SQLite").arg(provider);
}

QString ServerProblem(const QString &server)
{
    if (server.isEmpty())
        return QStringLiteral("нужен сервер: host или host,port");
    if (!TConnectionSettings::HasValidPort(server))
        return QStringLiteral("порт после запятой должен быть числом от 1 до 65535");
    return {};
}

QString FileProblem(const QString &file)
{
    if (file.isEmpty())
        return QStringLiteral("нужен путь к файлу базы данных SQLite");
    if (QFileInfo(file).isDir())
        return QStringLiteral("%1 — папка, а нужен файл базы данных").arg(file);
    // Checked before the file is made: the settings file could not name it afterwards.
    if (!TSettingsWriter::CanHold(file))
        return QStringLiteral("в пути не может быть управляющих символов (перевода строки, табуляции)");
    return {};
}

QString TimeoutProblem(const QString &timeout)
{
    bool isNumber = false;
    if (timeout.toInt(&isNumber) > 0 && isNumber)
        return {};
    return QStringLiteral("нужно целое число секунд больше нуля");
}

QString LiveIntervalProblem(const QString &interval)
{
    bool isNumber = false;
    const int ms = interval.toInt(&isNumber);
    if (isNumber && ms >= TConnectionSettings::FewestLiveInterval && ms <= TConnectionSettings::MostLiveInterval)
        return {};
    return QStringLiteral("нужно целое число миллисекунд от %1 до %2")
        .arg(TConnectionSettings::FewestLiveInterval)
        .arg(TConnectionSettings::MostLiveInterval);
}

QString EncryptProblem(const QString &encrypt)
{
    if (TConnectionString::SwitchValue(encrypt))
        return {};
    return QStringLiteral("нужно yes или no");
}

QString CAFileProblem(const QString &file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || (info.isFile() && info.isReadable()))
        return {};
    return QStringLiteral("файл %1 не найден или его нельзя прочитать").arg(file);
}

std::function<QString(const QString &)> NotEmpty(const QString &problem)
{
    return [problem](const QString &value) { return value.isEmpty() ? problem : QString(); };
}

} // namespace

TSetupCommand::TSetupCommand(const TSetupOptions &options, QTextStream &out, QTextStream &err)
    : m_values(options), m_out(out), m_err(err), m_interactive(TTerminal::InputIsTerminal())
{
}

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
    if ((!passed && !m_values.force) || !WriteSettings()) {
        if (password)
            password->fill(u'\0');
        if (!passed && !m_values.force)
            SayNothingWritten();
        return 1;
    }
    if (!m_sqlite)
        StorePassword(std::move(password));
    return passed ? 0 : 1;
}

std::optional<QString> TSetupCommand::Obtain(const Question &question)
{
    if (!question.given.isEmpty() || !m_interactive) {
        const QString value = question.given.isEmpty() && !question.neededOnCommandLine ? question.answerWhenEmpty
                                                                                         : question.given.trimmed();
        const QString problem = question.problemOf(value);
        if (problem.isEmpty())
            return value;
        if (question.given.isEmpty())
            m_err << "magazin: не задан ключ --" << question.option << ", а спросить нельзя: стандартный ввод не терминал\n";
        else
            m_err << "magazin: --" << question.option << ' ' << question.given << ": " << problem << '\n';
        return std::nullopt;
    }
    m_err.flush();
    for (;;) {
        QString prompt = question.text;
        if (!question.answerWhenEmpty.isEmpty())
            prompt += QStringLiteral(" [%1]").arg(question.answerWhenEmpty);
        const std::optional<QString> answer = TTerminal::Ask(prompt + QStringLiteral(": "));
        if (!answer) {
            m_err << "\nmagazin: ввод кончился, настройки не записаны\n";
            return std::nullopt;
        }
        const QString value = answer->trimmed().isEmpty() ? question.answerWhenEmpty : answer->trimmed();
        const QString problem = question.problemOf(value);
        if (problem.isEmpty())
            return value;
        m_err << problem << '\n';
        m_err.flush();
    }
}

bool TSetupCommand::CompleteValues()
{
    const std::optional<QString> provider =
        Obtain({QStringLiteral("provider"), m_values.provider,
                QStringLiteral("Провайдер: SQLOLEDB.1 (SQL Server), PostgreSQL или SQLite"), kDefaultProvider, ProviderProblem,
                true});
    if (!provider)
        return false;
    m_values.provider = *provider;
    const std::unique_ptr<TSqlDialect> dialect = TConnectionSettings::DialectFor(*provider);
    m_sqlite = dialect && dialect->OpensFile();
    if (m_values.demo && !m_sqlite) {
        m_err << "magazin: --demo задаётся только с --provider SQLite\n";
        return false;
    }
    if (!m_values.liveInterval.isEmpty()) {
        m_values.liveInterval = m_values.liveInterval.trimmed();
        if (const QString problem = LiveIntervalProblem(m_values.liveInterval); !problem.isEmpty()) {
            m_err << "magazin: --live-interval " << m_values.liveInterval << ": " << problem << '\n';
            return false;
        }
    }

    if (m_sqlite) {
        const std::optional<QString> file = Obtain({QStringLiteral("server"), m_values.server,
                                                    QStringLiteral("Файл базы данных SQLite"), {}, FileProblem});
        if (!file)
            return false;
        m_values.server = QFileInfo(*file).absoluteFilePath();
        return true;
    }

    const Question questions[] = {
        {QStringLiteral("server"), m_values.server, QStringLiteral("Сервер (host или host,port)"), {}, ServerProblem},
        {QStringLiteral("database"), m_values.database, QStringLiteral("База данных"), QStringLiteral("Magazin"),
         NotEmpty(QStringLiteral("нужно имя базы данных"))},
        {QStringLiteral("user"), m_values.user, QStringLiteral("Имя входа на сервер"), {},
         NotEmpty(QStringLiteral("нужно имя входа на сервер"))},
        {QStringLiteral("driver"), m_values.driver,
         QStringLiteral("ODBC-драйвер (пусто: FreeTDS для SQL Server, без ODBC для PostgreSQL)"), {},
         [](const QString &) { return QString(); }},
        {QStringLiteral("timeout"), m_values.timeout, QStringLiteral("Сколько секунд ждать сервер при соединении"),
         QString::number(TConnectionSettings::DefaultConnectTimeout), TimeoutProblem},
        {QStringLiteral("encrypt"), m_values.encrypt,
         QStringLiteral("Шифровать соединение (no — только для сервера без TLS в надёжной сети)"), QStringLiteral("yes"),
         EncryptProblem},
        {QStringLiteral("ca-file"), m_values.caFile,
         QStringLiteral("Файл сертификатов CA для проверки сервера (пусто: системные сертификаты CA)"), {},
         CAFileProblem},
    };
    QString *targets[] = {&m_values.server,  &m_values.database, &m_values.user,  &m_values.driver,
                          &m_values.timeout, &m_values.encrypt,  &m_values.caFile};
    for (std::size_t i = 0; i < std::size(questions); ++i) {
        const std::optional<QString> value = Obtain(questions[i]);
        if (!value)
            return false;
        *targets[i] = *value;
    }
    if (!m_values.caFile.isEmpty())
        m_values.caFile = QFileInfo(m_values.caFile).absoluteFilePath();
    return true;
}

void TSetupCommand::NoteUnusedOptions()
{
    if (!m_sqlite)
        return;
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
        m_out << "Для SQLite не нужны и пропущены: " << unused.join(QStringLiteral(", ")) << '\n';
}

bool TSetupCommand::MakeSqliteFile()
{
    const QString &file = m_values.server;
    if (QFileInfo::exists(file)) {
        m_out << "Файл базы данных " << file << " уже есть и оставлен как есть"
              << (m_values.demo ? " (--demo не применён)" : "") << ".\n";
        return true;
    }
    try {
        TSchemaInstaller::CreateSqliteFile(file, m_values.demo);
    } catch (const EDatabaseError &error) {
        m_err << "magazin: не удалось создать файл базы данных " << file << ": " << error.Message() << '\n';
        return false;
    }
    m_out << "Создан файл базы данных " << file << " с таблицами «Magazin»"
          << (m_values.demo ? " и демонстрационными строками" : ", пока пустыми") << ".\n";
    return true;
}

// A server whose certificate the system's CAs do not know: its fingerprint is shown, and the
// certificate pinned when the administrator accepts it (on the terminal, or by giving the same
// fingerprint with --pin-certificate). False when the settings must not be written.
bool TSetupCommand::LookAtServerCertificate()
{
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
    if (!cs.Encrypt() || !m_values.caFile.isEmpty()) {
        if (!m_values.pinCertificate.isEmpty())
            m_out << "--pin-certificate пропущен: " << (cs.Encrypt() ? "задан --ca-file" : "соединение не шифруется") << ".\n";
        return true;
    }
    TServerCertificates certificates;
    try {
        certificates = TDriverChoice::ForConnectionString(cs)->ServerCertificates(cs, m_values.timeout.toInt() * 1000);
    } catch (const EDatabaseError &error) {
        certificates.problem = error.Message();
    }
    if (!certificates.reached) {
        if (!m_values.pinCertificate.isEmpty()) {
            m_err << "magazin: сертификат сервера не прочитан (" << certificates.problem << "), закрепить нечего\n";
            return false;
        }
        return true;   // the check says what is wrong with the server
    }
    if (certificates.trusted) {
        m_out << "Сертификат сервера подписан известным системе CA и выдан на этот сервер.\n";
        return true;
    }
    return PinServerCertificate(certificates);
}

bool TSetupCommand::PinServerCertificate(const TServerCertificates &certificates)
{
    const QString fingerprint = TServerTrust::Fingerprint(certificates.chain.first());
    m_out << "Сертификат сервера не проверен (" << certificates.problem << ").\n"
          << "Его отпечаток SHA-256: " << fingerprint << '\n';
    const auto same = [](QString a, QString b) {
        return a.remove(u':').trimmed().compare(b.remove(u':').trimmed(), Qt::CaseInsensitive) == 0;
    };
    if (!m_values.pinCertificate.isEmpty()) {
        if (!same(m_values.pinCertificate, fingerprint)) {
            m_err << "magazin: отпечаток сертификата сервера не тот, что задан в --pin-certificate (" << m_values.pinCertificate
                  << "): настройки не записаны. Возможно, соединение перехватывают\n";
            return false;
        }
    } else if (m_interactive) {
        m_out << "Сверьте отпечаток на сервере (openssl x509 -noout -fingerprint -sha256 -in <сертификат сервера>).\n";
        m_out.flush();
        const std::optional<QString> answer =
            TTerminal::Ask(QStringLiteral("Закрепить этот сертификат: соединяться только с сервером, у которого он? (yes/no) [no]: "));
        if (!answer || !TConnectionString::SwitchValue(*answer).value_or(false)) {
            m_out << "Сертификат не закреплён: соединение с этим сервером будет отклонено.\n";
            return true;
        }
    } else {
        m_out << "Сертификат не закреплён: сверьте отпечаток на сервере и запустите --setup ещё раз с "
                 "--pin-certificate <отпечаток> (или задайте --ca-file).\n";
        return true;
    }
    if (!certificates.endsAtRoot) {
        m_err << "magazin: сервер не прислал сертификат CA, которым подписан его сертификат, и закрепить его нельзя: "
                 "задайте этот CA с --ca-file\n";
        return false;
    }
    // Written with the settings, once their check has passed: a failed setup keeps the pin of
    // the setup that works.
    m_pinnedPem = TServerTrust::Pem(certificates.chain);
    return true;
}

bool TSetupCommand::WritePinnedCertificate(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_pinnedPem) != m_pinnedPem.size() || !file.commit()) {
        m_err << "magazin: сертификат сервера не записан в " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

void TSetupCommand::FillSettings(TSettingsWriter &writer, const QString &pinnedFile) const
{
    using Key = TConnectionSettings::Key;
    writer.SetValue(Key::Provider, m_values.provider);
    writer.SetValue(Key::DataSource, m_values.server);
    if (!m_values.liveInterval.isEmpty())
        writer.SetValue(Key::LiveInterval, m_values.liveInterval);
    if (m_sqlite)
        return;
    writer.SetValue(Key::InitialCatalog, m_values.database);
    writer.SetValue(Key::UserID, m_values.user);
    if (!m_values.driver.isEmpty())
        writer.SetValue(Key::Driver, m_values.driver);
    writer.SetValue(Key::ConnectTimeout, m_values.timeout);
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
    const QTemporaryDir folder;
    TSettingsWriter writer(folder.path() + QStringLiteral("/magazin.ini"));
    const QString pinnedFile = folder.path() + QStringLiteral("/server-certificate.pem");
    FillSettings(writer, pinnedFile);
    if (!m_pinnedPem.isEmpty() && (!folder.isValid() || !WritePinnedCertificate(pinnedFile)))
        return false;
    if (!folder.isValid() || !writer.Write()) {
        m_err << "magazin: новые настройки не удалось проверить: " << (folder.isValid() ? writer.Error() : folder.errorString())
              << '\n';
        return false;
    }
    if (password)
        TPasswordStore::Offer(*password);
    m_out << "\nПроверка соединения с новыми настройками:\n";
    m_out.flush();
    return TConnectionCheck::RunOnNewSettings(m_out, m_err, writer.Path());
}

void TSetupCommand::SayNothingWritten()
{
    m_out << "\nФайл настроек " << TConnectionSettings::SettingsFilePath() << " не изменён, и в связке ключей ничего "
          << "не изменено: проверка не прошла, прежние настройки остались как были.\n"
          << "Исправьте значения и запустите magazin --setup снова; с --force настройки запишутся и без проверки "
          << "(каждый прежний файл настроек сохранится под своим номером).\n";
}

bool TSetupCommand::WriteSettings()
{
    TSettingsWriter writer(TConnectionSettings::SettingsFilePath());
    const QString pinnedFile = TConnectionSettings::PinnedCertificatePath();
    FillSettings(writer, pinnedFile);
    if (!m_pinnedPem.isEmpty()) {
        if (!WritePinnedCertificate(pinnedFile))
            return false;
        m_out << "Сертификат сервера закреплён: " << pinnedFile << ".\n";
    }
    if (m_values.force)
        writer.KeepNumberedBackups();
    if (!writer.Write()) {
        m_err << "magazin: файл настроек " << writer.Path() << " не записан: " << writer.Error() << '\n';
        return false;
    }
    m_out << "\nЗаписан файл настроек " << writer.Path() << " (читать и менять его может только владелец).\n";
    if (writer.BackedUp())
        m_out << "Прежний файл сохранён как " << writer.BackupPath() << ".\n";
    return true;
}

std::optional<QString> TSetupCommand::AskPassword(const QString &account)
{
    for (;;) {
        m_out.flush();
        std::optional<QString> password =
            TTerminal::AskSecret(QStringLiteral("Пароль для %1 (не показывается): ").arg(account));
        // The keyring keeps a password up to its first NUL: what it would keep is not what was typed.
        if (!password || !password->contains(u'\0'))
            return password;
        password->fill(u'\0');
        m_err << "В пароле не может быть символа NUL (Ctrl+@), введите его ещё раз.\n";
        m_err.flush();
    }
}

// MAGAZIN_PASSWORD when it is set (it stays there for the check to read), else asked on the
// terminal; nothing without either.
std::optional<QString> TSetupCommand::ObtainPassword()
{
    if (std::optional<QString> password = TPasswordStore::TakenFromEnvironment())
        return password;
    if (m_interactive)
        return AskPassword(TPasswordStore::AccountName(m_values.user, m_values.server));
    return std::nullopt;
}

void TSetupCommand::StorePassword(std::optional<QString> password)
{
    m_out.flush();
    const QString account = TPasswordStore::AccountName(m_values.user, m_values.server);
    if (!password) {
        m_err << "Пароль не задан (нет переменной " << TPasswordStore::EnvironmentVariable()
              << ", а стандартный ввод не терминал): в связке ключей ничего не изменено.\n";
        return;
    }
    QString problem;
    const bool stored = TPasswordStore::Store(account, *password, &problem);
    password->fill(u'\0');
    if (stored) {
        m_out << "Пароль записан в связку ключей: служба «" << TPasswordStore::ServiceName() << "», запись «" << account
              << "». При каждом запуске программа берёт его оттуда.\n";
        return;
    }
    SayHowTheTillGetsThePassword(problem);
}

void TSetupCommand::SayHowTheTillGetsThePassword(const QString &problem)
{
    const QString variable = TPasswordStore::EnvironmentVariable();
    m_err << "Пароль не записан в связку ключей: " << problem << ".\n"
          << "Проверка шла с этим паролем. При каждом запуске программа возьмёт пароль только из переменной "
          << "окружения " << variable << "; задайте её в сценарии, который запускает кассу, например:\n"
          << "  " << variable << "='пароль' magazin\n"
          << "или запустите magazin --setup снова в сеансе рабочего стола со связкой ключей. В файл настроек пароль "
          << "не пишется.\n";
}
