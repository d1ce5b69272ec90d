#include "TMessageBox.h"

#include "TApplication.h"
#include "TForm.h"
#include "TMessageText.h"
#include "TWindowManagerHints.h"
#include "UiMessages.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace {

std::function<bool(const QString &)> &ConfirmBoxAnswer()
{
    static std::function<bool(const QString &)> answer;
    return answer;
}

// The box takes its final size only while it is being shown, so it is centred right after.
void CentreOnScreenOnceShown(QMessageBox &box)
{
    QTimer::singleShot(0, &box, [&box] {
        QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    });
}

// The box's text wraps inside it, long words too; the box keeps its own label (its text is what
// the box gives back and copies) but shows ours in its place.
void WrapTheText(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int index = label && grid ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    auto *text = new TMessageText(box.text(), &box);
    text->setObjectName(QStringLiteral("messageText"));
    text->setContentsMargins(label->contentsMargins());
    label->hide();
    grid->addWidget(text, row, column, rows, columns);
    // The text cannot be selected: Ctrl+C copies all of it, as it stands.
    auto *copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] { QGuiApplication::clipboard()->setText(box.text()); });
}

// A box of the program: the windows' font, only a close button in its frame, its text wrapped;
// while the program's windows are up it is one of them, off the taskbar, transient for and in
// front of the window that was active when it was asked for. When it closes, that window is
// active again with the focus where it was.
class TProgramBox
{
public:
    explicit TProgramBox(QMessageBox &box)
        : m_owner(Application ? Application->BoxOwner() : nullptr)
    {
        box.setTextFormat(Qt::PlainText);
        box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        box.setFont(m_owner ? m_owner->font() : TForm::WindowFont());
        if (m_owner)
            box.setPalette(m_owner->palette());
        WrapTheText(box);
        if (!m_owner)
            return;
        m_focus = m_owner->focusWidget();
        box.winId();
        if (m_owner->windowHandle())
            box.windowHandle()->setTransientParent(m_owner->windowHandle());
        TWindowManagerHints::BeforeMap(&box);
    }

    ~TProgramBox()
    {
        if (!m_owner || !m_owner->isVisible())
            return;
        if (Application)
            Application->BoxClosed(m_owner);
        m_owner->activateWindow();
        if (m_focus && m_focus->window() == m_owner && m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }

    TProgramBox(const TProgramBox &) = delete;
    TProgramBox &operator=(const TProgramBox &) = delete;

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_focus;
};

QString ApplicationTitle()
{
    return Application ? Application->Title() : QGuiApplication::applicationDisplayName();
}

} // namespace

void ErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok);
    const TProgramBox program(box);
    box.exec();
}

bool ConfirmBox(const QString &message)
{
    if (ConfirmBoxAnswer())
        return ConfirmBoxAnswer()(message);
    QMessageBox box(QMessageBox::Question, UiMessages::ConfirmTitle(), message,
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    CentreOnScreenOnceShown(box);
    const TProgramBox program(box);
    return box.exec() == QMessageBox::Ok;
}

void SetConfirmBoxAnswer(std::function<bool(const QString &)> answer)
{
    ConfirmBoxAnswer() = std::move(answer);
}
