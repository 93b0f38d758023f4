#include "platform/x11/X11FocusedTarget.h"

#include "platform/EventLoop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <deque>

namespace corvane {

namespace {

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

bool hasWmState(Display* d, Window w, Atom wmState) {
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, wmState, 0, 0, False, AnyPropertyType, &actual, &format, &n, &after, &data) != Success)
        return false;
    if (data)
        XFree(data);
    return actual != None;
}

// A window manager holds the root's substructure redirection (also while it is stopped).
bool windowManagerRuns(Display* d) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, DefaultRootWindow(d), &a) && (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// The parent of a window; 0 when the server does not know the window.
Window parentOf(Display* d, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// The client window inside a top-level window of the root (a frame): the window itself when it
// carries WM_STATE, else the first one below it that does, nearest first.
Window clientInside(Display* d, Window top, Atom wmState) {
    std::deque<Window> next{top};
    for (int looked = 0; !next.empty() && looked < 256; ++looked) {
        const Window w = next.front();
        next.pop_front();
        if (hasWmState(d, w, wmState))
            return w;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            continue;
        next.insert(next.end(), children, children + n);
        if (children)
            XFree(children);
    }
    return 0;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

} // namespace

unsigned long x11FocusedClient(Display* d) {
    const Window root = DefaultRootWindow(d);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const bool managed = windowManagerRuns(d);
    Window client = 0;
    if (focus == PointerRoot) {
        // The server sends the keys to the window under the pointer.
        Window rootBack = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d, root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) || child == None)
            return 0;
        client = managed ? clientInside(d, child, wmState) : child;
    } else if (focus != None && focus != root) {
        Window withState = 0;
        Window top = 0;
        for (Window w = focus; w != 0 && w != root;) {
            // Under a window manager the nearest window with WM_STATE is the client; whether it
            // is on the screen is asked below.
            if (managed && hasWmState(d, w, wmState)) {
                withState = w;
                break;
            }
            const Window parent = parentOf(d, w);
            if (parent == 0)
                return 0; // gone while asked about
            if (parent == root)
                top = w;
            w = parent;
        }
        client = managed ? withState : top;
    }
    return client != 0 && viewable(d, client) ? client : 0;
}

X11FocusedTarget::X11FocusedTarget() : m_display(XOpenDisplay(nullptr)) {}

X11FocusedTarget::~X11FocusedTarget() {
    if (m_display)
        XCloseDisplay(m_display);
}

std::uint64_t X11FocusedTarget::focusedClient() {
    if (!m_display)
        return 0;
    // A connection of its own: never asked while the program holds the server on another.
    checkNoServerGrab("the focus was asked on a connection of its own");
    // A window can go while it is asked about: its requests fail, and it is no target. (This
    // connection sends nothing else, so no earlier error is waiting.)
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const unsigned long client = x11FocusedClient(m_display);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // This connection selects no events; what the server sends it anyway is not kept.
    while (XPending(m_display) > 0) {
        XEvent e;
        XNextEvent(m_display, &e);
    }
    return client;
}

} // namespace corvane
