/*
 * Tries the named display once over XCB and turns the connection error into a short reason, empty
 * on success.
 */
#include "platform/x11/X11Display.h"

#include <xcb/xcb.h>

namespace corvane {

std::string xDisplayProblem(const std::string& displayName) {
    // On failure xcb_connect still returns a connection in an error state, so it is read and
    // disconnected either way.
    xcb_connection_t* connection = xcb_connect(displayName.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "that is not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    default:
        return "no X server accepts the connection there (is X running, and may this user use it?)";
    }
}

} // namespace corvane
