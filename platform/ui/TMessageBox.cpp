#include "TMessageBox.h"

#include "TApplication.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {

std::function<bool(const QString &)> &ConfirmBoxAnswer()
{
    static std::function<bool(const QString &)> answer;
    return answer;
}

QString ApplicationTitle()
{
    return Application ? Application->Title() : QGuiApplication::applicationDisplayName();
}

} // namespace

void ErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool ConfirmBox(const QString &message)
{
    if (ConfirmBoxAnswer())
        return ConfirmBoxAnswer()(message);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), message,
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    // A box without a parent is centred on the screen.
    return box.exec() == QMessageBox::Ok;
}

void SetConfirmBoxAnswer(std::function<bool(const QString &)> answer)
{
    ConfirmBoxAnswer() = std::move(answer);
}
