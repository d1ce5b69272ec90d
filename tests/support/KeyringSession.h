#pragma once

#include <QByteArray>
#include <QString>

// A real keyring for a test: runs one test function of the running test program again inside
// a D-Bus session of its own, with an unlocked gnome-keyring whose files live in a given home.
//
//     void keyring()
//     {
//         if (KeyringSession::Inside())
//             return keyringInSession();
//         REQUIRE_PART(KeyringSession::Missing().isEmpty(), KeyringSession::Missing());
//         QVERIFY(KeyringSession::Passed("keyring", home, "PASS   : TstX::keyring()", &output));
//     }
class KeyringSession
{
public:
    // Whether this process is the run inside the session.
    static bool Inside();
    // What this machine lacks for a session (dbus-run-session, gnome-keyring-daemon, with the
    // packages that bring them), or empty.
    static QString Missing();
    // Runs the test function inside a session; true when the run ended with status 0 and its
    // output (kept in output) holds passLine. MAGAZIN_PASSWORD is not passed on.
    static bool Passed(const QString &testFunction, const QString &home, const QByteArray &passLine, QByteArray *output);
};
