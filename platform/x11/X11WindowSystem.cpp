#include "platform/x11/X11WindowSystem.h"

#include "platform/Ansi.h"
#include "platform/EventLoop.h"
#include "platform/x11/AtspiFieldWriter.h"
#include "platform/x11/X11ClientMachine.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedTarget.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace corvane {

namespace {

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

struct X11WindowSystem::Impl {
    Display* d = nullptr;
    // Requests on windows that may vanish at any moment (BadWindow, BadMatch) fail on this
    // connection without ending the program; a scoped trap inside tells whether its requests did.
    std::optional<X11ErrorTrap> errors;
    Window root = 0;
    Atom activeWindow = 0, clientList = 0, clientListStacking = 0, wmName = 0, utf8 = 0, wmState = 0, netWmState = 0,
         stateAbove = 0, stateSkipTaskbar = 0, wmPid = 0, supportingCheck = 0, frameExtents = 0;
    AtspiFieldWriter fields;

    // What the trackers ask every millisecond is kept until an event says it changed: the
    // active window until a PropertyNotify of _NET_ACTIVE_WINDOW on the root, a window's title
    // and process id until their PropertyNotify, its rectangle until a ConfigureNotify or
    // ReparentNotify of the window or of a frame around it. A value is read after the events
    // are selected, so a change made after the read always arrives as an event.
    struct Known {
        std::optional<std::string> title;
        std::optional<std::optional<WindowRect>> rect;
        std::optional<int64_t> pid;
        std::vector<Window> frames; // ancestors below the root, watched for moves
        bool framesWatched = false;
    };
    static constexpr size_t kMaxKnown = 64;
    std::map<Window, Known> known;
    std::map<Window, long> selected; // event masks this connection selected, per window
    std::map<Window, std::vector<std::pair<Atom, bool>>> pendingStates; // sent again when mapped
    bool activeKnown = false;
    Window active = 0;

    // Where no window manager names the active window, the focus is followed by the server's events:
    // the root's focus events (the focus going to or coming from no window, PointerRoot or the
    // root) and those of the focused client window (the focus leaving it), with the client's
    // structure events (unmapped, destroyed, moved into another window); the focused window itself
    // is watched where it leads to no client. With the focus on PointerRoot the keys follow the
    // pointer: then the crossing events tell it, the root's (the pointer going to or coming from
    // the bare root) and the top-level window's under the pointer (the pointer leaving it). The
    // client read holds until one of them comes.
    struct FollowedFocus {
        bool known = false;      // `client` holds until an event says otherwise
        bool followable = false; // the focus read last can be followed by events
        Window client = 0;
        Window watched = 0;            // the window whose focus or crossing events are selected
        bool watchedByPointer = false; // its crossing events (the focus on PointerRoot)
        bool pointerRoot = false;      // the root's crossing events are selected
    } focus;
    static constexpr long kFocusWatch = FocusChangeMask | StructureNotifyMask;
    static constexpr long kPointerWatch = LeaveWindowMask | StructureNotifyMask;
    static constexpr long kRootCrossing = EnterWindowMask | LeaveWindowMask;

    void unwatchFocus() {
        focus.known = false;
        if (focus.watched == 0)
            return;
        if (auto it = selected.find(focus.watched);
            it != selected.end() && (it->second & (FocusChangeMask | LeaveWindowMask))) {
            it->second &= ~(FocusChangeMask | LeaveWindowMask);
            XSelectInput(d, focus.watched, it->second);
        }
        focus.watched = 0;
    }
    void followPointer(bool on) {
        if (on == focus.pointerRoot)
            return;
        focus.pointerRoot = on;
        long& mask = selected[root];
        mask = on ? mask | kRootCrossing : mask & ~kRootCrossing;
        XSelectInput(d, root, mask);
    }
    // The root's child under the pointer, 0 over the bare root.
    Window topLevelUnderPointer() {
        Window rootBack = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        return XQueryPointer(d, root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) ? child : 0;
    }

    // The client window the focus leads to (FocusedTarget's rule, platform/x11/X11FocusedTarget.h),
    // read again only after an event said it may have changed. A focus that keeps moving while it
    // is read is not followed this time (followable false: trackers ask again soon).
    Window followedFocus() {
        drain();
        if (focus.known)
            return focus.client;
        Window client = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (readFocus(client)) {
                focus.followable = true;
                focus.known = true;
                focus.client = client;
                return client;
            }
        }
        focus.followable = false;
        return client;
    }
    // Reads the focus's client and watches what tells its change; false when it moved meanwhile.
    bool readFocus(Window& client) {
        const Window read = x11InputFocus(d);
        client = x11ClientOfFocus(d, read);
        const bool byPointer = read == PointerRoot;
        followPointer(byPointer);
        const Window watch = byPointer                      ? topLevelUnderPointer()
                             : client                       ? client
                             : read != None && read != root ? read
                                                            : 0;
        if (watch == focus.watched && byPointer == focus.watchedByPointer)
            return true; // its events were selected before this read
        unwatchFocus();
        if (watch == 0)
            return true;
        X11ErrorTrap trap(d);
        select(watch, byPointer ? kPointerWatch : kFocusWatch);
        // Read again after the selection: a move made before it reached the server sent no event
        // here. (The reply comes after any error of the selection.)
        const bool moved = x11InputFocus(d) != read || (byPointer && topLevelUnderPointer() != watch);
        if (trap.failedSoFar()) {
            selected.erase(watch); // gone meanwhile
            return false;
        }
        focus.watched = watch;
        focus.watchedByPointer = byPointer;
        return !moved;
    }

    void select(Window w, long mask) {
        long& current = selected[w];
        if ((current | mask) == current)
            return;
        current |= mask;
        XSelectInput(d, w, current);
    }

    void forgetAll() {
        focus.known = false;
        focus.watched = 0;
        for (const auto& [w, mask] : selected)
            if (w != root)
                XSelectInput(d, w, NoEventMask);
        std::erase_if(selected, [this](const auto& entry) { return entry.first != root; });
        known.clear();
    }

    // The entry of a window that exists (its events selected first), or null.
    Known* entry(Window w) {
        drain();
        if (auto it = known.find(w); it != known.end())
            return &it->second;
        if (known.size() >= kMaxKnown)
            forgetAll();
        X11ErrorTrap trap(d);
        select(w, PropertyChangeMask | StructureNotifyMask);
        if (trap.failed()) {
            selected.erase(w);
            return nullptr; // no such window: nothing to keep
        }
        return &known[w];
    }

    // The parent of a window, or 0 when the server does not know the window.
    Window parentOf(Window w) {
        Window r, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        return parent;
    }

    void watchFrames(Window w, Known& k) {
        if (k.framesWatched)
            return;
        k.frames.clear();
        for (Window cur = w;;) {
            const Window parent = parentOf(cur);
            if (parent == 0 || parent == root)
                break;
            select(parent, StructureNotifyMask);
            k.frames.push_back(parent);
            cur = parent;
        }
        k.framesWatched = true;
    }

    // The window or one of its frames moved, was resized or reparented.
    void placementChanged(Window w, bool reparented) {
        for (auto& [window, k] : known) {
            if (window != w && std::find(k.frames.begin(), k.frames.end(), w) == k.frames.end())
                continue;
            k.rect.reset();
            if (reparented)
                k.framesWatched = false;
        }
    }

    void handle(const XEvent& e) {
        switch (e.type) {
        case PropertyNotify: {
            const Window w = e.xproperty.window;
            const Atom a = e.xproperty.atom;
            if (w == root) {
                if (a == activeWindow)
                    activeKnown = false;
                else if (a == supportingCheck) {
                    checkValidUntil = {};
                    focus.known = false;
                }
                return;
            }
            auto it = known.find(w);
            if (it == known.end())
                return;
            if (a == wmName || a == XA_WM_NAME)
                it->second.title.reset();
            else if (a == frameExtents)
                it->second.rect.reset();
            else if (a == wmPid)
                it->second.pid.reset();
            return;
        }
        case MapNotify:
            if (auto it = pendingStates.find(e.xmap.window); it != pendingStates.end()) {
                const auto states = std::move(it->second);
                pendingStates.erase(it);
                for (const auto& [state, on] : states)
                    sendState(e.xmap.window, on, state);
                XFlush(d);
            }
            return;
        case FocusIn:
        case FocusOut:
        case EnterNotify:
        case LeaveNotify:
            focus.known = false;
            return;
        case UnmapNotify:
            if (e.xunmap.window == focus.watched)
                focus.known = false;
            return;
        case ConfigureNotify:
            placementChanged(e.xconfigure.window, false);
            return;
        case ReparentNotify:
            if (e.xreparent.window == focus.watched)
                focus.known = false;
            placementChanged(e.xreparent.window, true);
            return;
        case DestroyNotify:
            if (e.xdestroywindow.window == focus.watched) {
                focus.known = false;
                focus.watched = 0;
            }
            if (e.xdestroywindow.window == checkWindow) {
                checkValidUntil = {}; // the window manager went away
                focus.known = false;
            }
            placementChanged(e.xdestroywindow.window, true);
            known.erase(e.xdestroywindow.window);
            selected.erase(e.xdestroywindow.window);
            pendingStates.erase(e.xdestroywindow.window);
            return;
        default:
            return;
        }
    }

    // Takes in the events that have arrived, without waiting for any; each is a possible change.
    void drain() {
        bool any = false;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            handle(e);
            any = true;
        }
        if (any && changed)
            changed();
    }
    std::function<void()> changed;
    std::unique_ptr<QSocketNotifier> notifier;

    std::optional<WindowRect> readRect(Window w) {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child;
        if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child))
            return std::nullopt;
        // The frame the window manager draws around it belongs to the window's rectangle.
        auto ext = longs(w, frameExtents, XA_CARDINAL);
        int l = 0, r = 0, t = 0, b = 0;
        if (ext.size() >= 4) {
            l = static_cast<int>(ext[0]);
            r = static_cast<int>(ext[1]);
            t = static_cast<int>(ext[2]);
            b = static_cast<int>(ext[3]);
        }
        return WindowRect{x - a.border_width - l, y - a.border_width - t, a.width + 2 * a.border_width + l + r,
                          a.height + 2 * a.border_width + t + b};
    }

    // Items of a property as 32-bit values (longs in Xlib), nothing when it is missing.
    std::vector<unsigned long> longs(Window w, Atom property, Atom type) {
        std::vector<unsigned long> out;
        Atom actual;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &n, &after, &data) == Success &&
            data) {
            if (format == 32 && actual == type)
                out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
            XFree(data);
        }
        return out;
    }

    bool hasProperty(Window w, Atom property) {
        Atom actual = None;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &actual, &format, &n, &after, &data) !=
            Success)
            return false;
        if (data)
            XFree(data);
        return actual != None;
    }

    // The window manager's check window when an EWMH window manager runs, else 0. Asked again
    // at most every half second: the trackers ask for the active window every millisecond.
    Window wmCheckWindow() {
        const auto now = std::chrono::steady_clock::now();
        if (now < checkValidUntil)
            return checkWindow;
        checkValidUntil = now + std::chrono::milliseconds(500);
        checkWindow = 0;
        auto check = longs(root, supportingCheck, XA_WINDOW);
        if (check.empty() || check[0] == 0)
            return 0;
        auto self = longs(check[0], supportingCheck, XA_WINDOW);
        checkWindow = !self.empty() && self[0] == check[0] ? check[0] : 0;
        if (checkWindow)
            select(checkWindow, StructureNotifyMask); // its end ends the window manager's reports
        return checkWindow;
    }
    Window checkWindow = 0;
    std::chrono::steady_clock::time_point checkValidUntil;

    std::string title(Window w) {
        Atom actual;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(d, w, wmName, 0, 4096, False, utf8, &actual, &format, &n, &after, &data) == Success &&
            data) {
            if (actual == utf8 && format == 8)
                out = utf8ToAnsi(std::string_view(reinterpret_cast<char*>(data), n));
            XFree(data);
            if (!out.empty())
                return out;
        }
        XTextProperty text{};
        if (XGetWMName(d, w, &text) && text.value) {
            if (text.encoding == XA_STRING)
                out.assign(reinterpret_cast<char*>(text.value), text.nitems); // Latin-1 is ANSI here
            else {
                char** list = nullptr;
                int count = 0;
                if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list && count > 0)
                    out = utf8ToAnsi(list[0]);
                if (list)
                    XFreeStringList(list);
            }
            XFree(text.value);
        }
        return out;
    }

    bool viewable(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }

    // Without a window manager: the top-level windows found under root, front to back; frames
    // are searched for the client inside (a window with WM_STATE or a title).
    void walk(Window w, Window skip, std::vector<Window>& out, int depth) {
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n))
            return;
        std::vector<Window> kids(children, children + n);
        if (children)
            XFree(children);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if (*it == skip || !viewable(*it))
                continue;
            if (hasProperty(*it, wmState) || !title(*it).empty())
                out.push_back(*it);
            else if (depth < 3)
                walk(*it, skip, out, depth + 1);
        }
    }

    std::vector<Window> stackFrontToBack() {
        std::vector<Window> out;
        if (Window check = wmCheckWindow()) {
            auto list = longs(root, clientListStacking, XA_WINDOW);
            if (list.empty())
                list = longs(root, clientList, XA_WINDOW);
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                if (*it != check)
                    out.push_back(*it);
            if (!out.empty())
                return out;
        }
        walk(root, wmCheckWindow(), out, 0);
        return out;
    }

    // The top-level client window that holds the X input focus, or 0: the one focus the keys
    // follow (platform/x11/X11FocusedTarget.h), asked on this connection now.
    Window focusedTopLevel() { return x11FocusedClient(d); }

    void sendState(Window w, bool on, Atom state) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = netWmState;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        e.xclient.data.l[1] = static_cast<long>(state);
        e.xclient.data.l[3] = 2; // source: a pager or tool acting for the user
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        if (viewable(w))
            return;
        // Not mapped yet. The window manager reads the property when it takes the window on, but
        // the window's toolkit may rewrite the property while it maps the window, and the
        // manager may have read it already: the state is sent again once the window is mapped.
        select(w, StructureNotifyMask);
        auto& pending = pendingStates[w];
        std::erase_if(pending, [state](const auto& p) { return p.first == state; });
        pending.emplace_back(state, on);
        auto states = longs(w, netWmState, XA_ATOM);
        std::erase(states, state);
        if (on)
            states.push_back(state);
        XChangeProperty(d, w, netWmState, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
        // Taken in by the server before the call returns: the toolkit, on its own connection,
        // reads the property and adds its own states (always on top) as it maps the window. A
        // busy server can take in the two connections' requests in either order, and this
        // write landing after the toolkit's would drop its states.
        XSync(d, False);
    }
};

X11WindowSystem::X11WindowSystem() : m(std::make_unique<Impl>()) {
    m->d = XOpenDisplay(nullptr);
    if (!m->d)
        return;
    m->errors.emplace(m->d);
    m->root = DefaultRootWindow(m->d);
    auto atom = [this](const char* name) { return XInternAtom(m->d, name, False); };
    m->activeWindow = atom("_NET_ACTIVE_WINDOW");
    m->clientList = atom("_NET_CLIENT_LIST");
    m->clientListStacking = atom("_NET_CLIENT_LIST_STACKING");
    m->wmName = atom("_NET_WM_NAME");
    m->utf8 = atom("UTF8_STRING");
    m->wmState = atom("WM_STATE");
    m->netWmState = atom("_NET_WM_STATE");
    m->stateAbove = atom("_NET_WM_STATE_ABOVE");
    m->stateSkipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    m->wmPid = atom("_NET_WM_PID");
    m->supportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
    m->frameExtents = atom("_NET_FRAME_EXTENTS");
    m->select(m->root, PropertyChangeMask | FocusChangeMask);
}

X11WindowSystem::~X11WindowSystem() {
    m->notifier.reset();
    if (!m->d)
        return;
    XCloseDisplay(m->d);
    m->errors.reset();
}

bool X11WindowSystem::connected() const {
    return m->d != nullptr;
}

bool X11WindowSystem::reportsChanges() {
    return m->d && (m->wmCheckWindow() || m->focus.followable);
}

void X11WindowSystem::startChangeReports() {
    if (!m->d || m->notifier)
        return;
    m->changed = [this] { reportChange(); };
    m->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m->d), QSocketNotifier::Read);
    QObject::connect(m->notifier.get(), &QSocketNotifier::activated, [impl = m.get()] { impl->drain(); });
    // Events that came in with a reply wait in Xlib's queue, where the notifier does not see
    // them: taken in before the event loop sleeps.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m->notifier.get(), [impl = m.get()] {
            if (XEventsQueued(impl->d, QueuedAlready) > 0)
                impl->drain();
        });
}

WindowId X11WindowSystem::foregroundWindow() {
    if (!m->d)
        return 0;
    // Its own connection: a wait here while the synth holds the server would never end.
    checkNoServerGrab("the foreground window was asked on a connection of its own");
    m->drain();
    if (m->wmCheckWindow()) {
        if (!m->activeKnown) {
            auto active = m->longs(m->root, m->activeWindow, XA_WINDOW);
            m->active = active.empty() ? 0 : active[0];
            m->activeKnown = !active.empty();
        }
        if (m->activeKnown)
            return m->active;
    }
    return m->followedFocus();
}

bool X11WindowSystem::activateByTitle(const std::string& title) {
    if (!m->d)
        return false;
    const std::string wanted = lowerAscii(title);
    const auto windows = m->stackFrontToBack();
    std::vector<std::string> titles;
    for (Window w : windows)
        titles.push_back(lowerAscii(m->title(w)));
    for (size_t i = 0; i < windows.size(); ++i)
        if (titles[i] == wanted)
            return activate(windows[i]);
    if (wanted.empty())
        return false;
    for (size_t i = 0; i < windows.size(); ++i)
        if (titles[i].starts_with(wanted))
            return activate(windows[i]);
    return false;
}

std::string X11WindowSystem::windowTitle(WindowId window) {
    if (!m->d || window == 0)
        return {};
    const Window w = static_cast<Window>(window);
    Impl::Known* k = m->entry(w);
    if (!k)
        return m->title(w);
    if (!k->title)
        k->title = m->title(w);
    return *k->title;
}

bool X11WindowSystem::activate(WindowId window) {
    if (!m->d || window == 0)
        return false;
    const Window w = static_cast<Window>(window);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m->d, w, &attributes))
        return false; // no such window
    {
        X11ErrorTrap trap(m->d);
        if (m->wmCheckWindow()) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = m->activeWindow;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2; // source: a pager or tool acting for the user
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(m->d, m->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            XRaiseWindow(m->d, w);
            XSetInputFocus(m->d, w, RevertToParent, CurrentTime);
        }
        if (trap.failed())
            return false;
    }
    // Success only once the window really is the active one and holds the input focus. The
    // window manager names the active window only after it has taken in the focus change, so
    // under load the name can still be that of a window that has just lost the focus: the
    // request is done once both agree. A window that never takes the input focus counts as
    // active when the time is up if the window manager names it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ACTIVATION_TIMEOUT_MS);
    while (true) {
        if (foregroundWindow() == window && (!m->wmCheckWindow() || m->focusedTopLevel() == w))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return foregroundWindow() == window;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<TopLevelWindow> X11WindowSystem::topLevelWindows() {
    std::vector<TopLevelWindow> out;
    if (!m->d)
        return out;
    for (Window w : m->stackFrontToBack()) {
        TopLevelWindow t{w, m->title(w), {}};
        XClassHint hint{};
        if (XGetClassHint(m->d, w, &hint)) {
            if (hint.res_class)
                t.className = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<WindowRect> X11WindowSystem::windowRect(WindowId window) {
    if (!m->d || window == 0)
        return std::nullopt;
    const Window w = static_cast<Window>(window);
    Impl::Known* k = m->entry(w);
    if (!k)
        return std::nullopt; // no such window
    m->watchFrames(w, *k);
    if (!k->rect)
        k->rect = m->readRect(w);
    return *k->rect;
}

void X11WindowSystem::setAlwaysOnTop(WindowId window, bool on) {
    if (!m->d || window == 0)
        return;
    m->sendState(static_cast<Window>(window), on, m->stateAbove);
    if (on)
        XRaiseWindow(m->d, static_cast<Window>(window));
    XFlush(m->d);
}

void X11WindowSystem::setSkipTaskbar(WindowId window, bool on) {
    if (!m->d || window == 0)
        return;
    m->sendState(static_cast<Window>(window), on, m->stateSkipTaskbar);
    XFlush(m->d);
}

void X11WindowSystem::setFrameFunctions(WindowId window, bool resizable, bool closable) {
    if (!m->d || window == 0)
        return;
    // The Motif hints that window managers read for a frame's functions and decorations.
    constexpr long Functions = 1, Decorations = 2;
    constexpr long FuncResize = 2, FuncMove = 4, FuncClose = 32;
    constexpr long DecorBorder = 2, DecorResizeHandle = 4, DecorTitle = 8;
    long hints[5] = {Functions | Decorations, FuncMove | (resizable ? FuncResize : 0) | (closable ? FuncClose : 0),
                     DecorBorder | DecorTitle | (resizable ? DecorResizeHandle : 0), 0, 0};
    const Atom atom = XInternAtom(m->d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(m->d, static_cast<Window>(window), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(m->d);
}

int64_t X11WindowSystem::windowProcessId(WindowId window) {
    if (!m->d || window == 0)
        return 0;
    const Window w = static_cast<Window>(window);
    Impl::Known* k = m->entry(w);
    if (!k)
        return 0;
    if (!k->pid) {
        auto pid = m->longs(w, m->wmPid, XA_CARDINAL);
        k->pid = pid.empty() ? 0 : static_cast<int64_t>(pid[0]);
    }
    return *k->pid;
}

std::string X11WindowSystem::windowClientMachine(WindowId window) {
    if (!m->d || window == 0 || !m->entry(static_cast<Window>(window)))
        return {};
    X11ErrorTrap trap(m->d); // the window may go meanwhile
    return x11ClientMachine(m->d, window);
}

ForeignControls X11WindowSystem::windowControls(WindowId window, ControlKind kind) {
    if (!m->d || window == 0)
        return {};
    return m->fields.controls(windowProcessId(window), windowTitle(window), kind);
}

bool X11WindowSystem::setFieldText(WindowId window, int number, const std::string& text) {
    if (!m->d || window == 0)
        return false;
    return m->fields.setText(windowProcessId(window), windowTitle(window), number, text);
}

bool X11WindowSystem::pressButton(WindowId window, int number) {
    if (!m->d || window == 0)
        return false;
    return m->fields.press(windowProcessId(window), windowTitle(window), number);
}

} // namespace corvane
