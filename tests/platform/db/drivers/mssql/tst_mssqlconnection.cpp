// The connection to SQL Server through the real client stack (QODBC, unixODBC, FreeTDS) against
// the TDS stand-in on 127.0.0.1: the login as the server receives it, encryption, timeouts,
// error texts and lost connections.
#include "support/ErrorOf.h"
#include "support/TdsStandIn.h"
#include "support/TdsTable.h"
#include "support/TestFiles.h"
#include "platform/db/core/DbMessages.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/drivers/mssql/TMssqlDialect.h"
#include "platform/db/drivers/odbc/TOdbcHandles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

TdsTable GoodsTable()
{
    return {QStringLiteral("Tovary"),
            {TdsColumn::Int(QStringLiteral("Код")).Identity(), TdsColumn::NVarChar(QStringLiteral("Наименование"), 50)},
            {{1, QStringLiteral("Телевизор")}, {2, QStringLiteral("Холодильник")}}};
}

// A CA certificate made for these tests (its key was thrown away).
const char kTestCa[] = R"(-----BEGIN CERTIFICATE-----
MIIBijCCATGgAwIBAgIUVgrsLtpPCNFEp5MMrgSBZj1UJVwwCgYIKoZIzj0EAwIw
GjEYMBYGA1UEAwwPbWFnYXppbiB0ZXN0IENBMCAXDTI2MTIyMTE2NDQyNFoYDzIx
MjYxMTI3MTY0NDI0WjAaMRgwFgYDVQQDDA9tYWdhemluIHRlc3QgQ0EwWTATBgcq
hkjOPQIBBggqhkjOPQMBBwNCAAQp9uOvBAcNB226gzbA9EzeiZLbcd9TsFAsqrFe
lSDuoMBfq04aPtOVgnRYa9ECuGWffRLJd1vUCkJ2gr88fioQo1MwUTAdBgNVHQ4E
FgQU0pUo5DTIvXmyY/aP/a7juUzmETgwHwYDVR0jBBgwFoAU0pUo5DTIvXmyY/aP
/a7juUzmETgwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAMSqx8
rhhpJ78YENlIvH56hQzyAuglTKt6J6g1ZsNAugIgVLTwWmlARUF7QeGRsQm3AIsK
lv2DwEsBpMLxnQjLjHA=
-----END CERTIFICATE-----
)";

QString WriteCa(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("ca.pem"));
    return WriteFile(path, content) ? path : QString();
}

// Generous bound on a wait that is to end after a 2 s timeout (twice that at most: FreeTDS
// sends a cancel after the first and gives up after the second).
constexpr qint64 kBoundMs = 20000;

} // namespace

class TestMssqlConnection : public QObject
{
    Q_OBJECT
private slots:
    void passwordsArriveAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        for (const char *p : {"a}b", "}", "ab}", "a}}b", "{x}", "a;b", "a=b;c", " lead", "trail ", "x.dsn", "Пароль ё",
                              "q\"u'o"})
            QTest::newRow(p) << QString::fromUtf8(p);
    }
    void passwordsArriveAsTyped()
    {
        QFETCH(QString, password);
        TdsFixture s(GoodsTable());
        TConnectionString cs(s.server.ConnectionString());
        cs.SetValue(QStringLiteral("Password"), password);
        s.connection.SetConnectionString(cs.ToString());
        QCOMPARE(ErrorOf([&] { s.connection.Open(); }), QString());
        QCOMPARE(s.server.Logins().size(), 1);
        QCOMPARE(s.server.Logins().first().password, password);
        QCOMPARE(s.server.Logins().first().userName, QStringLiteral("kassa"));
        QCOMPARE(s.server.Logins().first().database, QStringLiteral("Magazin"));
    }

    // FreeTDS 1.3 reads a braced value up to the first "};": such a password cannot reach it
    // whole and is refused before the login; later FreeTDS takes it.
    void passwordWithBraceAndSemicolon()
    {
        TdsFixture s(GoodsTable());
        TConnectionString cs(s.server.ConnectionString());
        cs.SetValue(QStringLiteral("Password"), QStringLiteral("x};y"));
        s.connection.SetConnectionString(cs.ToString());
        const QString error = ErrorOf([&] { s.connection.Open(); });
        if (TOdbcHandles::DriverReadsDoubledBraces(QStringLiteral("FreeTDS"))) {
            QCOMPARE(error, QString());
            QCOMPARE(s.server.Logins().value(0).password, QStringLiteral("x};y"));
            return;
        }
        QVERIFY2(error.contains(QStringLiteral("};")), qPrintable(error));
        QVERIFY(!error.contains(QStringLiteral("x};y")));
        QCOMPARE(s.server.Logins().size(), 0);
    }

    void encryptionIsRequiredByDefault_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("answer");    // what the server offers
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("asked");     // what the client says of encryption
        const int on = int(TdsStandIn::Encryption::On), off = int(TdsStandIn::Encryption::Off);
        const int none = int(TdsStandIn::Encryption::NotSupported);
        QTest::newRow("no Encrypt key") << "" << none << DbMessages::EncryptionRequired() << on;
        QTest::newRow("Encrypt=yes") << "Encrypt=yes" << none << DbMessages::EncryptionRequired() << on;
        // "off" from the server: it would encrypt the login alone, and the session not
        QTest::newRow("Encrypt=yes, login alone") << "Encrypt=yes" << off << DbMessages::SessionNotEncrypted() << on;
        // "off" is "can encrypt, need not": a server with a certificate then encrypts the login
        QTest::newRow("Encrypt=no") << "Encrypt=no" << none << QString() << off;
        QTest::newRow("Encrypt=off") << "Encrypt=off" << none << QString() << off;
    }
    void encryptionIsRequiredByDefault()
    {
        QFETCH(QString, extra);
        QFETCH(int, answer);
        QFETCH(QString, error);
        QFETCH(int, asked);
        TdsFixture s(GoodsTable(), QStringLiteral("shop-secret"), extra);
        s.server.SetEncryption(TdsStandIn::Encryption(answer));
        QCOMPARE(ErrorOf([&] { s.connection.Open(); }), error);
        QCOMPARE(s.server.Logins().size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(s.server.TlsHandshakes(), 0);
        QVERIFY(s.server.PreloginCount() >= 1);
        QCOMPARE(s.server.ClientEncryption(), asked);
    }

    // The stand-in offers encryption but cannot do TLS: FreeTDS begins the handshake only when
    // it could load the CA file, which shows that it checks the certificate against it.
    void caFileReachesFreeTds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("handshakes");
        QTest::newRow("a CA certificate") << QByteArray(kTestCa) << 1;
        QTest::newRow("no certificate in it") << QByteArray("not a certificate\n") << 0;
    }
    void caFileReachesFreeTds()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, handshakes);
        QTemporaryDir dir;
        const QString caFile = WriteCa(dir, content);
        QVERIFY(!caFile.isEmpty());
        TdsFixture s(GoodsTable(), QStringLiteral("shop-secret"), QStringLiteral("CAFile=") + caFile);
        s.server.SetEncryption(TdsStandIn::Encryption::On);
        QVERIFY(!ErrorOf([&] { s.connection.Open(); }).isEmpty());
        QCOMPARE(s.server.TlsHandshakes(), handshakes);
        QCOMPARE(s.server.Logins().size(), 0);
    }

    void caFileProblemsAreSaidBeforeConnecting_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("caFileName");
        QTest::addColumn<QByteArray>("freeTdsConf");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such file") << "FreeTDS" << "missing.pem" << QByteArray() << DbMessages::CAFileUnreadable();
        QTest::newRow("FREETDSCONF of the user's")
            << "FreeTDS" << "ca.pem" << QByteArray("/etc/freetds/freetds.conf") << DbMessages::FreeTdsConfigSet();
        QTest::newRow("Microsoft's driver") << "ODBC Driver 18 for SQL Server" << "ca.pem" << QByteArray()
                                            << DbMessages::CAFileMicrosoftDriver();
    }
    void caFileProblemsAreSaidBeforeConnecting()
    {
        QFETCH(QString, driver);
        QFETCH(QString, caFileName);
        QFETCH(QByteArray, freeTdsConf);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(!WriteCa(dir, kTestCa).isEmpty());
        const QString caFile = dir.filePath(caFileName);
        TdsFixture s(GoodsTable(), QStringLiteral("shop-secret"), QStringLiteral("CAFile=") + caFile);
        TConnectionString cs(s.server.ConnectionString(QStringLiteral("shop-secret"), QStringLiteral("CAFile=") + caFile));
        cs.SetValue(QStringLiteral("Driver"), driver);
        s.connection.SetConnectionString(cs.ToString());
        if (!freeTdsConf.isEmpty())
            qputenv("FREETDSCONF", freeTdsConf);
        const QString shown = ErrorOf([&] { s.connection.Open(); });
        qunsetenv("FREETDSCONF");
        QCOMPARE(shown, error.contains(QLatin1String("%1")) ? error.arg(freeTdsConf.isEmpty() ? caFile : QString::fromLocal8Bit(freeTdsConf)) : error);
        QCOMPARE(s.server.PreloginCount(), 0);
    }

    void statementGivesUpAfterTheCommandTimeout()
    {
        TdsFixture s(GoodsTable());
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        s.server.SilentOn(QStringLiteral("UPDATE [Tovary]"), 1);   // behind another session's lock
        s.table.Edit();
        s.table.FieldByName(QStringLiteral("Наименование"))->SetAsString(QStringLiteral("Радио"));
        QElapsedTimer waited;
        waited.start();
        const QString error = ErrorOf([&] { s.table.Post(); });
        QVERIFY2(waited.elapsed() < kBoundMs, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(error.startsWith(QStringLiteral("Timeout expired")), qPrintable(error));
        QCOMPARE(s.server.Attentions(), 1);
        QVERIFY(s.table.IsEditing());
        // the same connection goes on
        s.table.Cancel();
        QCOMPARE(ErrorOf([&] { s.table.Refresh(); }), QString());
        QCOMPARE(s.server.Connections(), 1);
    }

    // What ends the wait through Microsoft's driver, which takes no statement timeout from the
    // connection string: the statement's own query timeout (here without FreeTDS's Timeout).
    void queryTimeoutOfTheStatementAlone()
    {
        TdsStandIn server(30);
        server.SilentOn(QStringLiteral("SELECT 1"), 1);
        const QString name = QStringLiteral("query-timeout");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            db.setDatabaseName(TMssqlDialect::OdbcConnectionString(TConnectionString(server.ConnectionString()), 0));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            query.setForwardOnly(true);
            QVERIFY(query.prepare(QStringLiteral("SELECT 1")));
            QVERIFY(TOdbcHandles::SetQueryTimeout(query, 1));
            QElapsedTimer waited;
            waited.start();
            QVERIFY(!query.exec());
            QVERIFY2(waited.elapsed() < kBoundMs, qPrintable(QString::number(waited.elapsed())));
            QVERIFY2(query.lastError().text().contains(QStringLiteral("Timeout expired")), qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Set as a batch of its own (inside a prepared statement it would end with it), once a session.
    void lockWaitEndsBeforeTheCommandTimeout()
    {
        TdsFixture s(GoodsTable());
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        QCOMPARE(ErrorOf([&] { s.table.Refresh(); }), QString());
        const QList<TdsRequest> set = s.server.RequestsContaining(QStringLiteral("SET LOCK_TIMEOUT"));
        QCOMPARE(set.size(), 1);
        QCOMPARE(set.first().text, QStringLiteral("SET LOCK_TIMEOUT 1500"));
        QCOMPARE(set.first().kind, TdsRequest::Kind::Batch);
        s.server.On(QStringLiteral("DELETE FROM [Tovary]"),
                    TdsReply().Error(1222, 16, QStringLiteral("Lock request time out period exceeded.")).Done());
        QCOMPARE(ErrorOf([&] { s.table.Delete(); }), QStringLiteral("Lock request time out period exceeded"));
        QVERIFY(s.connection.Connected());
    }

    // A network gone silent (nothing comes, not even the answer to the cancel), during a save
    // or in the middle of a table's rows: the watchdog on the socket cuts the connection a
    // little after the command timeout, before FreeTDS's own second wait for the cancel would
    // end, and says so; the next action connects anew. 3 s is the shortest timeout where the
    // cut comes first (3 + 2 against twice 3).
    void networkGoesSilent_data()
    {
        QTest::addColumn<bool>("midAnswer");
        QTest::newRow("during a delete") << false;
        QTest::newRow("in the middle of a table's rows") << true;
    }
    void networkGoesSilent()
    {
        QFETCH(bool, midAnswer);
        TdsTable goods = GoodsTable();
        TdsFixture s(goods);
        s.connection.SetCommandTimeout(std::chrono::seconds(3));
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        s.server.SetAnswerAttention(false);
        if (midAnswer) {
            for (int key = 3; key < 300; ++key)
                goods.rows.append({key, QStringLiteral("Товар с длинным названием номер %1").arg(key)});
            s.server.OnThenSilent(QStringLiteral("SELECT * FROM [Tovary]"), goods.RowsReply(), 1);
        } else {
            s.server.SilentOn(QStringLiteral("DELETE FROM [Tovary]"), 1);
        }
        QElapsedTimer waited;
        waited.start();
        const QString error = ErrorOf([&] { midAnswer ? s.table.Refresh() : s.table.Delete(); });
        QVERIFY2(waited.elapsed() < kBoundMs, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(error, DbMessages::NoAnswerConnectionClosed().arg(5));
        QVERIFY(!s.connection.Connected());
        s.server.SetAnswerAttention(true);
        QCOMPARE(ErrorOf([&] { s.table.Refresh(); }), QString());
        QCOMPARE(s.table.AllRecords().size(), 2);
        QCOMPARE(s.server.Connections(), 2);
    }

    // The server takes the connection, then says nothing more: to the login, to the driver's
    // own statements after it (under the login timeout), or to the session's first statement of
    // the program's own (the lock wait, under the watchdog; the cancel ignored throughout).
    void openGivesUpOnAServerSilentAfterTheLogin_data()
    {
        QTest::addColumn<bool>("loginAnswered");
        QTest::addColumn<QString>("silentOn");
        QTest::addColumn<QString>("error");    // empty: any
        QTest::newRow("login never answered") << false << "" << "";
        QTest::newRow("login answered, then nothing") << true << "" << "";
        QTest::newRow("the lock wait's statement never answered")
            << true << "SET LOCK_TIMEOUT" << DbMessages::NoAnswerConnectionClosed().arg(5);
    }
    void openGivesUpOnAServerSilentAfterTheLogin()
    {
        QFETCH(bool, loginAnswered);
        QFETCH(QString, silentOn);
        QFETCH(QString, error);
        TdsFixture s(GoodsTable());
        s.connection.SetCommandTimeout(std::chrono::seconds(3));
        s.server.SetLoginSilent(!loginAnswered);
        s.server.SilentOn(silentOn);
        s.server.SetAnswerAttention(false);
        QElapsedTimer waited;
        waited.start();
        const QString shown = ErrorOf([&] { s.connection.Open(); });
        QVERIFY2(waited.elapsed() < kBoundMs, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!shown.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(shown, error);
        QVERIFY(!s.connection.Connected());
    }

    void errorTextsKeepTheirWords_data()
    {
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a word in brackets") << "Нельзя удалить [Телевизор]: есть продажи"
                                            << "Нельзя удалить [Телевизор]: есть продажи";
        QTest::newRow("brackets first") << "[Телевизор] продан." << "[Телевизор] продан";
        QTest::newRow("nested reason") << "SSL Provider: [error:0A000086:SSL routines::certificate verify failed:self-signed certificate]"
                                       << "SSL Provider: [error:0A000086:SSL routines::certificate verify failed:self-signed certificate]";
    }
    void errorTextsKeepTheirWords()
    {
        QFETCH(QString, serverText);
        QFETCH(QString, shown);
        TdsFixture s(GoodsTable());
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        s.server.On(QStringLiteral("DELETE FROM [Tovary]"), TdsReply().Error(50000, 16, serverText).Done());
        QCOMPARE(ErrorOf([&] { s.table.Delete(); }), shown);
        QVERIFY(s.connection.Connected());
    }

    void lostConnectionsOpenAgain_data()
    {
        QTest::addColumn<int>("fatalError");    // 0: the socket closes without a word
        QTest::newRow("closed socket") << 0;
        QTest::newRow("session killed (596)") << 596;
        QTest::newRow("severity 20") << 3624;
        QTest::newRow("fatal error (21)") << 21;
    }
    void lostConnectionsOpenAgain()
    {
        QFETCH(int, fatalError);
        TdsFixture s(GoodsTable());
        QCOMPARE(ErrorOf([&] { s.table.Open(); }), QString());
        if (fatalError == 0)
            s.server.CloseOn(QStringLiteral("DELETE FROM [Tovary]"), 1);
        else
            s.server.OnThenClose(QStringLiteral("DELETE FROM [Tovary]"),
                                 TdsReply().Error(fatalError, fatalError == 596 ? 21 : 20, QStringLiteral("The session ends.")).Done(), 1);
        QVERIFY(!ErrorOf([&] { s.table.Delete(); }).isEmpty());
        QVERIFY(!s.connection.Connected());
        // the next action connects anew and works
        QCOMPARE(ErrorOf([&] { s.table.Refresh(); }), QString());
        QCOMPARE(s.server.Connections(), 2);
        QCOMPARE(s.server.RequestsContaining(QStringLiteral("SET LOCK_TIMEOUT")).last().connection, 2);
    }
};

QTEST_GUILESS_MAIN(TestMssqlConnection)
#include "tst_mssqlconnection.moc"
