#pragma once

class QWidget;

// Tells the window system that a window belongs to the program's main window: it is transient
// for it (kept in front of it, minimised with it) and left off the taskbar, so that the program
// has one taskbar button, the main window's. On X11 the window is transient for the program's
// window group, whose one other kind of member is the main window (WM_TRANSIENT_FOR), and has
// the state _NET_WM_STATE_SKIP_TASKBAR; other window systems get the main window as the
// transient parent, their own way of saying it. Nothing happens without a window system.
class TWindowManagerHints
{
public:
    // Call while the window is about to be mapped (its show event): the state goes in with it.
    static void BeforeMap(QWidget *window);
    // Call once the window has been mapped: the owner, and the state again for a window
    // manager that had not seen it yet.
    static void AfterMap(QWidget *window, QWidget *owner);
};
