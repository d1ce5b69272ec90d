#pragma once

#include "LoopbackServer.h"
#include "TdsReply.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The login as the stand-in received it (the password decoded from the LOGIN7 packet).
struct TdsLogin
{
    QString hostName;
    QString userName;
    QString password;
    QString appName;
    QString serverName;
    QString database;
    quint32 tdsVersion = 0;
    quint32 packetSize = 0;
};

// One request: a SQL batch, a remote procedure call (FreeTDS sends a statement with bound
// values as sp_prepexec or sp_executesql), or a transaction manager request (text
// "BEGIN TRANSACTION", "COMMIT TRANSACTION", "ROLLBACK TRANSACTION"): text is the statement,
// values what was bound, in
// order (integers as qlonglong, national text as QString, bytes and code-page text as QByteArray,
// NULL as a null QVariant).
struct TdsRequest
{
    enum class Kind { Batch, Rpc, Transaction };
    Kind kind = Kind::Batch;
    QString procedure;
    QString text;
    QVariantList values;
    int connection = 0;    // 1 for the first connection accepted, 2 for the next ...

    // Bound value i as text: a QString as it is, bytes read as UTF-16LE (how strings are bound).
    QString BoundText(int i) const;
};

// A stand-in for SQL Server on 127.0.0.1 that speaks TDS 7.4 to the real client stack (QODBC,
// unixODBC, FreeTDS): PRELOGIN with a chosen encryption answer, LOGIN7, SQL batches and remote
// procedure calls, attentions. It evaluates no SQL: each request is answered by the newest
// scripted rule whose fragment its text contains (case-insensitive), and a request no rule
// covers gets an error naming it (and is listed in Unscripted()). Each connection is served on
// a thread of its own; everything stops after `lifetimeSeconds` at the latest, so that a client
// waiting for an answer that never comes is let go.
class TdsStandIn : public LoopbackServer
{
public:
    // The ENCRYPTION answer of PRELOGIN.
    enum class Encryption : quint8 { Off = 0, On = 1, NotSupported = 2, Required = 3 };

    explicit TdsStandIn(int lifetimeSeconds = 120);
    ~TdsStandIn() override;

    bool Listening() const { return Port() > 0; }
    // "Provider=SQLOLEDB.1;Data Source=127.0.0.1,PORT;Initial Catalog=Magazin;User ID=kassa;
    // Password=...;Driver=FreeTDS" and then `extra` (by default: no encryption, which the
    // stand-in cannot do).
    QString ConnectionString(const QString &password = QStringLiteral("shop-secret"),
                             const QString &extra = QStringLiteral("Encrypt=no")) const;

    void SetEncryption(Encryption answer);
    // Refuses every login with this reply (for example error 18456) instead of accepting it.
    void RefuseLogin(const TdsReply &reply);
    // Receives the login and never answers it.
    void SetLoginSilent(bool silent);
    // A real server answers an attention (the client's cancel); this one can ignore it too.
    void SetAnswerAttention(bool answer);

    // Rules; `times` limits how often a rule answers (-1: always).
    using Match = std::function<bool(const TdsRequest &)>;
    void On(const QString &fragment, const TdsReply &reply, int times = -1);
    void On(const Match &match, const TdsReply &reply, int times = -1);
    // Never answers the request (a statement behind a lock, a server gone silent).
    void SilentOn(const QString &fragment, int times = -1);
    // Closes the connection on receiving the request, without a word.
    void CloseOn(const QString &fragment, int times = -1);
    // Sends the first packet of the reply and then nothing (a network gone silent in the middle
    // of an answer longer than a packet).
    void OnThenSilent(const QString &fragment, const TdsReply &reply, int times = -1);
    // Answers, then closes the connection (a fatal error).
    void OnThenClose(const QString &fragment, const TdsReply &reply, int times = -1);

    int PreloginCount() const;
    // The ENCRYPTION option of the newest PRELOGIN a client sent (an Encryption value; -1: none).
    int ClientEncryption() const;
    // How many clients began a TLS handshake (which the stand-in ends at once: it cannot encrypt).
    int TlsHandshakes() const;
    QList<TdsLogin> Logins() const;
    QList<TdsRequest> Requests() const;
    // The requests whose text contains fragment (case-insensitive).
    QList<TdsRequest> RequestsContaining(const QString &fragment) const;
    QStringList Unscripted() const;
    int Attentions() const;
    // The requests the clients sent since the stand-in started or ResetRoundTrips, each one a
    // round trip (a batch, a procedure call, sp_unprepare among them, a transaction request);
    // the login and PRELOGIN are not counted.
    int RoundTrips() const;
    void ResetRoundTrips();
    int Connections() const;

protected:
    void Serve(int client) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
