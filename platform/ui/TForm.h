#pragma once

#include "TControlLayout.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QEventLoop;

// Results of a modal run.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A top-level window built from a Qt Designer form. Created hidden at its stated screen
// position and outer size; closing it hides it, closing the main form ends the program once
// what is pending in the datasets is saved (TApplication::CloseQuery).
// Minimising the main form minimises the program's other windows too; they come back with it.
// A form created with a parent (the application gives every later form the main form) is
// owned by that window and left off the taskbar; it is transient for no window, so that any
// window of the program comes to the front when clicked, except while it is shown modally:
// then it stays in front of the window that opened it.
//
// A window whose stated place or size does not fit the screen it is shown on is moved onto it,
// and shrunk only where it must be (TScreenFit).
//
// A derived form calls setupUi(this) and then Loaded(). The .ui file's root widget carries the
// outer size as its geometry and the screen position as the dynamic properties "left" and "top";
// its controls keep their stated places inside the client area (TControlLayout), a control with
// the property "align" set to "bottom" along the bottom edge.
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    // Visible, in front, active; on a visible window only in front and active.
    void Show();
    // Shows the form application-modal and returns, when it closes, its modal result.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    // A non-zero result closes a form shown modally.
    void SetModalResult(int result);

    // Screen position and outer size (the window frame included where there is one).
    void SetBounds(int left, int top, int width, int height);

    void setVisible(bool visible) override;

    // The font of the program's windows.
    static QFont WindowFont();

protected:
    // Applies what the .ui declared beyond uic's reach: the screen position, the places of the
    // controls and their data bindings.
    void Loaded();

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *OwnerWindow() const;
    void ApplyOuterSize();
    void FitOnScreen();
    void FollowMainFormState();

    TControlLayout m_layout;
    QSize m_outerSize;
    bool m_outerSizeApplied = false;
    int m_modalResult = mrNone;
    QEventLoop *m_modalLoop = nullptr;
    QPointer<QWidget> m_transientFor;
    // On the main form: the windows it minimised along with itself, to restore with it.
    QList<QPointer<TForm>> m_minimisedWithMain;
};
