#pragma once

#include <QString>

// FreeTDS 1.3 takes the CA file that the server's certificate is checked with only from a
// freetds.conf ("ca file"), and reads that file only for a connection that names a section of
// it (Servername=), not for one that names the server (Server=). This keeps a freetds.conf of
// the program's own in a folder private to this process, with a section for each server and
// CA file, and names it to FreeTDS through FREETDSCONF.
class TFreeTdsConfig
{
public:
    // The section for connections to host ("name" or "name\instance") whose certificate is
    // checked against caFile (and, with checkHostName, the host name it was made for).
    static QString SectionName(const QString &host, const QString &caFile, bool checkHostName = true);
    // Writes that section; the error, or empty.
    static QString WriteSection(const QString &host, const QString &caFile, bool checkHostName = true);
};
