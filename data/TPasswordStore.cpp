/*
 * Hands out the database password from one process-wide slot first, and from the desktop keyring
 * when the slot is empty. The environment variable or Offer fills the slot, and Read empties it.
 * Keyring jobs are asynchronous, so Read and Store wait for them in a local event loop with a
 * timeout, which needs a QCoreApplication. Failures come back as a text through the optional
 * problem pointer.
 */
#include "TPasswordStore.h"

#include "DataMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#ifdef MAGAZIN_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {

void SetProblem(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
}

#ifdef MAGAZIN_HAVE_KEYCHAIN

struct TKeyringAnswer
{
    // Stays false when the timeout ends the wait, which tells a silent keyring from one that
    // answered with an error; error means nothing until this is true.
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Runs one keyring job to its end, or until the timeout. The job deletes itself when it
// finishes, also after a timeout; the connection to it ends with the local event loop.
TKeyringAnswer RunJob(QKeychain::Job *job, const std::function<QString()> &readText)
{
    TKeyringAnswer answer;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        answer.answered = true;
        answer.error = job->error();
        answer.errorString = job->errorString();
        // The text is read inside the handler, while the job still exists; after finishing it
        // deletes itself. Store passes an empty function, as a write has nothing to read back.
        if (answer.error == QKeychain::NoError && readText)
            answer.text = readText();
        loop.quit();
    });
    // The loop is the timer's context object, so a timer still pending when RunJob returns is
    // dropped with the loop.
    QTimer::singleShot(TPasswordStore::KeyringTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() then came before exec() and had no effect, so
    // entering the loop would wait for the whole timeout. While it runs, clicks and keys are held
    // back, so the user cannot start another action in the middle of this one.
    if (!answer.answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

QString Describe(const TKeyringAnswer &answer, const QString &account)
{
    // Tested before the error code, which still has its default after a timeout. The message takes
    // seconds: 5000 ms gives 5.
    if (!answer.answered)
        return DataMessages::KeyringTimedOut().arg(TPasswordStore::KeyringTimeoutMs / 1000);
    switch (answer.error) {
    case QKeychain::EntryNotFound:
        return DataMessages::KeyringEntryMissing().arg(account, TPasswordStore::ServiceName());
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return DataMessages::KeyringLocked().arg(answer.errorString);
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
    default:
        return DataMessages::KeyringUnavailable().arg(answer.errorString);
    }
}

#endif

// The environment's password, once taken out of the environment.
std::optional<QString> &TakenPassword()
{
    static std::optional<QString> password;
    return password;
}

QString NoKeyringHere()
{
    // Without an application object there is no event loop to wait in. With one, the callers get
    // here only when keyring support is not compiled in.
    if (!QCoreApplication::instance())
        return DataMessages::KeyringNeedsApplication();
    return DataMessages::KeyringNotBuiltIn();
}

} // namespace

QString TPasswordStore::AccountName(const QString &userID, const QString &dataSource)
{
    return userID + u'@' + dataSource;
}

void TPasswordStore::TakeFromEnvironment()
{
    const QByteArray name = EnvironmentVariable().toLatin1();
    char *value = std::getenv(name.constData());
    if (!value)
        return;
    // getenv points into the environment block itself, so the text is copied before it is blanked.
    // A variable set to nothing still fills the slot, with an empty password.
    TakenPassword() = QString::fromLocal8Bit(value);
    // Taking the variable out of the list leaves its text where it was, in the block that
    // /proc/<pid>/environ shows to every process of the user: blank it there first.
    explicit_bzero(value, std::strlen(value));
    qunsetenv(name.constData());
}

std::optional<QString> TPasswordStore::TakenFromEnvironment()
{
    // Once the variable is gone this call changes nothing, so asking repeatedly leaves the slot as
    // it was.
    TakeFromEnvironment();
    return TakenPassword();
}

void TPasswordStore::Offer(const QString &password)
{
    TakenPassword() = password;
}

std::optional<QString> TPasswordStore::Read(const QString &account, QString *problem)
{
    TakeFromEnvironment();
    // The test is whether the slot is filled, not whether the text is empty, so an empty password
    // is returned too.
    if (std::optional<QString> taken = std::exchange(TakenPassword(), std::nullopt))
        return taken;
#ifdef MAGAZIN_HAVE_KEYCHAIN
    if (QCoreApplication::instance()) {
        auto *job = new QKeychain::ReadPasswordJob(ServiceName());
        job->setKey(account);
        const TKeyringAnswer answer = RunJob(job, [job] { return job->textData(); });
        if (answer.answered && answer.error == QKeychain::NoError)
            return answer.text;
        SetProblem(problem, Describe(answer, account));
        return std::nullopt;
    }
#endif
    SetProblem(problem, NoKeyringHere());
    return std::nullopt;
}

bool TPasswordStore::Store(const QString &account, const QString &password, QString *problem)
{
#ifdef MAGAZIN_HAVE_KEYCHAIN
    if (QCoreApplication::instance()) {
        auto *job = new QKeychain::WritePasswordJob(ServiceName());
        job->setKey(account);
        job->setTextData(password);
        const TKeyringAnswer answer = RunJob(job, {});
        if (answer.answered && answer.error == QKeychain::NoError)
            return true;
        SetProblem(problem, Describe(answer, account));
        return false;
    }
#else
    Q_UNUSED(account)
    Q_UNUSED(password)
#endif
    SetProblem(problem, NoKeyringHere());
    return false;
}
