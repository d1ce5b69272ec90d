#include "TForm.h"

#include "TApplication.h"
#include "TFormBinder.h"
#include "TScreenFit.h"
#include "TWindowManagerHints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWindow>

#include <stdexcept>

// "MS Sans Serif" is not on Linux desktops. Liberation Sans keeps its widths (the stated
// control sizes were made for them, so captions fit); DejaVu Sans, wider, is the last resort.
QFont TForm::WindowFont()
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setFont(WindowFont());
    // The colours are the style's and the desktop's, each background with its own text colour,
    // so that a dark theme stays readable.
    setAutoFillBackground(true);
}

void TForm::Loaded()
{
    SetBounds(property("left").toInt(), property("top").toInt(), width(), height());
    m_layout.Record(this);
    m_layout.Apply(size());
    TFormBinder::Bind(this);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    m_outerSize = QSize(width, height);
    m_outerSizeApplied = false;
    resize(m_outerSize);
    move(left, top);
    if (isVisible())
        ApplyOuterSize();
}

// The frame is known only once the window manager has framed the window; until then the
// client area takes the whole outer size.
void TForm::ApplyOuterSize()
{
    if (m_outerSizeApplied || !m_outerSize.isValid() || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    m_outerSizeApplied = true;
    resize(m_outerSize.shrunkBy(frame));
}

// Before the window is mapped, so that the window manager places it where it fits.
void TForm::FitOnScreen()
{
    if (!m_outerSize.isValid())
        return;
    const QRect outer(pos(), m_outerSizeApplied ? frameGeometry().size() : m_outerSize);
    const QRect fitted = TScreenFit::Fit(outer, TScreenFit::AvailableFor(this, outer));
    if (fitted == outer)
        return;
    if (fitted.size() != outer.size()) {
        m_outerSize = fitted.size();
        m_outerSizeApplied = false;
        resize(m_outerSize);
        ApplyOuterSize();
    }
    move(fitted.topLeft());
}

void TForm::Show()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

int TForm::ShowModal()
{
    if (isVisible())
        throw std::runtime_error("Cannot make a visible window modal");
    m_modalResult = mrNone;
    // The window that opened it: the modal window stays in front of it.
    QPointer<QWidget> previouslyActive = Application ? Application->BoxOwner() : QApplication::activeWindow();
    m_transientFor = previouslyActive;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
    if (isVisible())
        hide();
    setWindowModality(Qt::NonModal);
    m_transientFor = nullptr;
    // The window that was active before the modal run is active again.
    if (previouslyActive && previouslyActive->isVisible()) {
        if (Application)
            Application->BoxClosed(previouslyActive);
        previouslyActive->activateWindow();
    }
    return m_modalResult;
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (m_modalLoop && result != mrNone)
        close();
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (m_modalLoop && m_modalResult == mrNone)
        m_modalResult = mrCancel;
    if (Application && Application->MainForm() == this) {
        if (!Application->CloseQuery()) {
            event->ignore();
            return;
        }
        Application->Terminate();
    }
    event->accept();
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab, the keyboard's way out of a grid that is typed into, moves on from any control.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier))) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising sends a hide event too, but leaves the window visible.
    if (m_modalLoop && !isVisible())
        m_modalLoop->quit();
}

void TForm::setVisible(bool visible)
{
    if (visible && !isVisible())
        FitOnScreen();
    QWidget::setVisible(visible);
    if (visible && OwnerWindow())
        TWindowManagerHints::AfterMap(this, m_transientFor);
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event of our own comes before the window is mapped; a spontaneous one after.
    if (!event->spontaneous() && OwnerWindow())
        TWindowManagerHints::BeforeMap(this);
    ApplyOuterSize();
}

QWidget *TForm::OwnerWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void TForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    ApplyOuterSize();
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layout.Apply(event->size());
}

void TForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && Application && Application->MainForm() == this)
        FollowMainFormState();
}

void TForm::FollowMainFormState()
{
    if (isMinimized()) {
        for (TForm *form : findChildren<TForm *>(Qt::FindDirectChildrenOnly)) {
            if (form->isVisible() && !form->isMinimized()) {
                m_minimisedWithMain.append(form);
                form->setWindowState(form->windowState() | Qt::WindowMinimized);
            }
        }
        return;
    }
    for (const QPointer<TForm> &form : std::as_const(m_minimisedWithMain)) {
        if (form && form->isVisible())
            form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    }
    m_minimisedWithMain.clear();
}
