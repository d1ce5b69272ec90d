/*
 * Turns the settings file, or its absence, into checked values and a connection string. Load first
 * examines the path: an unusable file ends the load with an error, a readable one goes through
 * ReadFile and then ReadPassword, and a missing one selects the embedded SQLite database.
 * ReadPassword relies on the provider kind, login and data source that ReadFile has settled, so
 * that order must stay. Problems with values do not stop the reading: AddError collects them in
 * m_error, and rejected switches and numbers leave the member's default in place.
 */
#include "TConnectionSettings.h"

#include "DataMessages.h"
#include "TPasswordStore.h"
#include "TSchemaInstaller.h"

#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/connection/TDriverChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Key = TConnectionSettings::Key;

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
QString XdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored like an empty one; otherwise the folder would depend on the
    // directory the program was started from.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + fallbackUnderHome;
}

// QSettings reads an unquoted "host,1433" as a list of two strings; the value is the text.
QString ValueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList) {
        // The parts are trimmed before joining, so "host , 1433" becomes "host,1433". A quoted
        // value arrives as one string and is trimmed only at its ends.
        QStringList parts = value.toStringList();
        for (QString &part : parts)
            part = part.trimmed();
        return parts.join(u',');
    }
    return value.toString().trimmed();
}

// What is at the settings path. Whatever is there but cannot be read as a regular file is a
// problem to report, never a reason to fall back on the embedded default. Nothing here opens a
// file that could block (a FIFO is never opened).
struct TSettingsFileCheck
{
    // False only when nothing exists at the path, the one result that lets Load choose the
    // embedded default.
    bool present = false;
    QString problem;    // empty when the file can be read
};

// Called only for a mode that is not a regular file. stat has already followed links, so what is
// left at the end is a character or block device.
QString FileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return DataMessages::KindFolder();
    if (S_ISFIFO(mode))
        return DataMessages::KindFifo();
    if (S_ISSOCK(mode))
        return DataMessages::KindSocket();
    return DataMessages::KindDevice();
}

// A settings file is a few hundred bytes; anything much larger is not one, and is not read.
constexpr off_t kLargestSettingsFile = 1 << 20;

TSettingsFileCheck CheckSettingsFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat target {};
    if (::stat(name.constData(), &target) != 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link {};
        const bool isLink = ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        // ENOTDIR means that a parent in the path is a file, so nothing can exist at the path
        // itself; this counts as absent, like ENOENT.
        if (!isLink && (error == ENOENT || error == ENOTDIR))
            return {};
        // stat fails with ENOENT for a dangling link too. Counting it as absent would quietly move
        // the user from the configured database to the embedded one.
        if (isLink && error == ENOENT)
            return {true, DataMessages::SettingsDanglingLink()
                              .arg(QFileInfo(path).symLinkTarget())};
        if (error == ELOOP)
            return {true, DataMessages::SettingsLinkLoop()};
        // stat needs no read permission on the file itself, so EACCES here concerns a folder on
        // the way to it.
        if (error == EACCES)
            return {true, DataMessages::SettingsFolderNotSearchable()};
        return {true, DataMessages::SettingsFileUnreachable() + qt_error_string(error)};
    }
    if (!S_ISREG(target.st_mode))
        return {true, DataMessages::SettingsNotARegularFile() + FileKind(target.st_mode)};
    // The limit is 1048576 bytes; a file of exactly that size still passes.
    if (target.st_size > kLargestSettingsFile)
        return {true, DataMessages::SettingsFileTooLarge()
                          .arg(qint64(target.st_size))};
    // Opening is the real test of read permission. O_NONBLOCK keeps the call from hanging if a
    // FIFO has taken the file's place since stat. The descriptor is closed straight away, as
    // QSettings opens the file by itself.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {true, DataMessages::SettingsUnreadableBecause() + qt_error_string(errno)};
    ::close(fd);
    return {true, QString()};
}

} // namespace

// Asks TDriverChoice with a string holding just the provider and, if given, the driver. Only
// EDatabaseError becomes null; other exceptions pass through, and callers must check for null.
std::unique_ptr<TSqlDialect> TConnectionSettings::DialectFor(const QString &provider, const QString &odbcDriver)
{
    TConnectionString text;
    text.SetValue(QStringLiteral("Provider"), provider);
    if (!odbcDriver.isEmpty())
        text.SetValue(QStringLiteral("Driver"), odbcDriver);
    try {
        return TDriverChoice::ForConnectionString(text);
    } catch (const EDatabaseError &) {
        return nullptr;
    }
}

// No comma means no port, which is valid. "host,1433" and "host, 1433" pass; "host,", "host,0" and
// "host,70000" do not.
bool TConnectionSettings::HasValidPort(const QString &dataSource)
{
    const qsizetype comma = dataSource.lastIndexOf(u',');
    if (comma < 0)
        return true;
    bool ok = false;
    const int port = dataSource.mid(comma + 1).trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

QString TConnectionSettings::SettingsFilePath()
{
    return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/magazin/magazin.ini");
}

QString TConnectionSettings::EmbeddedDefaultPath()
{
    return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/magazin/Magazin.sqlite");
}

TConnectionSettings TConnectionSettings::Load()
{
    return Load(SettingsFilePath(), EmbeddedDefaultPath());
}

TConnectionSettings TConnectionSettings::Load(const QString &settingsFile, const QString &embeddedDefaultFile)
{
    TConnectionSettings settings;
    const TSettingsFileCheck check = CheckSettingsFile(settingsFile);
    if (check.present) {
        // Set before anything is read, so that each problem found in the file is reported with its
        // path.
        settings.m_errorPrefix = settingsFile + QStringLiteral(": ");
        if (!check.problem.isEmpty()) {
            settings.AddError(check.problem);
            // The provider and data source stay empty here, and IsEmbeddedDefault() stays false.
            return settings;
        }
        settings.ReadFile(settingsFile);
        settings.ReadPassword();
        return settings;
    }
    // ReadFile does not run on this path, so the members it would derive are set by hand. With
    // m_sqlite true, ConnectionString leaves out the encryption keys.
    settings.m_embeddedDefault = true;
    settings.m_sqlite = true;
    settings.m_provider = FileProvider;
    settings.m_dataSource = embeddedDefaultFile;
    try {
        // A failure is recorded, but the settings still name the embedded file, so
        // ConnectionString gives the same result either way.
        TSchemaInstaller::CreateEmbeddedDefault(embeddedDefaultFile);
    } catch (const EDatabaseError &error) {
        settings.m_errorPrefix = embeddedDefaultFile + QStringLiteral(": ");
        settings.AddError(DataMessages::EmbeddedDefaultNotCreated() + error.Message());
    }
    return settings;
}

void TConnectionSettings::ReadFile(const QString &settingsFile)
{
    QSettings file(settingsFile, QSettings::IniFormat);
    // Either status is only reported; the keys that could be read are still used below.
    if (file.status() == QSettings::AccessError)
        AddError(DataMessages::SettingsUnreadable());
    else if (file.status() == QSettings::FormatError)
        AddError(DataMessages::SettingsLinesSkipped());

    // These values are kept as raw text until the loop ends, because whether the encryption keys
    // apply depends on the provider, which may come later among the keys.
    QString timeout;
    QString encrypt;
    QString caFile;
    QString serverCertificate;
    QString liveUpdates;
    QString liveInterval;
    file.beginGroup(QStringLiteral("Connection"));
    // An empty InitialCatalog keeps "Magazin", while an empty Provider or DataSource is stored and
    // reported after the loop.
    for (const QString &key : file.childKeys()) {
        const QString value = ValueText(file.value(key));
        auto is = [&key](QLatin1String name) { return key.compare(name, Qt::CaseInsensitive) == 0; };
        if (is(Key::Provider))
            m_provider = value;
        else if (is(Key::DataSource))
            m_dataSource = value;
        else if (is(Key::InitialCatalog))
            m_initialCatalog = value.isEmpty() ? m_initialCatalog : value;
        else if (is(Key::UserID))
            m_userID = value;
        else if (is(Key::Driver))
            m_driver = value;
        else if (is(Key::ConnectTimeout))
            timeout = value;
        else if (is(Key::Encrypt))
            encrypt = value;
        else if (is(Key::CAFile))
            caFile = value;
        else if (is(Key::ServerCertificate))
            serverCertificate = value;
        else if (is(Key::LiveUpdates))
            liveUpdates = value;
        else if (is(Key::LiveInterval))
            liveInterval = value;
        else if (is(QLatin1String("Password")) || is(QLatin1String("Pwd")))
            AddError(DataMessages::PasswordKeySkipped()
                         .arg(key, TPasswordStore::EnvironmentVariable()));
        else if (!key.isEmpty())
            AddError(DataMessages::UnknownSettingsKey().arg(key));
    }
    file.endGroup();

    // Made before m_driver can be cleared below, since the driver takes part in the choice.
    const std::unique_ptr<TSqlDialect> dialect = DialectFor(m_provider, m_driver);
    if (m_provider.isEmpty())
        AddError(DataMessages::ProviderMissing());
    else if (!dialect)
        AddError(DataMessages::ProviderUnknown().arg(m_provider));

    // An empty or unknown provider counts as a server here, so a missing UserID is then reported
    // as well.
    m_sqlite = dialect && dialect->OpensFile();
    // Emptiness is tested first, because joining an empty name to the folder would give the
    // folder's own path. For SQLite, "shop.sqlite" beside /home/u/magazin.ini becomes
    // /home/u/shop.sqlite, and an absolute path stays as it is.
    if (m_dataSource.isEmpty())
        AddError(DataMessages::DataSourceMissing());
    else if (m_sqlite)
        m_dataSource = QFileInfo(settingsFile).absoluteDir().absoluteFilePath(m_dataSource);
    else if (!HasValidPort(m_dataSource))
        AddError(DataMessages::DataSourceBadPort().arg(m_dataSource));
    if (m_sqlite) {
        // Clearing the login and driver keeps them out of the connection string. Encryption keys
        // given for a database file are passed over without a message.
        m_userID.clear();
        m_driver.clear();
    } else {
        if (m_userID.isEmpty())
            AddError(DataMessages::UserIDMissing());
        ReadEncryption(encrypt, caFile, settingsFile);
        m_serverCertificate = ReadableFile(QLatin1String(Key::ServerCertificate), serverCertificate, settingsFile);
    }

    // A missing key silently keeps 15 seconds; "0", "-5" and "10s" keep it too, but with a
    // message. The value is not part of ConnectionString and is read through ConnectTimeout().
    if (!timeout.isEmpty()) {
        bool ok = false;
        const int seconds = timeout.toInt(&ok);
        if (ok && seconds > 0)
            m_connectTimeout = seconds;
        else
            AddError(DataMessages::ConnectTimeoutInvalid()
                         .arg(timeout)
                         .arg(DefaultConnectTimeout));
    }
    ReadLiveUpdates(liveUpdates, liveInterval);
}

// The two values are checked independently, so a bad switch does not stop a good interval from
// being taken.
void TConnectionSettings::ReadLiveUpdates(const QString &on, const QString &interval)
{
    if (!on.isEmpty()) {
        const std::optional<bool> value = TConnectionString::SwitchValue(on);
        if (value)
            m_liveUpdates = *value;
        else
            AddError(DataMessages::LiveUpdatesInvalid().arg(on));
    }
    if (interval.isEmpty())
        return;
    bool ok = false;
    const int ms = interval.toInt(&ok);
    // Both limits are included. A value outside them is not moved to the nearest limit: "49"
    // leaves 250, not 50.
    if (ok && ms >= FewestLiveInterval && ms <= MostLiveInterval)
        m_liveInterval = ms;
    else
        AddError(DataMessages::LiveIntervalInvalid()
                     .arg(interval)
                     .arg(FewestLiveInterval)
                     .arg(MostLiveInterval)
                     .arg(DefaultLiveInterval));
}

void TConnectionSettings::ReadEncryption(const QString &encrypt, const QString &caFile, const QString &settingsFile)
{
    // An unrecognised value leaves m_encrypt true, so a typing mistake cannot turn encryption off.
    if (!encrypt.isEmpty()) {
        const std::optional<bool> on = TConnectionString::SwitchValue(encrypt);
        if (on)
            m_encrypt = *on;
        else
            AddError(DataMessages::EncryptInvalid().arg(encrypt));
    }
    m_caFile = ReadableFile(QLatin1String(Key::CAFile), caFile, settingsFile);
}

// A file the settings name, taken from the settings file's folder when relative.
QString TConnectionSettings::ReadableFile(const QString &key, const QString &value, const QString &settingsFile)
{
    // Empty means the key was not given, and ConnectionString then omits it.
    if (value.isEmpty())
        return QString();
    const QString path = QFileInfo(settingsFile).absoluteDir().absoluteFilePath(value);
    const QFileInfo info(path);
    // The path is returned even after this error, so the connection string still names the
    // certificate instead of silently dropping the setting.
    if (!info.isFile() || !info.isReadable())
        AddError(DataMessages::CertificateFileUnreadable().arg(key, value, path));
    return path;
}

// Built from the default settings path, even when Load was given another file.
QString TConnectionSettings::PinnedCertificatePath()
{
    return QFileInfo(SettingsFilePath()).absolutePath() + QStringLiteral("/server-certificate.pem");
}

void TConnectionSettings::ReadPassword()
{
    // A database file needs no login, and a missing login has already been reported by ReadFile.
    if (m_sqlite || m_userID.isEmpty())
        return;
    const QString account = TPasswordStore::AccountName(m_userID, m_dataSource);
    QString problem;
    const std::optional<QString> password = TPasswordStore::Read(account, &problem);
    // Kept apart from the text so that an empty password that was found differs from none:
    // ConnectionString writes the first and omits the second.
    m_hasPassword = password.has_value();
    m_password = password.value_or(QString());
    if (!m_hasPassword)
        AddError(DataMessages::PasswordMissing()
                     .arg(account, problem, TPasswordStore::EnvironmentVariable()));
}

// The newline goes in before every problem but the first, so the text has one problem per line and
// no trailing break.
void TConnectionSettings::AddError(const QString &problem)
{
    if (!m_error.isEmpty())
        m_error += u'\n';
    m_error += m_errorPrefix + problem;
}

QString TConnectionSettings::ConnectionString() const
{
    TConnectionString text;
    text.SetValue(QStringLiteral("Provider"), m_provider);
    text.SetValue(QStringLiteral("Data Source"), m_dataSource);
    text.SetValue(QStringLiteral("Initial Catalog"), m_initialCatalog);
    if (!m_userID.isEmpty())
        text.SetValue(QStringLiteral("User ID"), m_userID);
    if (m_hasPassword)
        text.SetValue(QStringLiteral("Password"), m_password);
    if (!m_driver.isEmpty())
        text.SetValue(QStringLiteral("Driver"), m_driver);
    // A database file has no server connection to encrypt. For servers Encrypt is written even
    // when it is the default, so the choice is explicit in the string.
    if (!m_sqlite) {
        text.SetValue(QStringLiteral("Encrypt"), m_encrypt ? QStringLiteral("yes") : QStringLiteral("no"));
        if (!m_caFile.isEmpty())
            text.SetValue(QStringLiteral("CAFile"), m_caFile);
        if (!m_serverCertificate.isEmpty())
            text.SetValue(QStringLiteral("ServerCertificate"), m_serverCertificate);
    }
    return text.ToString();
}
