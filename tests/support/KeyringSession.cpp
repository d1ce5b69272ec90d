/*
 * Starts the running test program again as a child under dbus-run-session, beside an unlocked
 * keyring daemon, and judges it by exit status and output. An environment variable set for the
 * child lets Inside tell the two runs apart.
 */
#include "KeyringSession.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {
const QString kInside = QStringLiteral("MAGAZIN_TEST_IN_KEYRING_SESSION");
} // namespace

bool KeyringSession::Inside()
{
    return qEnvironmentVariableIsSet(kInside.toLatin1().constData());
}

QString KeyringSession::Missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        return QStringLiteral("dbus-run-session and gnome-keyring-daemon (packages dbus-daemon, gnome-keyring)");
    return {};
}

bool KeyringSession::Passed(const QString &testFunction, const QString &home, const QByteArray &passLine, QByteArray *output)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kInside, QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    // The caller's own bus address is not handed down, so the child does not inherit a way to the
    // real session's keyring.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("MAGAZIN_PASSWORD"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // After sh -c and its script, the next words become $0 and $1: the test program and the
    // function to run. exec replaces the shell, so the exit status is the test's own.
    child.start(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("eval \"$(printf test-unlock | gnome-keyring-daemon --unlock --components=secrets)\" "
                                "&& exec \"$0\" \"$1\""),
                 QCoreApplication::applicationFilePath(), testFunction});
    const bool finished = child.waitForFinished(240000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    *output = child.readAll();
    // Status 0 is not enough: Qt Test also exits with 0 when the function was skipped, hence the
    // search for passLine.
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && output->contains(passLine);
}
