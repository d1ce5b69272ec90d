#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TConnectionString;

// How a server's certificate is checked, from the connection string. With Encrypt on (the
// default) it always is: against "CAFile" when given, else against the certificate pinned at
// setup ("ServerCertificate", the server's own certificate that an administrator accepted, the
// certificates the server sent above it after it), else against the system's CA store; the
// server's name is checked too, except against a pinned certificate, which names the server
// by itself. Encrypt=no is the one way to check nothing.
class TServerTrust
{
public:
    enum class Kind { Nothing, SystemStore, CAFile, Pinned };

    explicit TServerTrust(const TConnectionString &cs);

    Kind What() const { return m_kind; }
    // The PEM file the server's certificate must lead to: the CA file, the pinned certificates
    // or the system store's bundle. Empty for Nothing.
    const QString &CertificatesFile() const { return m_file; }
    bool ChecksHostName() const { return m_kind == Kind::SystemStore || m_kind == Kind::CAFile; }
    // The SHA-256 of the pinned certificate's DER bytes; empty unless a certificate is pinned.
    const QByteArray &PinnedDigest() const { return m_pinnedDigest; }
    // Why the server's certificate cannot be checked as the settings say (a pinned file that
    // cannot be read, no system store); empty when it can.
    const QString &Problem() const { return m_problem; }

    // The system's CA bundle: SSL_CERT_FILE when it names a file, else the usual places; empty
    // when there is none.
    static QString SystemStoreFile();
    // The DER bytes of each certificate of a PEM text, in order.
    static QList<QByteArray> CertificatesOf(const QByteArray &pem);
    static QByteArray Pem(const QList<QByteArray> &certificates);
    // "AB:CD:..." of the SHA-256 of a certificate's DER bytes.
    static QString Fingerprint(const QByteArray &der);
    static QByteArray Digest(const QByteArray &der);

private:
    Kind m_kind = Kind::Nothing;
    QString m_file;
    QByteArray m_pinnedDigest;
    QString m_problem;
};

// What a server showed of its certificate when a connection began, without a login.
struct TServerCertificates
{
    bool reached = false;        // the server began TLS and sent its certificates
    bool trusted = false;        // and they passed the check the connection string asks for
    QList<QByteArray> chain;     // DER, the server's own first
    bool endsAtRoot = false;     // the last of them is self-signed: the chain can be checked against it
    QString problem;             // why not reached, or why not trusted
};
