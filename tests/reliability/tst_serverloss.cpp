// The server goes away while the program runs: its sessions are cut, the server is stopped and
// started again, a lock of another session holds a statement up, a server never answers.
// Every operation that needs the database fails with the provider's text, every pending row
// keeps what was typed, nothing is written behind the user's back, and once the server is back
// the same post succeeds.
#include "support/PrivatePgServer.h"
#include "support/Reliability.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"
#include "support/ApplicationTestMain.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/TestParts.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace Reliability;

namespace {

int CountRows(const QString &connectionString, const QString &table, const QString &where = QString(),
              const QVariantList &values = {})
{
    return ReadBack(connectionString, QStringLiteral("SELECT count(*) FROM \"%1\"%2").arg(table, where), values).toInt();
}

// One operation that needs the server, tried while it is away: it must fail with a
// connection failure in the provider's words, and never show the password.
#define EXPECT_CONNECTION_FAILURE(action, password)                                                    \
    do {                                                                                               \
        const QString failure_ = ErrorOf([&] { action; });                                             \
        QVERIFY2(IsConnectionFailure(failure_), qPrintable(#action ": " + failure_));                  \
        QVERIFY2(!failure_.contains(password), #action " shows the password");                         \
        Count("operations failed cleanly while the server was away");                                  \
    } while (false)

// A listening socket on loopback that nobody accepts from: the kernel completes the handshake,
// and then the "server" never says a word.
class SilentServer
{
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace

class TstServerLoss : public QObject
{
    Q_OBJECT
    QStringList m_errors;
    ErrorRecorder m_recorder{m_errors};
    std::unique_ptr<PrivatePgServer> m_server;

    static void PgBackends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("pg") << QStringLiteral("pg");
        QTest::newRow("odbc-pg") << QStringLiteral("odbc-pg");
    }

private slots:
    void cleanupTestCase()
    {
        m_server.reset();
        PrintFigures();
    }
    void init() { m_errors.clear(); }

    void sessionsCutMidEdit_data() { PgBackends(); }
    void sessionsCutMidEdit()
    {
        REQUIRE_TEST_PG();
        QFETCH(QString, backend);
        DemoMagazin db(backend);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QString cs = db.connectionString();
        auto dm = OpenDataModule(cs);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        auto cut = [&] {
            QString error;
            QVERIFY2(db.pg()->terminateSessions(&error), qPrintable(error));
            Count("faults injected: sessions cut");
        };

        // An edited row.
        dm->ADOTovary->Edit();
        dm->ADOTovary->FieldByName("Наименование")->SetAsString("Телевизор OLED");
        cut();
        EXPECT_CONNECTION_FAILURE(dm->ADOTovary->Post(), TestPg::password());
        QCOMPARE(dm->ADOTovary->State(), TDataSetState::dsEdit);
        QVERIFY(dm->ADOTovary->Modified());
        QCOMPARE(dm->ADOTovary->FieldByName("Наименование")->AsString(), QString("Телевизор OLED"));
        // Another dataset's use opens the connection again; the failed write stays unsent.
        dm->ADOTPostavshiki->Refresh();
        QCOMPARE(ReadBack(cs, R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(), QString("Телевизор"));
        dm->ADOTovary->Post();
        QCOMPARE(ReadBack(cs, R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(), QString("Телевизор OLED"));
        Count("pending rows kept and posted after the fault");

        // A new row.
        const int suppliers = CountRows(cs, "Supplier");
        dm->ADOTPostavshiki->Append();
        dm->ADOTPostavshiki->FieldByName("Name")->SetAsString("ООО «Связь»");
        dm->ADOTPostavshiki->FieldByName("INN")->SetAsString("77123");
        cut();
        EXPECT_CONNECTION_FAILURE(dm->ADOTPostavshiki->Post(), TestPg::password());
        QCOMPARE(dm->ADOTPostavshiki->State(), TDataSetState::dsInsert);
        QCOMPARE(dm->ADOTPostavshiki->FieldByName("Name")->AsString(), QString("ООО «Связь»"));
        QCOMPARE(dm->ADOTPostavshiki->FieldByName("INN")->AsInteger(), 77123);
        QCOMPARE(CountRows(cs, "Supplier"), suppliers);
        dm->ADOTPostavshiki->Post();
        QCOMPARE(CountRows(cs, "Supplier", R"( WHERE "Name" = ?)", {"ООО «Связь»"}), 1);
        Count("pending rows kept and posted after the fault");

        // A delete, a refresh and a new employee with a position row that waits for him.
        dm->ADOTovary->Last();
        const int goods = dm->ADOTovary->RecordCount();
        cut();
        EXPECT_CONNECTION_FAILURE(dm->ADOTovary->Delete(), TestPg::password());
        QCOMPARE(dm->ADOTovary->RecordCount(), goods);
        QCOMPARE(CountRows(cs, "Tovary"), goods);
        dm->ADOTovary->Delete();
        QCOMPARE(CountRows(cs, "Tovary"), goods - 1);
        cut();
        EXPECT_CONNECTION_FAILURE(dm->QueryTovary->Refresh(), TestPg::password());
        QCOMPARE(dm->QueryTovary->RecordCount(), goods - 1);   // the delete above shows there at once
        QVERIFY(dm->QueryTovary->Active());
        dm->QueryTovary->Refresh();
        QCOMPARE(dm->QueryTovary->RecordCount(), goods - 1);

        dm->ADOTSotrudniki->Append();
        dm->ADOTDoljnosti->Append();
        dm->ADOTSotrudniki->FieldByName("ФИО")->SetAsString("Кузнецов Пётр Ильич");
        dm->ADOTDoljnosti->FieldByName("Наименвание")->SetAsString("Грузчик");
        cut();
        EXPECT_CONNECTION_FAILURE(dm->ADOTSotrudniki->Post(), TestPg::password());
        QCOMPARE(dm->ADOTSotrudniki->State(), TDataSetState::dsInsert);
        QCOMPARE(dm->ADOTDoljnosti->State(), TDataSetState::dsInsert);
        QCOMPARE(dm->ADOTDoljnosti->FieldByName("Наименвание")->AsString(), QString("Грузчик"));
        dm->ADOTSotrudniki->Post();
        const int key = dm->ADOTSotrudniki->FieldByName("Код")->AsInteger();
        QCOMPARE(ReadBack(cs, R"(SELECT "Наименвание" FROM "Doljnosti" WHERE "Код" = ?)", {key}).toString(), QString("Грузчик"));
        QCOMPARE(CountRows(cs, "Salespeople", R"( WHERE "ФИО" = ?)", {"Кузнецов Пётр Ильич"}), 1);
        Count("pending rows kept and posted after the fault");
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }

    void serverStoppedAndStarted_data() { PgBackends(); }
    void serverStoppedAndStarted()
    {
        REQUIRE_TEST_PG();
        REQUIRE_PART(PrivatePgServer::Possible(), PrivatePgServer::Part());
        QFETCH(QString, backend);
        if (!m_server) {
            m_server = std::make_unique<PrivatePgServer>();
            QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
            QCOMPARE(InstallMagazin(m_server->connectionString(false)), QString());
        }
        PrivatePgServer &server = *m_server;
        const QString cs = server.connectionString(backend == "odbc-pg");
        const QString secret = server.password();
        auto dm = OpenDataModule(cs);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        const QString goodsName = "Холодильник " + backend;
        const QString supplierName = "Поставщик " + backend;

        dm->ADOTovary->Next();
        const int goodsKey = dm->ADOTovary->FieldByName("Код")->AsInteger();
        dm->ADOTovary->Edit();
        dm->ADOTovary->FieldByName("Наименование")->SetAsString(goodsName);
        dm->ADOTovary->FieldByName("Цена")->SetAsString("41990");
        dm->ADOTPostavshiki->Append();
        dm->ADOTPostavshiki->FieldByName("Name")->SetAsString(supplierName);
        dm->ADOTPostavshiki->FieldByName("Telephone")->SetAsString("4951234");
        dm->QueryProizvoditel->Close();

        QVERIFY2(server.Stop(), qPrintable(server.error()));
        Count("faults injected: server stopped and started");
        EXPECT_CONNECTION_FAILURE(dm->ADOTovary->Post(), secret);
        EXPECT_CONNECTION_FAILURE(dm->ADOTPostavshiki->Post(), secret);
        // Each further use tries to open the connection again, and fails the same way.
        EXPECT_CONNECTION_FAILURE(dm->ADOTovary->Post(), secret);
        EXPECT_CONNECTION_FAILURE(dm->ADOTSotrudniki->Delete(), secret);
        EXPECT_CONNECTION_FAILURE(dm->QueryTovary->Refresh(), secret);
        EXPECT_CONNECTION_FAILURE(dm->QueryProizvoditel->Open(), secret);
        // Moving to another row posts the edited one first, so it fails too and stays put.
        EXPECT_CONNECTION_FAILURE(dm->ADOTovary->Next(), secret);
        EXPECT_CONNECTION_FAILURE(dm->SearchTovary("Т"), secret);
        // What needs no server goes on working: a search on a dataset with nothing pending.
        dm->SearchSotrudniki("П");
        QVERIFY(dm->ADOTSotrudniki->FieldByName("ФИО")->AsString().startsWith("П"));

        QCOMPARE(dm->ADOTovary->State(), TDataSetState::dsEdit);
        QCOMPARE(dm->ADOTovary->FieldByName("Код")->AsInteger(), goodsKey);
        QCOMPARE(dm->ADOTovary->FieldByName("Наименование")->AsString(), goodsName);
        QCOMPARE(dm->ADOTovary->FieldByName("Цена")->AsInteger(), 41990);
        QCOMPARE(dm->ADOTPostavshiki->State(), TDataSetState::dsInsert);
        QCOMPARE(dm->ADOTPostavshiki->FieldByName("Name")->AsString(), supplierName);
        QVERIFY(dm->QueryTovary->Active());

        QVERIFY2(server.Start(), qPrintable(server.error()));
        dm->ADOTovary->Post();
        dm->ADOTPostavshiki->Post();
        dm->QueryProizvoditel->Open();
        dm->QueryTovary->Refresh();
        Count("pending rows kept and posted after the fault", 2);
        QCOMPARE(ReadBack(cs, R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = ?)", {goodsKey}).toString(), goodsName);
        QCOMPARE(CountRows(cs, "Supplier", R"( WHERE "Name" = ?)", {supplierName}), 1);
        QVERIFY(dm->QueryProizvoditel->RecordCount() > 0);

        // Stopped and started while the program was idle: the first use meets the cut session
        // and says so; it is not run again by itself; the next one works.
        QVERIFY2(server.Stop(), qPrintable(server.error()));
        QVERIFY2(server.Start(), qPrintable(server.error()));
        Count("faults injected: server stopped and started");
        dm->ADOTovary->Edit();
        dm->ADOTovary->FieldByName("Цена")->SetAsString("39990");
        const QString first = ErrorOf([&] { dm->ADOTovary->Post(); });
        if (!first.isEmpty()) {
            QVERIFY2(IsConnectionFailure(first), qPrintable(first));
            QCOMPARE(ReadBack(cs, R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = ?)", {goodsKey}).toInt(), 41990);
            Count("operations failed cleanly while the server was away");
            dm->ADOTovary->Post();
        }
        QCOMPARE(ReadBack(cs, R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = ?)", {goodsKey}).toInt(), 39990);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }

    // Another session holds a lock: the statement gives up after the command timeout with the
    // provider's text, the row stays pending, and posts once the lock is gone.
    void lockHeldByAnotherSession_data() { Backends::AddRows(); }
    void lockHeldByAnotherSession()
    {
        QFETCH(QString, backend);
        DemoMagazin db(backend);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        auto dm = OpenDataModule(db.connectionString());
        dm->ADOConnection1->Close();
        dm->ADOConnection1->SetCommandTimeout(std::chrono::milliseconds(500));   // taken at the next open

        TADOConnection other;
        other.SetConnectionString(db.connectionString());
        other.Open();
        QSqlDatabase otherDb = other.Database();
        QVERIFY(otherDb.transaction());
        if (db.isSqlite())
            other.Execute(R"(UPDATE "Tovary" SET "Цена" = "Цена" WHERE "Код" = 1)");   // takes the write lock
        else
            other.Execute(R"(LOCK TABLE "Tovary" IN ACCESS EXCLUSIVE MODE)");
        Count("faults injected: lock held by another session");

        dm->ADOTovary->Edit();
        dm->ADOTovary->FieldByName("Цена")->SetAsString("30000");
        const QString failure = ErrorOf([&] { dm->ADOTovary->Post(); });
        const QString expected = db.isSqlite() ? "database is locked" : "canceling statement due to statement timeout";
        QVERIFY2(failure.contains(expected), qPrintable(failure));
        Count("operations failed cleanly while the server was away");
        QCOMPARE(dm->ADOTovary->State(), TDataSetState::dsEdit);
        QCOMPARE(dm->ADOTovary->FieldByName("Цена")->AsInteger(), 30000);
        QVERIFY(otherDb.rollback());
        dm->ADOTovary->Post();
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").toInt(), 30000);
        Count("pending rows kept and posted after the fault");
    }

    // A server that takes the connection and never answers: the open gives up after the
    // connection timeout instead of hanging.
    void silentServerTimesOut_data()
    {
        QTest::addColumn<bool>("odbc");
        QTest::newRow("QPSQL") << false;
        // psqlODBC is registered by scripts/run-tests, which starts the test PostgreSQL too.
        if (TestParts::Need(TestParts::HaveTestPg(), TestParts::TestPgMissing(), "the psqlODBC row"))
            QTest::newRow("psqlODBC") << true;
    }
    void silentServerTimesOut()
    {
        QFETCH(bool, odbc);
        SilentServer silent;
        QVERIFY(silent.Port() > 0);
        QString cs = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=Magazin;"
                                    "User ID=shop;Password=silent-secret-5521")
                         .arg(silent.Port());
        if (odbc)
            cs += ";Driver=" + TestPg::odbcDriver();
        TADOConnection connection;
        connection.SetConnectionString(cs);
        connection.SetConnectionTimeout(std::chrono::seconds(1));
        Count("faults injected: silent server");
        QElapsedTimer elapsed;
        elapsed.start();
        const QString failure = ErrorOf([&] { connection.Open(); });
        QVERIFY2(failure.contains("timeout expired"), qPrintable(failure));
        // The 15 s default gives the same text: the 1 s setting must be what ended the wait
        // (libpq waits at least 2 s; the bound leaves room for a busy machine).
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString("gave up after %1 ms").arg(elapsed.elapsed())));
        QVERIFY(!failure.contains("silent-secret-5521"));
        QVERIFY(!connection.Connected());
        Count("operations failed cleanly while the server was away");
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstServerLoss)
#include "tst_serverloss.moc"
