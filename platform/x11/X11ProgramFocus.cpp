#include "platform/x11/X11ProgramFocus.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace corvane {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

bool holdsInputFocus(const QWidget& window) {
    const QWidget* top = window.window();
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return top->isActiveWindow();
    const QWindow* native = top->windowHandle();
    if (!native || !top->isVisible())
        return false;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t wanted = static_cast<xcb_window_t>(native->winId());
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus)
        return false;
    // From the focus window up to the root: the focus may sit on a child of the top-level window.
    xcb_window_t w = focus->focus;
    while (w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (w == wanted)
            return true;
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || w == tree->root)
            return false;
        w = tree->parent;
    }
    return false;
}

} // namespace corvane
