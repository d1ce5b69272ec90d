#include "TdsStandIn.h"

#include "TdsDecode.h"

#include <QMap>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

enum : quint8 {
    kBatchPacket = 0x01, kRpcPacket = 0x03, kReplyPacket = 0x04, kAttentionPacket = 0x06,
    kTransactionPacket = 0x0E, kLoginPacket = 0x10, kPreloginPacket = 0x12,
};
enum : quint8 { kLoginAck = 0xAD, kEnvChange = 0xE3, kReturnStatus = 0x79, kReturnValue = 0xAC, kDone = 0xFD, kDoneProc = 0xFE };
enum : int { kProcCursorOpen = 2, kProcExecuteSql = 10, kProcPrepare = 11, kProcExecute = 12, kProcPrepExec = 13, kProcUnprepare = 15 };
// Counts the 8-byte packet header too, so Send puts at most 4088 token bytes in one packet.
constexpr int kPacketSize = 4096;
constexpr quint16 kSpid = 55;

struct Rule
{
    enum class Action { Reply, Silent, Close, ReplyThenClose, FirstPacketThenSilent };
    TdsStandIn::Match match;
    TdsReply reply;
    Action action = Action::Reply;
    // Answers left: negative is unlimited, 0 is used up and skipped by RuleFor.
    int times = -1;
};

// One client connection, served on its own thread.
struct Session
{
    int socket = -1;
    int number = 0;
    // Handlers clear this to end the session; Serve sees it after the current message and leaves
    // its loop.
    bool open = true;
    bool loggedIn = false;
    bool silent = false;     // got a login or a statement it never answers
    quint8 packetId = 1;
    // Statement text by handle, so that a later sp_execute, which carries only the handle, can be
    // matched by its text. Handles count from 1 in each session.
    QMap<qint64, QString> prepared;
    qint64 nextHandle = 1;
};

// The token's length field precedes the body, so the body is built first and then measured.
void PutEnvChange(QByteArray &out, quint8 type, const QString &newValue, const QString &oldValue)
{
    QByteArray body(1, char(type));
    TdsReply::PutBVarChar(body, newValue);
    TdsReply::PutBVarChar(body, oldValue);
    out += char(kEnvChange);
    TdsReply::PutUInt16(out, quint16(body.size()));
    out += body;
}

QByteArray LoginAccepted(const QString &database)
{
    QByteArray out;
    PutEnvChange(out, 1, database, QStringLiteral("master"));
    {
        // Built by hand because the new value is raw bytes, not text as PutEnvChange writes. The
        // length byte 5 has to agree with the size of Collation(); the final 0 is an empty old
        // value.
        QByteArray body(1, char(7));                    // collation
        body += char(5);
        body += TdsReply::Collation();
        body += char(0);
        out += char(kEnvChange);
        TdsReply::PutUInt16(out, quint16(body.size()));
        out += body;
    }
    PutEnvChange(out, 2, QStringLiteral("us_english"), QString());
    QByteArray ack;
    ack += char(1);                                    // interface: T-SQL
    ack += QByteArray("\x74\x00\x00\x04", 4);          // TDS 7.4
    TdsReply::PutBVarChar(ack, QStringLiteral("Microsoft SQL Server"));
    ack += QByteArray("\x0B\x00\x0B\xB8", 4);          // 11.0.3000
    out += char(kLoginAck);
    TdsReply::PutUInt16(out, quint16(ack.size()));
    out += ack;
    // Announces the same size that Send cuts packets to; both use kPacketSize and have to stay
    // equal.
    PutEnvChange(out, 4, QString::number(kPacketSize), QString::number(kPacketSize));
    TdsReply::PutDone(out, kDone, 0, -1);
    return out;
}

// The option table holds offsets counted from the start of the payload. It is 26 bytes (0x1A)
// long, which is where the VERSION data starts, so adding or resizing an option shifts the offsets
// after it. The explicit lengths are needed because the literals contain zero bytes, where a plain
// C string would end.
QByteArray PreloginAnswer(quint8 encryption)
{
    // VERSION, ENCRYPTION, INSTOPT, THREADID (empty), MARS, terminator; then their data.
    QByteArray data("\x00\x00\x1A\x00\x06" "\x01\x00\x20\x00\x01" "\x02\x00\x21\x00\x01"
                    "\x03\x00\x22\x00\x00" "\x04\x00\x22\x00\x01" "\xFF", 26);
    data += QByteArray("\x0B\x00\x0B\xB8\x00\x00", 6);
    data += char(encryption);
    data += char(0);
    data += char(0);
    return data;
}

QByteArray Done(quint8 token = kDone, quint16 status = 0)
{
    QByteArray done;
    TdsReply::PutDone(done, token, status, -1);
    return done;
}

// The statement, the values bound and, for a prepared statement, its handle's text.
TdsRequest RequestOfCall(const TdsDecode::Call &call, const QMap<qint64, QString> &prepared)
{
    TdsRequest request;
    request.kind = TdsRequest::Kind::Rpc;
    const QVariantList &p = call.parameters;
    // Each procedure keeps the statement and the bound values at different positions. For
    // sp_executesql, parameter 0 is the statement and 1 the parameter declarations, so values
    // start at 2; sp_prepexec has the handle first and the statement at 2, so values start at 3. A
    // missing parameter reads as a null QVariant and gives empty text.
    switch (call.procedure) {
    case kProcCursorOpen:
        request.procedure = QStringLiteral("sp_cursoropen");
        request.text = p.value(1).toString();
        request.values = p.mid(5);
        break;
    case kProcExecuteSql:
        request.procedure = QStringLiteral("sp_executesql");
        request.text = p.value(0).toString();
        request.values = p.mid(2);
        break;
    case kProcPrepExec:
    case kProcPrepare:
        request.procedure = call.procedure == kProcPrepExec ? QStringLiteral("sp_prepexec") : QStringLiteral("sp_prepare");
        request.text = p.value(2).toString();
        request.values = p.mid(3);
        break;
    case kProcExecute:
        request.procedure = QStringLiteral("sp_execute");
        // An unknown handle gives empty text rather than a failure.
        request.text = prepared.value(p.value(0).toLongLong());
        request.values = p.mid(1);
        break;
    default:
        request.procedure = call.name;
        // The name doubles as the text, so a fragment rule such as the one for "sp_datatype_info"
        // can match a call by name.
        request.text = call.name;
        request.values = p;
        break;
    }
    return request;
}

} // namespace

struct TdsStandIn::Private
{
    TdsStandIn *server = nullptr;
    mutable std::mutex mutex;
    // Written once in the constructor before any thread starts, which is why Serve reads it
    // without the mutex.
    std::chrono::steady_clock::time_point deadline;
    std::condition_variable lifetimeEnded;
    bool ending = false;
    std::thread watchdog;

    Encryption encryption = Encryption::NotSupported;
    bool loginSilent = false;
    bool answerAttention = true;
    bool refuseLogin = false;
    TdsReply loginRefusal;
    QList<Rule> rules;

    int prelogins = 0;
    int tlsHandshakes = 0;
    int clientEncryption = -1;
    QList<TdsLogin> logins;
    QList<TdsRequest> requests;
    QStringList unscripted;
    int attentions = 0;
    int connections = 0;
    int roundTrips = 0;

    void Handle(Session &s, quint8 type, const QByteArray &payload);
    void Prelogin(Session &s, const QByteArray &payload);
    void Login(Session &s, const QByteArray &payload);
    void Request(Session &s, TdsRequest request, int procedure);
    std::optional<Rule> RuleFor(const TdsRequest &request);
    // The tokens in packets; at most `packets` of them (-1: all).
    void Send(Session &s, const QByteArray &tokens, int packets = -1);
};

void TdsStandIn::Serve(int client)
{
    Session s;
    s.socket = client;
    {
        std::lock_guard lock(d->mutex);
        s.number = ++d->connections;
    }
    QByteArray message;
    // The deadline is tested between packets only; it does not by itself interrupt a read that is
    // waiting.
    while (s.open && std::chrono::steady_clock::now() < d->deadline) {
        char header[8];
        if (!ReadExactly(client, header, sizeof header))
            return;
        // Big-endian and including the header: bytes 0x01 0x2C mean 300, so 292 body bytes follow.
        // Anything under 8 would make the body size negative, hence the check below.
        const int length = (quint8(header[2]) << 8) | quint8(header[3]);
        if (length < 8)
            return;
        QByteArray body(length - 8, '\0');
        if (!ReadExactly(client, body.data(), body.size()))
            return;
        message += body;
        // Bit 0x01 marks the last packet of a message. Until it arrives, bodies pile up in
        // message, so a long batch reaches Handle in one piece.
        if (quint8(header[1]) & 0x01) {
            d->Handle(s, quint8(header[0]), message);
            message.clear();
        }
    }
}

void TdsStandIn::Private::Handle(Session &s, quint8 type, const QByteArray &payload)
{
    if (type == kAttentionPacket) {
        bool answer = false;
        {
            std::lock_guard lock(mutex);
            ++attentions;
            answer = answerAttention;
        }
        if (answer) {
            s.silent = false;
            Send(s, Done(kDone, 0x20));
        }
        return;
    }
    if (s.silent)
        return;
    if (type == kBatchPacket || type == kRpcPacket || type == kTransactionPacket) {
        std::lock_guard lock(mutex);
        ++roundTrips;
    }
    switch (type) {
    case kPreloginPacket:
        // A TLS handshake inside PRELOGIN packets: this stand-in cannot encrypt.
        if (payload.startsWith('\x16')) {
            std::lock_guard lock(mutex);
            ++tlsHandshakes;
        }
        if (s.loggedIn || payload.startsWith('\x16') || payload.startsWith('\x17'))
            s.open = false;
        else
            Prelogin(s, payload);
        break;
    case kLoginPacket:
        Login(s, payload);
        break;
    case kBatchPacket: {
        TdsRequest request;
        request.text = TdsDecode::BatchText(payload);
        Request(s, request, -1);
        break;
    }
    case kRpcPacket: {
        const TdsDecode::Call call = TdsDecode::RemoteCall(payload);
        if (call.procedure == kProcUnprepare)
            Send(s, Done(kDoneProc));
        else
            Request(s, RequestOfCall(call, s.prepared), call.procedure);
        break;
    }
    case kTransactionPacket: {
        TdsRequest request;
        request.kind = TdsRequest::Kind::Transaction;
        request.text = TdsDecode::TransactionRequest(payload);
        Request(s, request, -1);
        break;
    }
    default:
        s.open = false;
        break;
    }
}

void TdsStandIn::Private::Prelogin(Session &s, const QByteArray &payload)
{
    quint8 answer;
    {
        // The answer is copied under the lock and sent after it is released, so a slow client does
        // not hold up other sessions or the test.
        std::lock_guard lock(mutex);
        ++prelogins;
        clientEncryption = TdsDecode::PreloginEncryption(payload);
        answer = quint8(encryption);
    }
    Send(s, PreloginAnswer(answer));
}

void TdsStandIn::Private::Login(Session &s, const QByteArray &payload)
{
    const TdsLogin login = TdsDecode::Login(payload);
    bool refuse;
    QByteArray refusal;
    {
        std::lock_guard lock(mutex);
        // Recorded before the outcome is decided, so Logins() also lists refused and unanswered
        // logins.
        logins.append(login);
        s.silent = loginSilent;
        refuse = refuseLogin;
        refusal = loginRefusal.Tokens(false);
    }
    if (s.silent)
        return;
    if (refuse) {
        Send(s, refusal);
        return;
    }
    s.loggedIn = true;
    Send(s, LoginAccepted(login.database));
}

std::optional<Rule> TdsStandIn::Private::RuleFor(const TdsRequest &request)
{
    std::lock_guard lock(mutex);
    requests.append(request);
    for (qsizetype i = rules.size() - 1; i >= 0; --i) {
        // A reference, so that counting down times changes the stored rule and not a copy.
        Rule &candidate = rules[i];
        if (candidate.times != 0 && candidate.match(request)) {
            if (candidate.times > 0)
                --candidate.times;
            return candidate;
        }
    }
    unscripted.append(request.text);
    return std::nullopt;
}

void TdsStandIn::Private::Request(Session &s, TdsRequest request, int procedure)
{
    request.connection = s.number;
    const std::optional<Rule> rule = RuleFor(request);
    if (rule && rule->action == Rule::Action::Silent) {
        s.silent = true;
        return;
    }
    if (rule && rule->action == Rule::Action::Close) {
        s.open = false;
        return;
    }
    const TdsReply reply = rule ? rule->reply
                                : TdsReply().Error(2812, 16, QStringLiteral("stand-in: nothing scripted for: ") + request.text);
    const bool rpc = request.kind == TdsRequest::Kind::Rpc;
    QByteArray tokens;
    if (rpc && (procedure == kProcPrepExec || procedure == kProcPrepare)) {
        const qint64 handle = s.nextHandle++;
        s.prepared.insert(handle, request.text);
        tokens += char(kReturnValue);
        TdsReply::PutUInt16(tokens, 0);
        TdsReply::PutBVarChar(tokens, QStringLiteral("@handle"));
        tokens += char(1);                              // output parameter
        TdsReply::PutUInt32(tokens, 0);
        TdsReply::PutUInt16(tokens, 1);
        tokens += QByteArray("\x26\x04\x04", 3);        // INTN(4), length 4
        TdsReply::PutUInt32(tokens, quint32(handle));
    }
    tokens += reply.Tokens(rpc);
    if (rpc) {
        tokens += char(kReturnStatus);
        TdsReply::PutUInt32(tokens, 0);
        tokens += Done(kDoneProc);
    }
    const bool cutShort = rule && rule->action == Rule::Action::FirstPacketThenSilent;
    Send(s, tokens, cutShort ? 1 : -1);
    if (cutShort)
        s.silent = true;
    if (rule && rule->action == Rule::Action::ReplyThenClose)
        s.open = false;
}

void TdsStandIn::Private::Send(Session &s, const QByteArray &tokens, int packets)
{
    qsizetype at = 0;
    do {
        if (packets-- == 0)
            return;
        const qsizetype size = qMin<qsizetype>(kPacketSize - 8, tokens.size() - at);
        const bool last = at + size >= tokens.size();
        QByteArray packet;
        packet += char(kReplyPacket);
        packet += char(last ? 0x01 : 0x00);
        packet += char(((size + 8) >> 8) & 0xFF);
        packet += char((size + 8) & 0xFF);
        packet += char(kSpid >> 8);
        packet += char(kSpid & 0xFF);
        packet += char(s.packetId++);
        packet += char(0);
        packet += tokens.mid(at, size);
        if (!server->WriteAll(s.socket, packet)) {
            s.open = false;
            return;
        }
        at += size;
    } while (at < tokens.size());
}

namespace {
// The fragment is captured by value because the matcher lives on in the rule list after the
// caller's string is gone.
TdsStandIn::Match Containing(const QString &fragment)
{
    return [fragment](const TdsRequest &request) { return request.text.contains(fragment, Qt::CaseInsensitive); };
}
} // namespace

TdsStandIn::TdsStandIn(int lifetimeSeconds)
    : d(std::make_unique<Private>())
{
    d->server = this;
    d->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifetimeSeconds);
    // What FreeTDS and Qt's driver send while a connection opens, and FreeTDS's transactions.
    On(QStringLiteral("set textsize"), TdsReply().Done());
    On(QStringLiteral("SET QUOTED_IDENTIFIER ON"), TdsReply().Done());
    On(QStringLiteral("SET LOCK_TIMEOUT"), TdsReply().Done());
    On(QStringLiteral("sp_datatype_info"), TdsReply().Done());
    // Matched by kind, so begin, commit and rollback are all covered by one rule.
    On([](const TdsRequest &r) { return r.kind == TdsRequest::Kind::Transaction; }, TdsReply().Done());
    d->watchdog = std::thread([this] {
        std::unique_lock lock(d->mutex);
        // Returns false only if the deadline passes while ending is still unset; a destructor that
        // comes first ends the wait without calling Stop() here.
        if (!d->lifetimeEnded.wait_until(lock, d->deadline, [this] { return d->ending; })) {
            // Released before Stop() so that session threads needing the mutex can finish their
            // work.
            lock.unlock();
            Stop();
        }
    });
    Start();
}

// The flag is set under the mutex so that the watchdog cannot miss it between its check and its
// wait. Joining the watchdog first keeps two threads from being in Stop() at once, though Stop()
// may run a second time here after the deadline. It has to be called in this destructor, while
// Serve and d, which the session threads use, still exist.
TdsStandIn::~TdsStandIn()
{
    {
        std::lock_guard lock(d->mutex);
        d->ending = true;
    }
    d->lifetimeEnded.notify_all();
    d->watchdog.join();
    Stop();
}

QString TdsStandIn::ConnectionString(const QString &password, const QString &extra) const
{
    // The password is filled in last, so a "%1" inside it is not taken for a placeholder.
    QString text = QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=Magazin;User ID=kassa;"
                                  "Password=%2;Driver=FreeTDS")
                       .arg(Port())
                       .arg(password);
    if (!extra.isEmpty())
        text += u';' + extra;
    return text;
}

// An index out of range and a bound NULL both give an empty string; look at values to tell them
// apart.
QString TdsRequest::BoundText(int i) const
{
    const QVariant value = values.value(i);
    if (value.typeId() != QMetaType::QByteArray)
        return value.toString();
    return TdsDecode::FromUcs2(value.toByteArray());
}

void TdsStandIn::SetEncryption(Encryption answer)
{
    std::lock_guard lock(d->mutex);
    d->encryption = answer;
}

void TdsStandIn::RefuseLogin(const TdsReply &reply)
{
    std::lock_guard lock(d->mutex);
    d->refuseLogin = true;
    d->loginRefusal = reply;
}

// Affects logins received from now on; a session that is already silent stays so until an
// attention is answered.
void TdsStandIn::SetLoginSilent(bool silent)
{
    std::lock_guard lock(d->mutex);
    d->loginSilent = silent;
}

void TdsStandIn::SetAnswerAttention(bool answer)
{
    std::lock_guard lock(d->mutex);
    d->answerAttention = answer;
}

void TdsStandIn::On(const QString &fragment, const TdsReply &reply, int times)
{
    // Takes no lock itself: the overload it calls does, and the mutex is not recursive.
    On(Containing(fragment), reply, times);
}

void TdsStandIn::On(const Match &match, const TdsReply &reply, int times)
{
    std::lock_guard lock(d->mutex);
    // Appending makes this the first rule tried. After On("SELECT", a) and On("SELECT", b, 1), the
    // first SELECT gets b and later ones get a.
    d->rules.append({match, reply, Rule::Action::Reply, times});
}

void TdsStandIn::SilentOn(const QString &fragment, int times)
{
    std::lock_guard lock(d->mutex);
    d->rules.append({Containing(fragment), {}, Rule::Action::Silent, times});
}

void TdsStandIn::CloseOn(const QString &fragment, int times)
{
    std::lock_guard lock(d->mutex);
    // The reply is left empty because Request returns before using it; the request is still
    // recorded.
    d->rules.append({Containing(fragment), {}, Rule::Action::Close, times});
}

void TdsStandIn::OnThenSilent(const QString &fragment, const TdsReply &reply, int times)
{
    std::lock_guard lock(d->mutex);
    d->rules.append({Containing(fragment), reply, Rule::Action::FirstPacketThenSilent, times});
}

void TdsStandIn::OnThenClose(const QString &fragment, const TdsReply &reply, int times)
{
    std::lock_guard lock(d->mutex);
    d->rules.append({Containing(fragment), reply, Rule::Action::ReplyThenClose, times});
}

int TdsStandIn::PreloginCount() const
{
    std::lock_guard lock(d->mutex);
    return d->prelogins;
}

int TdsStandIn::ClientEncryption() const
{
    std::lock_guard lock(d->mutex);
    return d->clientEncryption;
}

int TdsStandIn::TlsHandshakes() const
{
    std::lock_guard lock(d->mutex);
    return d->tlsHandshakes;
}

QList<TdsLogin> TdsStandIn::Logins() const
{
    std::lock_guard lock(d->mutex);
    return d->logins;
}

QList<TdsRequest> TdsStandIn::Requests() const
{
    // Returns a copy taken under the lock, so the caller can walk it while sessions go on adding
    // requests.
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<TdsRequest> TdsStandIn::RequestsContaining(const QString &fragment) const
{
    QList<TdsRequest> found;
    // Works on the copy from Requests(), which locks; holding the mutex here as well would
    // deadlock.
    for (const TdsRequest &request : Requests()) {
        if (request.text.contains(fragment, Qt::CaseInsensitive))
            found.append(request);
    }
    return found;
}

QStringList TdsStandIn::Unscripted() const
{
    std::lock_guard lock(d->mutex);
    return d->unscripted;
}

int TdsStandIn::RoundTrips() const
{
    std::lock_guard lock(d->mutex);
    return d->roundTrips;
}

void TdsStandIn::ResetRoundTrips()
{
    std::lock_guard lock(d->mutex);
    d->roundTrips = 0;
}

int TdsStandIn::Attentions() const
{
    std::lock_guard lock(d->mutex);
    return d->attentions;
}

int TdsStandIn::Connections() const
{
    std::lock_guard lock(d->mutex);
    return d->connections;
}
