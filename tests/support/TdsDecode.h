#pragma once

#include "TdsStandIn.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

// Reading what a TDS 7.4 client sends: the LOGIN7 record, a SQL batch, a remote procedure
// call with its parameters, a transaction manager request.
namespace TdsDecode {

QString FromUcs2(const QByteArray &bytes);

// The ENCRYPTION option of a PRELOGIN message (0 off, 1 on, 2 not supported, 3 required), -1
// when it has none.
int PreloginEncryption(const QByteArray &payload);

// The login, its password decoded.
TdsLogin Login(const QByteArray &payload);

// The text of a SQL batch.
QString BatchText(const QByteArray &payload);

// A remote procedure call: the procedure's number (-1 when it is called by name) or name, and
// its parameters' values in order.
struct Call
{
    int procedure = -1;
    QString name;
    QVariantList parameters;
};
Call RemoteCall(const QByteArray &payload);

// What a transaction manager request asks for: "BEGIN TRANSACTION", "COMMIT TRANSACTION",
// "ROLLBACK TRANSACTION" (or the request's number).
QString TransactionRequest(const QByteArray &payload);

} // namespace TdsDecode
