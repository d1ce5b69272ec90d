// No wait for the database goes past its timeout: a network that goes silent in the middle of a
// session, a server that takes the connection and never answers at the start, a SQLite file that
// another program holds locked at the start. The window is given back with a message, the busy
// cursor shows while it waits, what was typed stays, and the start shows its boxes after the
// connection timeout once, not once per dataset.
#include "support/ProgramFolders.h"
#include "support/Reliability.h"
#include "support/RunProgram.h"

#include "data/DM.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/dataset/TField.h"
#include "support/ApplicationTestMain.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/FaultProxy.h"
#include "support/TestParts.h"
#include "support/UserInput.h"
#include "platform/db/connection/TTransaction.h"
#include "platform/db/dataset/TDataModule.h"

#include <QScopeGuard>
#include <QTest>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Reliability;

namespace {

// Generous bounds: what the waits must stay well below. Without the limits they last for ever
// (a silent network) or twelve times the timeout (one wait per dataset at the start).
constexpr qint64 SilentSaveBoundMs = 30000;
constexpr qint64 StartBoundMs = 30000;

QByteArray ServerSettings(const QString &dataSource, const QString &database)
{
    return "[Connection]\nProvider=PostgreSQL\nDataSource=\"" + dataSource.toUtf8() + "\"\nInitialCatalog=\""
        + database.toUtf8() + "\"\nUserID=shop\nConnectTimeout=2\n";
}

// Looks at the mouse cursor from another thread while the window's thread is held up.
class CursorWatch
{
public:
    CursorWatch()
        : m_thread([this] {
              while (!m_stop) {
                  const QCursor *cursor = QGuiApplication::overrideCursor();
                  if (cursor && cursor->shape() == Qt::WaitCursor)
                      m_sawWait = true;
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          })
    {
    }
    ~CursorWatch() { Stop(); }
    bool SawWaitCursor()
    {
        Stop();
        return m_sawWait;
    }

private:
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_sawWait = false;
    std::thread m_thread;
};

// Starts the program on its settings: well within the bound it shows the main window and a
// box with the text for the connection and each of the eleven datasets.
void StartShowsEveryBox(const QString &text)
{
    QElapsedTimer started;
    started.start();
    const ProgramRunResult run = RunProgram();
    QVERIFY2(started.elapsed() < StartBoundMs, qPrintable(QString::number(started.elapsed())));
    QVERIFY(run.mainWindowShown);
    QCOMPARE(run.errors.size(), 12);
    for (const QString &error : run.errors)
        QVERIFY2(error.contains(text), qPrintable(error));
}

int SocketOption(int socket, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(socket, level, option, &value, &length) == 0 ? value : -1;
}

} // namespace

class TstTimeouts : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { PrintFigures(); }

    // The network goes silent while a row is being edited: the save gives up after the command
    // timeout (and a little) with a message that says so, the row stays as typed, and once the
    // network is back the same save connects again and stores it.
    void silentNetworkMidSession()
    {
        REQUIRE_TEST_PG();
        DemoMagazin db("pg");
        QVERIFY2(db.ok(), qPrintable(db.error()));
        FaultProxy network(TestPg::port());
        TConnectionString cs(db.connectionString());
        cs.SetValue("Data Source", "127.0.0.1," + QString::number(network.Port()));
        auto dm = OpenDataModule(cs.ToString());
        dm->ADOConnection1->Close();
        dm->ADOConnection1->SetCommandTimeout(std::chrono::seconds(2));   // taken at the next open
        dm->ADOConnection1->Open();
        TDataSet &goods = *dm->ADOTovary;
        goods.Edit();
        goods.FieldByName("Наименование")->SetAsString("Телевизор без сети");
        network.SetSilent(true);
        Count("faults injected: network gone silent");

        CursorWatch cursor;
        QElapsedTimer waited;
        waited.start();
        const QString failure = ErrorOf([&] { goods.Post(); });
        QVERIFY2(waited.elapsed() < SilentSaveBoundMs, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(cursor.SawWaitCursor());
        QVERIFY2(failure.startsWith("The database did not answer within 4 s"), qPrintable(failure));
        QVERIFY(!failure.contains(TestPg::password()));
        QCOMPARE(goods.State(), TDataSetState::dsEdit);
        QCOMPARE(goods.FieldByName("Наименование")->AsString(), QString("Телевизор без сети"));
        QVERIFY(!QGuiApplication::overrideCursor());
        Count("operations failed cleanly while the server was away");

        network.SetSilent(false);
        goods.Post();
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(),
                 QString("Телевизор без сети"));
        Count("pending rows kept and posted after the fault");
    }

    // The network goes silent while a refresh reads in the background, on connections of its
    // own: one box comes once nothing has come for the command timeout and a little, and it says
    // that time; the rows shown stay.
    void silentNetworkDuringBackgroundRefresh()
    {
        REQUIRE_TEST_PG();
        DemoMagazin db("pg");
        QVERIFY2(db.ok(), qPrintable(db.error()));
        FaultProxy network(TestPg::port());
        TConnectionString cs(db.connectionString());
        cs.SetValue("Data Source", "127.0.0.1," + QString::number(network.Port()));
        auto dm = OpenDataModule(cs.ToString());
        dm->ADOConnection1->Close();
        dm->ADOConnection1->SetCommandTimeout(std::chrono::seconds(2));   // taken at the next open
        dm->ADOConnection1->Open();
        TDataSet &goods = *dm->ADOTovary;
        const int rows = goods.RecordCount();
        QStringList reported;
        TDataModule::SetErrorSink([&](const QString &text) { reported << text; });
        auto sink = qScopeGuard([] { TDataModule::SetErrorSink({}); });
        // The goods held by another session, so that the refresh's read waits for the server.
        TADOConnection holder;
        holder.SetConnectionString(db.connectionString());
        TTransaction held(holder);
        holder.Execute(R"(LOCK TABLE "Tovary" IN ACCESS EXCLUSIVE MODE)");

        QElapsedTimer waited;
        waited.start();
        goods.BeginRefresh();
        QElapsedTimer reading;
        reading.start();
        while (ReadBack(db.connectionString(), "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                               "AND datname = current_database()").toInt() == 0) {
            QVERIFY2(reading.elapsed() < 10000, "the refresh's read did not reach the server");
            QTest::qWait(20);
        }
        network.SetSilent(true);
        Count("faults injected: network gone silent");
        QVERIFY(User::WaitForBackgroundWork(SilentSaveBoundMs));
        const qint64 elapsed = waited.elapsed();
        QVERIFY2(elapsed >= 4000 && elapsed < 4000 + 6000, qPrintable(QString::number(elapsed) + reported.join("|")));
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported.first().startsWith("The database did not answer within 4 s"), qPrintable(reported.first()));
        QCOMPARE(goods.RecordCount(), rows);
        QVERIFY(!goods.Refreshing());
        Count("operations failed cleanly while the server was away");
    }

    // A server that takes the connection and never says a word: the start waits the connection
    // timeout once, then shows a box for the connection and each dataset, without connecting
    // again for each of them.
    void startWithAServerThatDoesNotAnswer()
    {
        FaultProxy silent(1);
        silent.SetSilent(true);
        ProgramFolders folders;
        QVERIFY(folders.WriteSettings(ServerSettings("127.0.0.1," + QString::number(silent.Port()), "Magazin")));
        ScopedVariable password("MAGAZIN_PASSWORD", "silent-server-secret");
        Count("faults injected: silent server");
        StartShowsEveryBox("timeout expired");
        QCOMPARE(silent.Connections(), 1);
    }

    // Another program holds the SQLite file locked: the start waits the connection timeout, not
    // the command timeout once per dataset, and says the database is locked.
    void startWithALockedFile()
    {
        DemoMagazin db("sqlite");
        QVERIFY2(db.ok(), qPrintable(db.error()));
        TADOConnection other;
        other.SetConnectionString(db.connectionString());
        other.Execute("PRAGMA journal_mode = DELETE");
        other.Execute("BEGIN EXCLUSIVE");
        ProgramFolders folders;
        QVERIFY(folders.WriteSettings("[Connection]\nProvider=SQLite\nDataSource=\"" + QFile::encodeName(db.sqlite()->path())
                                      + "\"\nConnectTimeout=2\n"));
        Count("faults injected: lock held by another session");
        StartShowsEveryBox("database is locked");
        other.Execute("ROLLBACK");
    }

    // The connection's socket carries the limits for a network that goes silent: keepalives,
    // and a user timeout of the command timeout for data that is never acknowledged.
    void socketCarriesTheNetworkLimits()
    {
        REQUIRE_TEST_PG();
        TestPg pg;
        QVERIFY2(pg.ok(), qPrintable(pg.error()));
        TADOConnection connection;
        connection.SetConnectionString(pg.connectionString());
        connection.Open();
        const int socket = connection.Dialect().Socket(connection.Database());
        QVERIFY(socket >= 0);
        QCOMPARE(SocketOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT), int(connection.CommandTimeout().count()));
        QCOMPARE(SocketOption(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(SocketOption(socket, IPPROTO_TCP, TCP_KEEPIDLE), 5);
        QCOMPARE(SocketOption(socket, IPPROTO_TCP, TCP_KEEPINTVL), 5);
        QCOMPARE(SocketOption(socket, IPPROTO_TCP, TCP_KEEPCNT), 3);
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstTimeouts)
#include "tst_timeouts.moc"
