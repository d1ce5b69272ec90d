#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one error type of the data layer. The message is the final text shown to the user.
class EDatabaseError : public std::exception
{
public:
    explicit EDatabaseError(const QString &message);

    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A wait that got no answer within its limit (the server, or the network to it, went silent):
// asking again at once would only wait as long again.
class ENoAnswer : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
