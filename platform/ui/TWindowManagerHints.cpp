/*
 * Writes X11 window properties through Qt's own xcb connection, to keep windows off the taskbar
 * and tie them to an owner window. The work is split around the mapping: BeforeMap edits the state
 * property directly, while AfterMap sets the transient parent and sends the state as a request.
 * Without xcb support or an X11 connection, only Qt's transient parent is set.
 */
#include "TWindowManagerHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if MAGAZIN_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace {

#if MAGAZIN_HAVE_XCB

// Null when there is no application object or Qt runs on another platform, which callers take as
// nothing to do.
xcb_connection_t *X11Connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply on each call; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// _NET_WM_STATE of a window that is not mapped yet is the client's to write; the states Qt
// writes there are kept.
void AddSkipTaskbarToUnmapped(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    std::vector<xcb_atom_t> atoms;
    // A missing property, or one of another type, leaves the list empty, and the state is then
    // written with the one atom.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length is in bytes, so 8 bytes are two atoms.
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    if (std::find(atoms.begin(), atoms.end(), skip) != atoms.end())
        return;
    atoms.push_back(skip);
    // Replaces the whole property, which is why the atoms read above are written back along with
    // the new one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
}

// Once mapped, the window manager owns _NET_WM_STATE and is asked through the root window.
void AskForSkipTaskbar(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root)
{
    // Zero-initialised, so the fields not set below, such as the second state atom, go out as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(connection, "_NET_WM_STATE");
    event.data.data32[0] = 1; // _NET_WM_STATE_ADD
    event.data.data32[1] = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    event.data.data32[3] = 1; // from a normal application
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
}

#endif

} // namespace

void TWindowManagerHints::BeforeMap(QWidget *window)
{
#if MAGAZIN_HAVE_XCB
    if (xcb_connection_t *connection = X11Connection()) {
        // winId() creates the native window if there is none yet, so there is a window to write
        // to.
        AddSkipTaskbarToUnmapped(connection, xcb_window_t(window->winId()));
        xcb_flush(connection);
    }
#else
    Q_UNUSED(window);
#endif
}

void TWindowManagerHints::AfterMap(QWidget *window, const QWidget *transientFor)
{
    // Without a native window there is nothing to tie to an owner.
    if (!window->windowHandle())
        return;
    QWindow *parent = transientFor && transientFor->windowHandle() ? transientFor->windowHandle() : nullptr;
    window->windowHandle()->setTransientParent(parent);
#if MAGAZIN_HAVE_XCB
    if (xcb_connection_t *connection = X11Connection()) {
        // Qt writes WM_TRANSIENT_FOR for dialogs only, and clears it on every map of a plain
        // window, hence after the map.
        const xcb_window_t x11Window = xcb_window_t(window->winId());
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (parent) {
            const xcb_window_t owner = xcb_window_t(parent->winId());
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, x11Window, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &owner);
        } else {
            // Removes an owner left from an earlier showing, so that the window stacks on its own.
            xcb_delete_property(connection, x11Window, XCB_ATOM_WM_TRANSIENT_FOR);
        }
        AskForSkipTaskbar(connection, x11Window, root);
        // xcb buffers requests; the flush sends them now.
        xcb_flush(connection);
    }
#endif
}
