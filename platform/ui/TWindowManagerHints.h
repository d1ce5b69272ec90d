#pragma once

class QWidget;

// Tells the window system how a window of the program stands to the others. Every window but
// the main one is left off the taskbar (_NET_WM_STATE_SKIP_TASKBAR on X11), so that the program
// has one taskbar button, the main window's; all are in one window group (Qt's client leader).
// A window is transient for the window given (WM_TRANSIENT_FOR on X11, the transient parent
// elsewhere), which a window manager keeps it in front of; without one it is transient for no
// window and stacks as any window does. Nothing happens without a window system.
class TWindowManagerHints
{
public:
    // Call while the window is about to be mapped (its show event): the state goes in with it.
    static void BeforeMap(QWidget *window);
    // Call once the window has been mapped: the window it is transient for (or none), and the
    // state again for a window manager that had not seen it yet.
    static void AfterMap(QWidget *window, const QWidget *transientFor);
};
