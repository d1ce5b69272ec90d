#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A PostgreSQL proxy on 127.0.0.1 that loses a reply on purpose: it passes every byte between
// the program and the test server's Unix socket (where the server speaks without TLS, so that
// the replies can be read; connect through it with encryption off), and once armed with a
// command tag ("COMMIT", "UPDATE 1"), drops the first reply that completes such a command and
// closes the connection. The server has done the work by then; the program only hears that the
// connection was lost.
class PgReplyCutter
{
public:
    explicit PgReplyCutter(const QByteArray &serverSocket);
    ~PgReplyCutter();
    PgReplyCutter(const PgReplyCutter &) = delete;
    PgReplyCutter &operator=(const PgReplyCutter &) = delete;

    int port() const { return m_port; }
    // A connection string to the test server's database through this proxy, encryption off;
    // through psqlODBC for the backend "odbc-pg", else through QPSQL.
    QString connectionString(const QString &database, const QString &backend) const;
    void cutReplyTo(const QByteArray &commandTag);
    // Whether an armed cut has happened.
    bool cut() const { return m_cut; }

private:
    void Serve();
    void Relay(int client);

    QByteArray m_serverSocket;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeup[2] = {-1, -1};
    std::mutex m_mutex;
    QByteArray m_tag;
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
    std::vector<std::thread> m_relays;   // one a connection
};
