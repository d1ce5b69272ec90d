#pragma once

#include "platform/db/drivers/TServerTrust.h"

#include <QByteArray>

class TConnectionString;
struct pg_conn;

// The certificate of a PostgreSQL server, read with libpq's own TLS.
class TPostgresCertificate
{
public:
    // Begins a connection as far as the server's certificate, without a password (and ends it
    // before the server asks for one): whether the certificate passes the check the connection
    // string asks for and, either way, the certificates the server sent.
    static TServerCertificates Look(const TConnectionString &cs, int timeoutMs);
    // The DER bytes of the certificate of the server at the other end of an open connection;
    // empty without TLS.
    static QByteArray PeerCertificate(pg_conn *connection);
};
