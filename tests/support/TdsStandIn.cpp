#include "TdsStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMap>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

enum : quint8 {
    kBatchPacket = 0x01, kRpcPacket = 0x03, kReplyPacket = 0x04, kAttentionPacket = 0x06,
    kTransactionPacket = 0x0E, kLoginPacket = 0x10, kPreloginPacket = 0x12,
};
enum : quint8 { kLoginAck = 0xAD, kEnvChange = 0xE3, kReturnStatus = 0x79, kReturnValue = 0xAC, kDoneProc = 0xFE };
enum : quint16 { kProcCursorOpen = 2, kProcExecuteSql = 10, kProcPrepare = 11, kProcExecute = 12, kProcPrepExec = 13, kProcUnprepare = 15 };
constexpr int kPacketSize = 4096;
constexpr quint16 kSpid = 55;

// Reads little-endian TDS values; any read past the end clears ok.
struct Reader
{
    const QByteArray &data;
    qsizetype pos = 0;
    bool ok = true;

    bool Has(qsizetype n)
    {
        ok = ok && pos + n <= data.size();
        return ok;
    }
    quint64 Unsigned(int bytes)
    {
        if (!Has(bytes))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(quint8(data[pos + i])) << (8 * i);
        pos += bytes;
        return v;
    }
    quint8 U8() { return quint8(Unsigned(1)); }
    quint16 U16() { return quint16(Unsigned(2)); }
    quint32 U32() { return quint32(Unsigned(4)); }
    QByteArray Bytes(qsizetype n)
    {
        if (n < 0 || !Has(n))
            return {};
        const QByteArray bytes = data.mid(pos, n);
        pos += n;
        return bytes;
    }
    QString Ucs2(qsizetype chars)
    {
        const QByteArray bytes = Bytes(chars * 2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    bool AtEnd() const { return pos >= data.size(); }
};

QString FromUcs2(const QByteArray &bytes)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

QByteArray ReadPlp(Reader &r, bool &isNull)
{
    const quint64 total = r.Unsigned(8);
    isNull = total == ~quint64(0);
    QByteArray bytes;
    while (!isNull && r.ok) {
        const quint32 chunk = r.U32();
        if (chunk == 0)
            break;
        bytes += r.Bytes(chunk);
    }
    return bytes;
}

// One value of a remote procedure call's parameter, with its TYPE_INFO in front.
bool ReadTypedValue(Reader &r, QVariant &value)
{
    const quint8 type = r.U8();
    auto integer = [&](int bytes) {
        const quint64 raw = r.Unsigned(bytes);
        const int shift = 64 - 8 * bytes;
        value = bytes == 0 ? QVariant() : QVariant(qlonglong(qint64(raw << shift) >> shift));
    };
    switch (type) {
    case 0x1F: value = QVariant(); return true;                             // NULL
    case 0x30: value = qlonglong(r.U8()); return r.ok;                      // TINYINT
    case 0x32: value = qlonglong(r.U8()); return r.ok;                      // BIT
    case 0x34: integer(2); return r.ok;
    case 0x38: integer(4); return r.ok;
    case 0x7F: integer(8); return r.ok;
    case 0x3A: case 0x3B: case 0x7A: value = r.Bytes(4); return r.ok;      // fixed 4-byte types
    case 0x3C: case 0x3D: case 0x3E: value = r.Bytes(8); return r.ok;      // fixed 8-byte types
    case 0x26: case 0x68: {                                                 // INTN, BITN
        r.U8();
        const quint8 length = r.U8();
        if (length == 0)
            value = QVariant();
        else
            integer(length);
        return r.ok;
    }
    case 0x24: case 0x6D: case 0x6E: case 0x6F: {                           // GUID, FLTN, MONEYN, DATETIMN
        r.U8();
        const quint8 length = r.U8();
        value = length == 0 ? QVariant() : QVariant(r.Bytes(length));
        return r.ok;
    }
    case 0x6A: case 0x6C: {                                                 // DECIMALN, NUMERICN
        r.Bytes(3);
        const quint8 length = r.U8();
        value = length == 0 ? QVariant() : QVariant(r.Bytes(length));
        return r.ok;
    }
    case 0x28: case 0x29: case 0x2A: case 0x2B: {                           // DATE, TIME, DATETIME2, DATETIMEOFFSET
        if (type != 0x28)
            r.U8();
        const quint8 length = r.U8();
        value = length == 0 ? QVariant() : QVariant(r.Bytes(length));
        return r.ok;
    }
    case 0xA5: case 0xAD: case 0xA7: case 0xAF: case 0xE7: case 0xEF: {     // (N)(VAR)CHAR, (VAR)BINARY
        const quint16 maxLength = r.U16();
        const bool national = type == 0xE7 || type == 0xEF;
        if (national || type == 0xA7 || type == 0xAF)
            r.Bytes(5);
        bool isNull = false;
        QByteArray bytes;
        if (maxLength == 0xFFFF) {
            bytes = ReadPlp(r, isNull);
        } else {
            const quint16 length = r.U16();
            isNull = length == 0xFFFF;
            if (!isNull)
                bytes = r.Bytes(length);
        }
        value = isNull ? QVariant() : national ? QVariant(FromUcs2(bytes)) : QVariant(bytes);
        return r.ok;
    }
    case 0x22: case 0x23: case 0x63: {                                      // IMAGE, TEXT, NTEXT
        r.U32();
        if (type != 0x22)
            r.Bytes(5);
        const quint32 length = r.U32();
        if (length == 0xFFFFFFFFu) {
            value = QVariant();
            return r.ok;
        }
        const QByteArray bytes = r.Bytes(length);
        value = type == 0x63 ? QVariant(FromUcs2(bytes)) : QVariant(bytes);
        return r.ok;
    }
    default:
        return false;
    }
}

struct Rule
{
    enum class Action { Reply, Silent, Close, ReplyThenClose };
    TdsStandIn::Match match;
    TdsReply reply;
    Action action = Action::Reply;
    int times = -1;
};

struct Session
{
    int fd = -1;
    int number = 0;
    QByteArray input;        // bytes received, not yet a whole packet
    QByteArray message;      // packets of the message being received
    bool loggedIn = false;
    bool silent = false;     // got a login or a statement it never answers
    quint8 packetId = 1;
    QMap<qint64, QString> prepared;
    qint64 nextHandle = 1;
};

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
        QByteArray body(1, char(7));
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
    PutEnvChange(out, 4, QString::number(kPacketSize), QString::number(kPacketSize));
    TdsReply::PutDone(out, 0xFD, 0, -1);
    return out;
}

TdsLogin DecodeLogin(const QByteArray &packet)
{
    Reader r{packet};
    TdsLogin login;
    r.U32();
    login.tdsVersion = r.U32();
    login.packetSize = r.U32();
    r.pos = 36;
    auto field = [&](bool password = false) {
        const quint16 offset = r.U16();
        const quint16 chars = r.U16();
        QByteArray bytes = packet.mid(offset, chars * 2);
        if (password) {
            for (char &c : bytes) {
                const quint8 b = quint8(c) ^ 0xA5;
                c = char(quint8((b << 4) | (b >> 4)));
            }
        }
        return FromUcs2(bytes);
    };
    login.hostName = field();
    login.userName = field();
    login.password = field(true);
    login.appName = field();
    login.serverName = field();
    r.U32();                                            // extension
    field();                                            // client library
    field();                                            // language
    login.database = field();
    return login;
}

} // namespace

struct TdsStandIn::Private
{
    mutable std::mutex mutex;
    int listenFd = -1;
    quint16 port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::chrono::steady_clock::time_point deadline;

    Encryption encryption = Encryption::NotSupported;
    bool loginSilent = false;
    bool answerAttention = true;
    bool refuseLogin = false;
    TdsReply loginRefusal;
    QList<Rule> rules;

    int prelogins = 0;
    QList<TdsLogin> logins;
    QList<TdsRequest> requests;
    QStringList unscripted;
    int attentions = 0;
    int connections = 0;
    std::vector<Session> sessions;

    void Run();
    void ReadFrom(Session &s);
    void Handle(Session &s, quint8 type, const QByteArray &payload);
    void Prelogin(Session &s);
    void Login(Session &s, const QByteArray &payload);
    void Request(Session &s, TdsRequest request, int procedure);
    void Rpc(Session &s, const QByteArray &payload);
    void Send(Session &s, const QByteArray &tokens);
    static void Close(Session &s);
};

void TdsStandIn::Private::Run()
{
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
        for (const Session &s : sessions)
            fds.push_back({s.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = accept(listenFd, nullptr, nullptr);
            if (fd >= 0) {
                std::lock_guard lock(mutex);
                sessions.push_back(Session{fd, ++connections});
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFrom(sessions[i - 1]);
        }
        std::erase_if(sessions, [](const Session &s) { return s.fd < 0; });
    }
    for (Session &s : sessions)
        Close(s);
}

void TdsStandIn::Private::ReadFrom(Session &s)
{
    char buffer[65536];
    const ssize_t n = recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) {
        Close(s);
        return;
    }
    s.input.append(buffer, n);
    while (s.fd >= 0 && s.input.size() >= 8) {
        const int length = (quint8(s.input[2]) << 8) | quint8(s.input[3]);
        if (length < 8 || s.input.size() < length)
            break;
        const quint8 type = quint8(s.input[0]);
        const bool last = quint8(s.input[1]) & 0x01;
        s.message += s.input.mid(8, length - 8);
        s.input.remove(0, length);
        if (last) {
            const QByteArray payload = s.message;
            s.message.clear();
            Handle(s, type, payload);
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
            QByteArray done;
            TdsReply::PutDone(done, 0xFD, 0x20, -1);
            Send(s, done);
        }
        return;
    }
    if (s.silent)
        return;
    if (type == kPreloginPacket && !s.loggedIn) {
        if (payload.startsWith('\x16') || payload.startsWith('\x17'))
            Close(s);                                   // a TLS handshake: this stand-in cannot encrypt
        else
            Prelogin(s);
    } else if (type == kLoginPacket) {
        Login(s, payload);
    } else if (type == kBatchPacket) {
        Reader r{payload};
        r.pos = r.U32();                                // past ALL_HEADERS
        TdsRequest request;
        request.text = FromUcs2(payload.mid(r.pos));
        Request(s, request, -1);
    } else if (type == kRpcPacket) {
        Rpc(s, payload);
    } else if (type == kTransactionPacket) {
        QByteArray done;
        TdsReply::PutDone(done, 0xFD, 0, -1);
        Send(s, done);
    } else {
        Close(s);
    }
}

void TdsStandIn::Private::Prelogin(Session &s)
{
    quint8 answer;
    {
        std::lock_guard lock(mutex);
        ++prelogins;
        answer = quint8(encryption);
    }
    // VERSION, ENCRYPTION, INSTOPT, THREADID (empty), MARS, terminator; then their data.
    const QByteArray options("\x00\x00\x1A\x00\x06" "\x01\x00\x20\x00\x01" "\x02\x00\x21\x00\x01"
                             "\x03\x00\x22\x00\x00" "\x04\x00\x22\x00\x01" "\xFF", 26);
    QByteArray data = options + QByteArray("\x0B\x00\x0B\xB8\x00\x00", 6);
    data += char(answer);
    data += char(0);
    data += char(0);
    Send(s, data);
}

void TdsStandIn::Private::Login(Session &s, const QByteArray &payload)
{
    const TdsLogin login = DecodeLogin(payload);
    bool silent;
    bool refuse;
    QByteArray refusal;
    {
        std::lock_guard lock(mutex);
        logins.append(login);
        silent = loginSilent;
        refuse = refuseLogin;
        refusal = loginRefusal.Tokens(false);
    }
    if (silent) {
        s.silent = true;
        return;
    }
    if (refuse) {
        Send(s, refusal);
        return;
    }
    s.loggedIn = true;
    Send(s, LoginAccepted(login.database));
}

void TdsStandIn::Private::Rpc(Session &s, const QByteArray &payload)
{
    Reader r{payload};
    r.pos = r.U32();
    TdsRequest request;
    request.kind = TdsRequest::Kind::Rpc;
    int procedure = -1;
    const quint16 nameLength = r.U16();
    if (nameLength == 0xFFFF)
        procedure = r.U16();
    else
        request.procedure = r.Ucs2(nameLength);
    r.U16();                                            // option flags
    QVariantList parameters;
    while (r.ok && !r.AtEnd()) {
        r.Ucs2(r.U8());                                 // name
        r.U8();                                         // status
        QVariant value;
        if (!ReadTypedValue(r, value))
            break;
        parameters.append(value);
    }
    switch (procedure) {
    case kProcExecuteSql:
        request.procedure = QStringLiteral("sp_executesql");
        request.text = parameters.value(0).toString();
        request.values = parameters.mid(2);
        break;
    case kProcPrepExec:
    case kProcPrepare:
        request.procedure = procedure == kProcPrepExec ? QStringLiteral("sp_prepexec") : QStringLiteral("sp_prepare");
        request.text = parameters.value(2).toString();
        request.values = parameters.mid(3);
        break;
    case kProcCursorOpen:
        request.procedure = QStringLiteral("sp_cursoropen");
        request.text = parameters.value(1).toString();
        request.values = parameters.mid(5);
        break;
    case kProcExecute:
        request.procedure = QStringLiteral("sp_execute");
        request.text = s.prepared.value(parameters.value(0).toLongLong());
        request.values = parameters.mid(1);
        break;
    case kProcUnprepare: {
        QByteArray done;
        TdsReply::PutDone(done, kDoneProc, 0, -1);
        Send(s, done);
        return;
    }
    default:
        request.text = request.procedure;
        request.values = parameters;
        break;
    }
    Request(s, request, procedure);
}

void TdsStandIn::Private::Request(Session &s, TdsRequest request, int procedure)
{
    request.connection = s.number;
    std::optional<Rule> rule;
    {
        std::lock_guard lock(mutex);
        requests.append(request);
        for (qsizetype i = rules.size() - 1; i >= 0; --i) {
            Rule &candidate = rules[i];
            if (candidate.times != 0 && candidate.match(request)) {
                if (candidate.times > 0)
                    --candidate.times;
                rule = candidate;
                break;
            }
        }
        if (!rule)
            unscripted.append(request.text);
    }
    if (rule && rule->action == Rule::Action::Silent) {
        s.silent = true;
        return;
    }
    if (rule && rule->action == Rule::Action::Close) {
        Close(s);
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
        TdsReply::PutDone(tokens, kDoneProc, 0, -1);
    }
    Send(s, tokens);
    if (rule && rule->action == Rule::Action::ReplyThenClose)
        Close(s);
}

void TdsStandIn::Private::Send(Session &s, const QByteArray &tokens)
{
    qsizetype at = 0;
    do {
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
        for (qsizetype sent = 0; sent < packet.size() && s.fd >= 0;) {
            const ssize_t n = send(s.fd, packet.constData() + sent, packet.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                Close(s);
            else
                sent += n;
        }
        at += size;
    } while (at < tokens.size() && s.fd >= 0);
}

void TdsStandIn::Private::Close(Session &s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

TdsStandIn::TdsStandIn(int lifetimeSeconds)
    : d(std::make_unique<Private>())
{
    d->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifetimeSeconds);
    d->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (d->listenFd < 0 || bind(d->listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(d->listenFd, 8) != 0 || getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (d->listenFd >= 0)
            ::close(d->listenFd);
        d->listenFd = -1;
        return;
    }
    d->port = ntohs(address.sin_port);
    // What FreeTDS and Qt's driver send while a connection opens.
    On(QStringLiteral("set textsize"), TdsReply().Done());
    On(QStringLiteral("SET QUOTED_IDENTIFIER ON"), TdsReply().Done());
    On(QStringLiteral("sp_datatype_info"), TdsReply().Done());
    d->thread = std::thread([this] { d->Run(); });
}

TdsStandIn::~TdsStandIn()
{
    d->stop = true;
    if (d->thread.joinable())
        d->thread.join();
    if (d->listenFd >= 0)
        ::close(d->listenFd);
}

bool TdsStandIn::Listening() const
{
    return d->listenFd >= 0;
}

quint16 TdsStandIn::Port() const
{
    return d->port;
}

QString TdsStandIn::ConnectionString(const QString &password, const QString &extra) const
{
    QString text = QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=Magazin;User ID=kassa;"
                                  "Password=%2;Driver=FreeTDS")
                       .arg(d->port)
                       .arg(password);
    if (!extra.isEmpty())
        text += u';' + extra;
    return text;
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

namespace {
TdsStandIn::Match Containing(const QString &fragment)
{
    return [fragment](const TdsRequest &request) { return request.text.contains(fragment, Qt::CaseInsensitive); };
}
} // namespace

QString TdsRequest::BoundText(int i) const
{
    const QVariant value = values.value(i);
    if (value.typeId() != QMetaType::QByteArray)
        return value.toString();
    return FromUcs2(value.toByteArray());
}

void TdsStandIn::On(const QString &fragment, const TdsReply &reply, int times)
{
    On(Containing(fragment), reply, times);
}

void TdsStandIn::On(const Match &match, const TdsReply &reply, int times)
{
    std::lock_guard lock(d->mutex);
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
    d->rules.append({Containing(fragment), {}, Rule::Action::Close, times});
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

QList<TdsLogin> TdsStandIn::Logins() const
{
    std::lock_guard lock(d->mutex);
    return d->logins;
}

QList<TdsRequest> TdsStandIn::Requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<TdsRequest> TdsStandIn::RequestsContaining(const QString &fragment) const
{
    QList<TdsRequest> found;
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
