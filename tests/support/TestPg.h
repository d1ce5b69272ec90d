#pragma once

#include <QString>

// A fresh, uniquely named database on the test PostgreSQL server that scripts/run-tests starts
// (MAGAZIN_TEST_PG_HOST/PORT/USER/PASSWORD), dropped again when the object goes away.
//
//     if (!TestPg::available())
//         QSKIP("no test PostgreSQL: run through scripts/run-tests");
//     TestPg pg;
//     QVERIFY2(pg.ok(), qPrintable(pg.error()));
//     connection.SetConnectionString(pg.connectionString());
class TestPg
{
public:
    TestPg();
    ~TestPg();
    TestPg(const TestPg &) = delete;
    TestPg &operator=(const TestPg &) = delete;

    static bool available();
    static QString host();
    static int port();
    // "host,port": the server as a connection string's Data Source names it.
    static QString server();
    static QString user();
    static QString password();
    // The CA that signed the server's certificate: the server speaks TLS only.
    static QString caFile();
    // The psqlODBC driver's name: "PG" from the private odbcinst.ini of scripts/run-tests.
    // The server's Unix socket (local connections: no TLS, no password asked).
    static QString socketPath();
    static QString odbcDriver();

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &databaseName() const { return m_database; }

    // "Provider=PostgreSQL;Data Source=127.0.0.1,PORT;Initial Catalog=DB;User ID=shop;Password=...;
    // CAFile=..." (the server's certificate checked)
    QString connectionString() const;
    // The same through QODBC and psqlODBC ("...;Driver=PG").
    QString odbcConnectionString() const;

    // Ends every session on the database but the helper's own (to make a connection lost).
    bool terminateSessions(QString *error = nullptr);

private:
    bool runAdmin(const QString &sql, QString *error);

    QString m_adminConnection;
    QString m_database;
    QString m_error;
};
