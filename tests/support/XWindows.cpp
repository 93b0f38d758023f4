/*
 * Free functions that look up and drive windows on the X server for end-to-end tests. Most open
 * their own display connection, make their requests and close it again, so calls share no
 * connection state and can be made from any thread or process. Lookup by title walks the window
 * tree depth-first, and the waiting functions poll every 20 ms until a deadline. The others read
 * EWMH properties from the root or from a window, send client messages to close or activate a
 * window, or make a round trip through the window manager. KeymapChanges differs: it keeps one
 * connection open for its whole life so it can count the core keyboard's keymap notifications
 * between calls to count().
 */
#include "tests/support/XWindows.h"

#include "platform/x11/X11ErrorTrap.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace corvane::test {

namespace {

// A window can go between finding it and asking about it (a program re-creates a window when it
// changes its frame): the requests here fail quietly (an ignoring X11ErrorTrap) instead of ending
// the process.
std::string titleOf(Display* d, Window w) {
    // Asks first for _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units (4096 bytes). When that
    // property is missing, data stays null and the legacy WM_NAME is read through XFetchName. The
    // result is empty when the window has neither.
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    // The title is 8-bit data, so n is its byte count. The string is taken by length rather than
    // by a terminating zero.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
        out.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
        return out;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// Checks the window before its children, then recurses into the children in XQueryTree's order,
// bottom of the stack first. The first match found is returned. There is no depth limit, so
// clients inside window manager frames are reached. A subtree whose query fails, for example
// because the window has gone, simply yields 0.
Window search(Display* d, Window w, const std::string& title) {
    if (titleOf(d, w) == title)
        return w;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i)
        found = search(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}
} // namespace

// Rescans the whole tree every 20 ms until the title is found or the deadline passes. The deadline
// is checked before the first scan, so a timeout of 0 may return 0 without scanning at all.
unsigned long waitForWindow(const std::string& title, int timeoutMs) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Window found = 0;
    while (!found && std::chrono::steady_clock::now() < end) {
        found = search(d, DefaultRootWindow(d), title);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
    return found;
}

// Polls map_state every 20 ms. IsViewable needs the window and every ancestor to be mapped, so a
// client inside a frame that is still unmapped does not count yet. One check is always made, even
// with a timeout of 0.
bool windowViewable(unsigned long window, int timeoutMs) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = false;
    for (;;) {
        XWindowAttributes a{};
        ok = XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
        if (ok || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
    return ok;
}

// Reads up to 64 atoms of _NET_WM_STATE. Returns false when the property is missing, the window
// has gone or no display opens. XInternAtom with False creates an unknown name's atom, which then
// simply never matches.
bool hasNetWmState(unsigned long window, const char* stateName) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom wanted = XInternAtom(d, stateName, False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, window, state, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data) {
        // Xlib hands back format-32 property data as an array of long, so reading it as Atom
        // matches the element size.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < n; ++i)
            found = found || atoms[i] == wanted;
        XFree(data);
    }
    XCloseDisplay(d);
    return found;
}

// When a window with the title is found but is not viewable within 200 ms, the title is looked up
// again, because it may by then belong to a re-created window. The remaining time shrinks each
// round and is clamped at 0. The function returns 0 once the deadline has passed.
unsigned long waitForViewableWindow(const std::string& title, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const unsigned long w = waitForWindow(title, static_cast<int>(std::max<long>(0, left.count())));
        if (w && windowViewable(w, 200))
            return w;
        if (std::chrono::steady_clock::now() >= end)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reads one item of the root's _NET_ACTIVE_WINDOW. Returns 0 when no window manager sets the
// property, or when it currently names no window.
unsigned long activeWindow() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long active = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
        data) {
        if (n == 1)
            active = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    XCloseDisplay(d);
    return active;
}

// Sends WM_DELETE_WINDOW inside WM_PROTOCOLS straight to the window, as a window manager does when
// a person closes it. The program decides whether to close. Nothing here waits for that; XSync
// only makes sure the server has taken the event before the connection closes.
void closeWindow(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
}

// Sends the EWMH activation request to the root with the masks a window manager listens on. Source
// indication 2 marks the request as coming from a pager, which EWMH window managers honour as a
// direct user request. The window is also raised by the usual request.
void activateWindow(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XRaiseWindow(d, window);
    XSync(d, False);
    XCloseDisplay(d);
}

// Climbs from the focus window through its parents up to the root. Returns true when the window is
// the focus window or one of its ancestors. None and PointerRoot mean no single window holds the
// focus, so they give false.
bool inputFocusIn(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    const Window root = DefaultRootWindow(d);
    bool in = false;
    while (w != None && w != PointerRoot && w != root && !in) {
        in = w == window;
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    XCloseDisplay(d);
    return in;
}

// An EWMH window manager puts exactly one window id into the root's _NET_SUPPORTING_WM_CHECK. The
// presence of that one value is taken to mean a manager runs.
bool windowManagerRuns() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool runs = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                         1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
                      data && n == 1;
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return runs;
}

// Without a window manager, returns true at once, since there is nobody to wait for. Otherwise
// returns true once the manager has answered the probe, or false when the timeout passes first.
bool syncWithWindowManager(int timeoutMs) {
    const bool managed = windowManagerRuns();
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Window root = DefaultRootWindow(d);
    bool answered = !managed;
    if (managed) {
        // A window of this connection's, never mapped: the window manager tells its frame's extents
        // by a property change, which comes back here once it has handled this request.
        const Window probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        // Property changes are selected before the request is sent, so the answer cannot arrive
        // unnoticed.
        XSelectInput(d, probe, PropertyChangeMask);
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = probe;
        e.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        e.xclient.format = 32;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!answered && std::chrono::steady_clock::now() < end) {
            XEvent got;
            // Only the probe's PropertyNotify events are taken from the queue. A change of some
            // other property is dropped and the wait goes on until the extents arrive or time runs
            // out.
            if (XCheckTypedWindowEvent(d, probe, PropertyNotify, &got))
                answered = got.xproperty.atom == extents;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XDestroyWindow(d, probe);
    }
    XCloseDisplay(d);
    return answered;
}

// Returns the client window that holds the focus. When no ancestor carries WM_STATE, for example
// with no window manager, the focus window itself is returned, which may be the root. PointerRoot
// and None give 0.
unsigned long focusedTopLevel() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    unsigned long found = 0;
    {
        const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
        Window w = 0;
        int revert = 0;
        XGetInputFocus(d, &w, &revert);
        const Window root = DefaultRootWindow(d);
        const Atom wmState = XInternAtom(d, "WM_STATE", False);
        // Up from the focus to the first window the window manager's state names (a client).
        found = w == PointerRoot ? 0 : w;
        while (w != None && w != PointerRoot && w != root) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            const bool client = XGetWindowProperty(d, w, wmState, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                                   &after, &data) == Success &&
                                type != None;
            if (data)
                XFree(data);
            if (client) {
                found = w;
                break;
            }
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, w, &r, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            w = parent;
        }
        // XSync runs while the error trap is still in scope, so errors caused by the requests
        // above arrive while it is installed.
        XSync(d, False);
    }
    XCloseDisplay(d);
    return found;
}

// Gives the hex id and the title, for example 0x1a00003 'Main'. When no display opens, only the id
// is returned; a window that has gone gets an empty title.
std::string describeWindow(unsigned long window) {
    if (window == 0)
        return "none";
    char id[32];
    std::snprintf(id, sizeof id, "%#lx", window);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return id;
    std::string title;
    {
        const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
        title = titleOf(d, window);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return std::string(id) + " '" + title + "'";
}

bool focusOn(unsigned long window, int timeoutMs) {
    activateWindow(window);
    // Both conditions are checked on every poll, because the window manager's active window and
    // the X input focus change at different moments. Returning after only one of them could let
    // keys go elsewhere.
    return waitUntil([&] { return activeWindow() == window && inputFocusIn(window); }, timeoutMs);
}

// A system tray exists while some client owns the selection named after the screen number, for
// example _NET_SYSTEM_TRAY_S0 on screen 0. The owner is polled every 20 ms.
bool waitForTray(int timeoutMs) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.c_str(), False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool owned = false;
    for (;;) {
        owned = XGetSelectionOwner(d, selection) != None;
        if (owned || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
    return owned;
}

// Looks only at the root's direct children that are viewable, reading up to 16 window types from
// each. A tooltip window nested below another window is not found.
bool tooltipShown() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool shown = false;
    {
        const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
        const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        const Atom tooltip = XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !shown; ++i) {
                XWindowAttributes a{};
                if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
                    continue;
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(d, children[i], typeAtom, 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                                       &data) == Success &&
                    data) {
                    const Atom* types = reinterpret_cast<const Atom*>(data);
                    shown = std::find(types, types + count, tooltip) != types + count;
                    XFree(data);
                }
            }
            if (children)
                XFree(children);
        }
    }
    XCloseDisplay(d);
    return shown;
}

// Returns the frame's outer rectangle, the screen size and the client's own corner. The frame is
// the client's position on the root widened by _NET_FRAME_EXTENTS. Example: a client at 100,50 of
// size 400x300 with extents left 2, right 2, top 25, bottom 2 gives a frame from 98,25 to 502,352.
// Returns nullopt when the window has gone or has no four extents, for example with no window
// manager.
std::optional<FramePlace> framePlace(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    std::optional<FramePlace> place;
    {
        const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
        const Window w = window;
        XWindowAttributes a;
        int x = 0, y = 0;
        Window child = 0;
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowAttributes(d, w, &a) && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) &&
            XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 4) {
            const long* e = reinterpret_cast<const long*>(data); // left, right, top, bottom
            place = FramePlace{x - static_cast<int>(e[0]),
                               y - static_cast<int>(e[2]),
                               x + a.width + static_cast<int>(e[1]),
                               y + a.height + static_cast<int>(e[3]),
                               DisplayWidth(d, DefaultScreen(d)),
                               DisplayHeight(d, DefaultScreen(d)),
                               x,
                               y};
        }
        if (data)
            XFree(data);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return place;
}

// Climbs to the child of the root that holds the window, which is its frame or the window itself.
// Returns that window's position, or -1,-1 when no display opens.
std::pair<int, int> frameCorner(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {-1, -1};
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window top = window;
    while (XQueryTree(d, top, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    XWindowAttributes a{};
    XGetWindowAttributes(d, top, &a);
    XCloseDisplay(d);
    return {a.x, a.y};
}

// Returns true only when both windows have different, viewable top levels whose rectangles
// overlap, and the other window's top level is stacked higher. The rectangles come from x, y,
// width and height, border excluded.
bool coveredBy(unsigned long window, unsigned long other) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool covered = false;
    {
        const X11ErrorTrap quiet(d, X11ErrorTrap::Errors::Ignored);
        const Window rootWindow = DefaultRootWindow(d);
        // The child of the root that holds a window: its frame, or the window itself.
        auto topOf = [&](Window w) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            while (XQueryTree(d, w, &root, &parent, &children, &count)) {
                if (children)
                    XFree(children);
                if (parent == root || parent == 0)
                    break;
                w = parent;
            }
            return w;
        };
        const Window below = topOf(window), above = topOf(other);
        XWindowAttributes a{}, b{};
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (below != above && XGetWindowAttributes(d, below, &a) && XGetWindowAttributes(d, above, &b) &&
            a.map_state == IsViewable && b.map_state == IsViewable &&
            XQueryTree(d, rootWindow, &root, &parent, &children, &count)) {
            // The root's children from the bottom of the stack to its top.
            int belowAt = -1, aboveAt = -1;
            for (unsigned i = 0; i < count; ++i) {
                if (children[i] == below)
                    belowAt = static_cast<int>(i);
                if (children[i] == above)
                    aboveAt = static_cast<int>(i);
            }
            // The test is strict: a window from x 0 with width 100 and one starting at x 100 only
            // touch, so they do not overlap.
            const bool overlap =
                a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
            covered = belowAt >= 0 && aboveAt > belowAt && overlap;
        }
        if (children)
            XFree(children);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return covered;
}

// Sets the pid and host name on a window, the properties a window manager reads to tell which
// process and machine it belongs to. The pid is passed as an unsigned long because Xlib reads
// format-32 data from an array of long.
void setWindowClient(unsigned long window, unsigned long pid, const std::string& host) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(d, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host.data()), static_cast<int>(host.size()));
    XCloseDisplay(d);
}

// Keeps its connection open for its whole life. When XKB is not available, no events are selected
// and count() only counts what arrives anyway.
KeymapChanges::KeymapChanges() : m_display(XOpenDisplay(nullptr)) {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!m_display || !XkbQueryExtension(m_display, &opcode, &m_xkbEvent, &error, &major, &minor))
        return;
    // Each keyboard device tells of the change; a client follows the core keyboard's.
    if (XkbDeviceInfoPtr core = XkbGetDeviceInfo(m_display, 0, XkbUseCoreKbd, 0, 0)) {
        m_coreKeyboard = core->device_spec;
        XkbFreeDeviceInfo(core, XkbXI_AllDeviceFeaturesMask, True);
    }
    // Asks only for keymap notifications, and only for the core keyboard. The selection belongs to
    // this connection alone.
    XkbSelectEvents(m_display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    XSync(m_display, False);
}

KeymapChanges::~KeymapChanges() {
    if (m_display)
        XCloseDisplay(m_display);
}

// XSync first, so that every event the server has sent up to now is in the queue. Then the whole
// queue is drained. The count is a running total since construction: a caller reads it before and
// after an action and compares the two.
int KeymapChanges::count() {
    if (!m_display)
        return 0;
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent e;
        XNextEvent(m_display, &e);
        const XkbEvent& x = *reinterpret_cast<const XkbEvent*>(&e);
        // Events from other keyboard devices are skipped, so one keymap change is counted once and
        // not once per device.
        if (e.type == m_xkbEvent && x.any.xkb_type == XkbMapNotify && static_cast<int>(x.any.device) == m_coreKeyboard)
            ++m_count;
    }
    return m_count;
}

// Runs xkbcomp to write the current keymap of $DISPLAY to standard output as text. Returns an
// empty string when it fails or has not finished after 30 s.
std::string keymapDump() {
    QProcess xkbcomp;
    xkbcomp.start(QStringLiteral("xkbcomp"),
                  {QStringLiteral("-xkb"), QString::fromLocal8Bit(qgetenv("DISPLAY")), QStringLiteral("-")});
    if (!xkbcomp.waitForFinished(30000) || xkbcomp.exitCode() != 0)
        return {};
    return xkbcomp.readAllStandardOutput().toStdString();
}

// Stops the window manager with SIGSTOP, then checks that the X server still serves other clients:
// xprop reading a root property must finish within 3 s. If it does not, the server is taken to be
// blocked by the stopped manager. The manager is then continued, the probe is killed and the whole
// step is retried after 200 ms, up to 20 times. Returns false when the signal cannot be sent or
// every attempt blocks.
bool stopWindowManager(long pid) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::kill(static_cast<pid_t>(pid), SIGSTOP) != 0)
            return false;
        QProcess probe;
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        if (probe.waitForFinished(3000))
            return true;
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        probe.kill();
        probe.waitForFinished(3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace corvane::test
