/*
 * Finds out which certificates a PostgreSQL server shows and whether libpq accepts them under the
 * connection's settings. Look makes up to two connection attempts within one deadline, first with
 * the checks asked for and then without them, so that a refused chain can still be shown. Attempt
 * drives libpq step by step and drops the connection once the TLS handshake is over.
 * PeerCertificate instead reads the certificate of a connection the caller already has.
 */
#include "platform/db/drivers/postgres/TPostgresCertificate.h"

#include "platform/db/drivers/TConnectionString.h"

#include <QDeadlineTimer>

#include <libpq-fe.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <poll.h>

#include <memory>
#include <vector>

namespace {

QByteArray Der(X509 *certificate)
{
    unsigned char *bytes = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself; it is copied and must go back
    // through OPENSSL_free.
    const int length = i2d_X509(certificate, &bytes);
    if (length <= 0)
        return QByteArray();
    QByteArray der(reinterpret_cast<const char *>(bytes), length);
    OPENSSL_free(bytes);
    return der;
}

// Whether libpq is past the TLS handshake and its checks, and has not been asked for a password yet.
bool PastTheHandshake(const PGconn *connection)
{
    const ConnStatusType status = PQstatus(connection);
    return status == CONNECTION_AWAITING_RESPONSE || status == CONNECTION_AUTH_OK || status == CONNECTION_OK;
}

struct TAttempt
{
    bool done = false;
    QList<QByteArray> chain;
    bool endsAtRoot = false;
    QString error;
};

TAttempt Attempt(const TConnectionString &cs, const QString &sslMode, const QString &rootFile, QDeadlineTimer deadline)
{
    const int port = cs.ServerPort().toInt() > 0 ? cs.ServerPort().toInt() : 5432;
    const QByteArray host = cs.ServerHost().toUtf8();
    const QByteArray portText = QByteArray::number(port);
    const QByteArray database = cs.InitialCatalog().toUtf8();
    const QByteArray user = cs.UserID().toUtf8();
    const QByteArray mode = sslMode.toUtf8();
    // With "require", libpq checks against ~/.postgresql/root.crt when there is one: a path
    // with no file makes it take whatever the server shows.
    const QByteArray root = rootFile.isEmpty() ? QByteArray("/nonexistent/magazin-no-root.crt") : rootFile.toUtf8();
    // Rounded up to whole seconds and at least 1: 1500 ms left gives 2.
    const QByteArray timeout = QByteArray::number(std::max<qint64>(1, (deadline.remainingTime() + 999) / 1000));
    // The two arrays run in parallel up to the null. GSSAPI encryption is turned off because a
    // connection encrypted that way has no TLS certificate to show.
    const char *keys[] = {"host", "port", "dbname", "user", "sslmode", "sslrootcert", "gssencmode", "connect_timeout", nullptr};
    const char *values[] = {host.constData(), portText.constData(), database.constData(), user.constData(),
                            mode.constData(),  root.constData(),     "disable",            timeout.constData(), nullptr};
    // The 0 makes libpq take dbname literally, not as a connection string. PQfinish closes the
    // connection on every return below.
    const std::unique_ptr<PGconn, void (*)(PGconn *)> connection(PQconnectStartParams(keys, values, 0), PQfinish);
    TAttempt attempt;
    if (!connection) {
        attempt.error = QStringLiteral("out of memory");
        return attempt;
    }
    // libpq wants the first wait after PQconnectStartParams to be for writing.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(connection.get()) != CONNECTION_BAD && polling != PGRES_POLLING_FAILED) {
        // Looked at before each further poll, so the attempt stops before it answers any request
        // for a password.
        if (PastTheHandshake(connection.get())) {
            auto *ssl = static_cast<SSL *>(PQsslStruct(connection.get(), "OpenSSL"));
            // The chain belongs to the SSL object and is not freed here; Der copies each
            // certificate before PQfinish takes them away.
            if (STACK_OF(X509) *chain = ssl ? SSL_get_peer_cert_chain(ssl) : nullptr) {
                for (int i = 0; i < sk_X509_num(chain); ++i)
                    attempt.chain.append(Der(sk_X509_value(chain, i)));
                X509 *last = sk_X509_num(chain) > 0 ? sk_X509_value(chain, sk_X509_num(chain) - 1) : nullptr;
                // A last certificate that issued itself is a root. A chain of server and
                // intermediate certificate alone gives false.
                attempt.endsAtRoot = last && X509_check_issued(last, last) == X509_V_OK;
            }
            attempt.done = !attempt.chain.isEmpty();
            if (!attempt.done)
                attempt.error = QStringLiteral("the server sent no certificate");
            return attempt;
        }
        // The socket is asked for on each pass, as libpq may change it while connecting.
        pollfd wait{PQsocket(connection.get()), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // One wait lasts at most a second, then the deadline is looked at again.
        if (deadline.hasExpired() || ::poll(&wait, 1, int(std::min<qint64>(deadline.remainingTime(), 1000))) < 0) {
            attempt.error = QStringLiteral("timeout expired");
            return attempt;
        }
        // Nothing is ready yet, and PQconnectPoll should be called only once the socket is.
        if (wait.revents == 0)
            continue;
        polling = PQconnectPoll(connection.get());
    }
    attempt.error = QString::fromUtf8(PQerrorMessage(connection.get())).trimmed();
    return attempt;
}

} // namespace

TServerCertificates TPostgresCertificate::Look(const TConnectionString &cs, int timeoutMs)
{
    // Both attempts share this deadline, so the second gets only the time the first left over.
    const QDeadlineTimer deadline(std::max(1000, timeoutMs));
    const TServerTrust trust(cs);
    TServerCertificates result;
    if (trust.What() != TServerTrust::Kind::Nothing && trust.Problem().isEmpty()) {
        // "verify-full" also compares the host name with the certificate; "verify-ca" checks the
        // issuer alone.
        const TAttempt checked = Attempt(cs, trust.ChecksHostName() ? QStringLiteral("verify-full") : QStringLiteral("verify-ca"),
                                         trust.CertificatesFile(), deadline);
        if (checked.done) {
            result.reached = result.trusted = true;
            result.chain = checked.chain;
            result.endsAtRoot = checked.endsAtRoot;
            return result;
        }
        // Kept through the second attempt, so the caller gets the chain together with the reason
        // it was refused.
        result.problem = checked.error;
    } else {
        result.problem = trust.Problem();
    }
    // Success here only means the server showed a chain, so trusted is not set.
    const TAttempt shown = Attempt(cs, QStringLiteral("require"), QString(), deadline);
    result.reached = shown.done;
    result.chain = shown.chain;
    result.endsAtRoot = shown.endsAtRoot;
    // With no chain to show, the reason for that replaces the earlier problem.
    if (!shown.done)
        result.problem = shown.error;
    return result;
}

QByteArray TPostgresCertificate::PeerCertificate(pg_conn *connection)
{
    auto *ssl = connection ? static_cast<SSL *>(PQsslStruct(connection, "OpenSSL")) : nullptr;
    if (!ssl)
        return QByteArray();
    // This call adds a reference of its own, so the certificate is freed here while the connection
    // stays the caller's.
    X509 *certificate = SSL_get1_peer_certificate(ssl);
    if (!certificate)
        return QByteArray();
    const QByteArray der = Der(certificate);
    X509_free(certificate);
    return der;
}
