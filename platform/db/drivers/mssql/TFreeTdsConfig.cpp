/*
 * Keeps the sections of a generated freetds.conf in memory and rewrites the whole file when one is
 * added. WriteSection checks its input, names the section by a hash of its settings and hands over
 * to Write, which points FREETDSCONF at the file. The state is one static OwnFile, whose mutex
 * WriteSection holds throughout. The section has to be written before a connection that names it
 * is opened.
 */
#include "platform/db/drivers/mssql/TFreeTdsConfig.h"

#include "platform/db/core/DbMessages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryDir>

#include <mutex>

namespace {

const char kVariable[] = "FREETDSCONF";

// FreeTDS reads a value up to ";" or "#", folds runs of blanks into one and cuts lines at 255
// bytes.
bool FitsFreeTdsValue(const QString &value)
{
    static const QLatin1String unusable[] = {QLatin1String(";"), QLatin1String("#"), QLatin1String("\n"),
                                             QLatin1String("\r"), QLatin1String("\t"), QLatin1String("  ")};
    for (const QLatin1String &text : unusable) {
        if (value.contains(text))
            return false;
    }
    // The limit counts encoded bytes, not characters: with the 11 bytes of the tab and "ca file =
    // " in front, a path of 200 makes a line of 211, below the cut at 255.
    return !value.isEmpty() && value == value.trimmed() && QFile::encodeName(value).size() <= 200;
}

struct OwnFile
{
    std::mutex mutex;
    QTemporaryDir folder;    // removed when the program ends
    QMap<QString, QByteArray> sections;
    QByteArray path;         // what FREETDSCONF was set to here
};

OwnFile &Own()
{
    static OwnFile own;
    return own;
}

QByteArray SectionText(const QString &name, const QString &host, const QString &caFile, bool checkHostName)
{
    // Without a backslash this is -1, and left(-1) gives the whole string. "db1\sales" becomes
    // host db1 and instance sales.
    const qsizetype backslash = host.indexOf(u'\\');
    QByteArray text = '[' + name.toUtf8() + "]\n";
    text += "\thost = " + host.left(backslash).toUtf8() + '\n';
    if (backslash >= 0)
        text += "\tinstance = " + host.mid(backslash + 1).toUtf8() + '\n';
    text += "\tca file = " + QFile::encodeName(caFile) + '\n';
    text += checkHostName ? "\tcheck certificate hostname = yes\n" : "\tcheck certificate hostname = no\n";
    return text;
}

QString Write(OwnFile &own)
{
    if (!own.folder.isValid())
        return DbMessages::FreeTdsConfigNotWritten().arg(own.folder.errorString());
    // QSaveFile replaces the target only at commit, so a connection that reads the file meanwhile
    // finds the old or the new text whole.
    QSaveFile out(own.folder.filePath(QStringLiteral("freetds.conf")));
    if (!out.open(QIODevice::WriteOnly))
        return DbMessages::FreeTdsConfigNotWritten().arg(out.errorString());
    for (const QByteArray &section : std::as_const(own.sections))
        out.write(section);
    if (!out.commit())
        return DbMessages::FreeTdsConfigNotWritten().arg(out.errorString());
    // Kept in the same bytes as the environment gets, since WriteSection compares the two to know
    // its own setting from a foreign one.
    own.path = QFile::encodeName(out.fileName());
    qputenv(kVariable, own.path);
    return QString();
}

} // namespace

QString TFreeTdsConfig::SectionName(const QString &host, const QString &caFile, bool checkHostName)
{
    // The absolute path lets a relative and a full spelling of one file give the same name.
    const QByteArray key = (host + u'\n' + QFileInfo(caFile).absoluteFilePath() + (checkHostName ? "" : "\nany name")).toUtf8();
    return QStringLiteral("magazin-") + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

QString TFreeTdsConfig::WriteSection(const QString &host, const QString &caFile, bool checkHostName)
{
    OwnFile &own = Own();
    const std::lock_guard lock(own.mutex);
    const QByteArray set = qgetenv(kVariable);
    // A FREETDSCONF from outside is reported and left as it is, since replacing it would drop the
    // settings it names.
    if (!set.isEmpty() && set != own.path)
        return DbMessages::FreeTdsConfigSet().arg(QString::fromLocal8Bit(set));
    const QFileInfo file(caFile);
    if (!file.isFile() || !file.isReadable())
        return DbMessages::CAFileUnreadable().arg(caFile);
    const QString path = file.absoluteFilePath();
    if (!FitsFreeTdsValue(path) || !FitsFreeTdsValue(host))
        return DbMessages::CAFileUnusableFreeTds().arg(caFile);
    const QString name = SectionName(host, caFile, checkHostName);
    if (own.sections.contains(name) && !own.path.isEmpty())
        return QString();
    own.sections.insert(name, SectionText(name, host, path, checkHostName));
    return Write(own);
}
