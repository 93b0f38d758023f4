#include "platform/x11/X11FocusedTarget.h"

#include "platform/EventLoop.h"
#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <deque>

namespace corvane {

namespace {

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

// The client window the focus leads to, read as `focus` (FocusedTarget's rule); managed: whether a
// window manager runs.
Window clientOfFocus(Display* d, Window focus, bool managed) {
    const Window root = DefaultRootWindow(d);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    if (focus == PointerRoot) {
        // The server sends the keys to the window under the pointer.
        Window rootBack = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d, root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) || child == None)
            return 0;
        const Window client = managed ? clientInside(d, child, wmState) : child;
        return client != 0 && viewable(d, client) ? client : 0;
    }
    if (focus == None || focus == root)
        return 0;
    // The focus is only ever on a viewable window (the server moves it away from a window that stops
    // being one), and a viewable window lies in viewable windows only: the client is viewable.
    Window top = 0;
    for (Window w = focus; w != 0 && w != root;) {
        // Under a window manager the nearest window with WM_STATE is the client.
        if (managed && hasWmState(d, w, wmState))
            return w;
        const Window parent = parentOf(d, w);
        if (parent == 0)
            return 0; // gone while asked about
        if (parent == root)
            top = w;
        w = parent;
    }
    return managed ? 0 : top;
}

} // namespace

unsigned long x11InputFocus(Display* d) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

unsigned long x11ClientOfFocus(Display* d, unsigned long focus) {
    return clientOfFocus(d, focus, windowManagerRuns(d));
}

unsigned long x11FocusedClient(Display* d) {
    return x11ClientOfFocus(d, x11InputFocus(d));
}

bool x11FocusLeadsTo(Display* d, unsigned long client) {
    if (client == 0)
        return false;
    const Window focus = x11InputFocus(d);
    // The focus on the client window itself: the rule leads there with or without a window manager.
    if (focus == client)
        return true;
    if (focus == None || focus == DefaultRootWindow(d))
        return false;
    return clientOfFocus(d, focus, windowManagerRuns(d)) == client;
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
    // connection sends nothing else, so no earlier error is waiting; every request asked waits for
    // its reply, which brings its error with it: no sync is needed to see them all.)
    unsigned long client = 0;
    {
        const X11ErrorTrap trap(m_display, X11ErrorTrap::Errors::Ignored);
        client = x11FocusedClient(m_display);
    }
    // This connection selects no events; what the server sent it anyway (a keymap's change goes to
    // every client) came in with the replies and is not kept.
    while (XEventsQueued(m_display, QueuedAlready) > 0) {
        XEvent e;
        XNextEvent(m_display, &e);
    }
    return client;
}

} // namespace corvane
