/*
 * Works out from a connection string what the server's certificate is to be checked against, which
 * file holds that, and why the check cannot be made if so. The constructor settles this once from
 * the settings and local files, without contacting a server. The static helpers turn PEM text into
 * DER bytes and back, and hash DER bytes for the pinned digest and the fingerprint.
 */
#include "platform/db/drivers/TServerTrust.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/drivers/TConnectionString.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

bool IsReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

} // namespace

TServerTrust::TServerTrust(const TConnectionString &cs)
{
    // Kind stays Nothing and the file empty, even when certificate files are named.
    if (!cs.Encrypt())
        return;
    const QString caFile = cs.CAFile();
    const QString pinned = cs.ServerCertificate();
    // With both settings given, the CA file decides the kind and the file.
    if (!caFile.isEmpty()) {
        m_kind = Kind::CAFile;
        m_file = caFile;
    } else if (!pinned.isEmpty()) {
        m_kind = Kind::Pinned;
        m_file = pinned;
    } else {
        m_kind = Kind::SystemStore;
        m_file = SystemStoreFile();
        if (m_file.isEmpty())
            m_problem = DbMessages::NoSystemCertificates();
    }
    // Reached for each kind: a pinned certificate named beside a CA file still gets its digest,
    // and still sets the problem when it cannot be read.
    if (pinned.isEmpty())
        return;
    QFile file(pinned);
    // The size is tested first, so a file of 1 MiB (1 << 20 bytes) or more is never loaded and
    // counts as unreadable. A missing file has size 0 and fails at open.
    const QList<QByteArray> certificates =
        file.size() < (1 << 20) && file.open(QIODevice::ReadOnly) ? CertificatesOf(file.readAll()) : QList<QByteArray>();
    if (certificates.isEmpty())
        m_problem = DbMessages::PinnedCertificateUnreadable().arg(pinned);
    else
        m_pinnedDigest = Digest(certificates.first());
}

QString TServerTrust::SystemStoreFile()
{
    // An unset variable gives an empty path, which IsReadableFile refuses, so the search goes on
    // with the list.
    const QString named = qEnvironmentVariable("SSL_CERT_FILE");
    if (IsReadableFile(named))
        return named;
    for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/cert.pem",
                             "/etc/ssl/ca-bundle.pem"}) {
        if (IsReadableFile(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return QString();
}

QList<QByteArray> TServerTrust::CertificatesOf(const QByteArray &pem)
{
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    QList<QByteArray> certificates;
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = pem.indexOf(begin, at);
        if (start < 0)
            break;
        // A block without its end line stops the search; the certificates found before it are
        // kept.
        const qsizetype stop = pem.indexOf(end, start + begin.size());
        if (stop < 0)
            break;
        // Only the text between the markers is decoded, so anything around the blocks is ignored.
        const QByteArray der = QByteArray::fromBase64(pem.mid(start + begin.size(), stop - start - begin.size()).simplified());
        if (!der.isEmpty())
            certificates.append(der);
        at = stop + end.size();
    }
    return certificates;
}

QByteArray TServerTrust::Pem(const QList<QByteArray> &certificates)
{
    QByteArray pem;
    for (const QByteArray &der : certificates) {
        pem += "-----BEGIN CERTIFICATE-----\n";
        const QByteArray base64 = der.toBase64();
        // PEM lines hold 64 characters: 100 DER bytes make 136 in base64, written as lines of 64,
        // 64 and 8.
        for (qsizetype i = 0; i < base64.size(); i += 64)
            pem += base64.mid(i, 64) + '\n';
        pem += "-----END CERTIFICATE-----\n";
    }
    return pem;
}

QByteArray TServerTrust::Digest(const QByteArray &der)
{
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256);
}

QString TServerTrust::Fingerprint(const QByteArray &der)
{
    // The 32 digest bytes give 95 characters: 64 hex digits and 31 colons.
    return QString::fromLatin1(Digest(der).toHex(':').toUpper());
}
