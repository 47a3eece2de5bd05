/*
 * Asks the X server, in up to two blocking round trips, whether its root window carries a window
 * manager's mark, and answers true unasked without an X connection.
 */
#include "platform/ui/detail/WindowManager.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace plat::ui::detail {

bool DesktopMinimizesWindows()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* connection = x11->connection();
    // A running window manager names its check window on the root (EWMH).
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 means only-if-exists: a name nobody has interned yields XCB_ATOM_NONE, so no window
    // can carry the property.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(kName)), kName), nullptr);
    bool managed = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // An absent property or one of another type gives length 0, a failed request a null reply.
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        managed = property && xcb_get_property_value_length(property) > 0;
        std::free(property);
    }
    // The caller owns xcb replies; free accepts the null of a failed request.
    std::free(atom);
    return managed;
}

}  // namespace plat::ui::detail
