// The window system's answers on X11 (EWMH where a window manager runs); the connection's state,
// its events, the focus it follows and its reads are in the X11WindowSystem*.cpp files beside.
#include "platform/x11/X11WindowSystem.h"

#include "platform/EventLoop.h"
#include "platform/x11/X11ClientMachine.h"
#include "platform/x11/X11WindowSystemImpl.h"

#include <QAbstractEventDispatcher>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <chrono>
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

Activation X11WindowSystem::activateByTitle(const std::string& title) {
    if (!m->d)
        return {};
    const std::string wanted = lowerAscii(title);
    const auto windows = m->stackFrontToBack();
    std::vector<std::string> titles;
    for (Window w : windows)
        titles.push_back(lowerAscii(m->title(w)));
    const auto activated = [&](size_t i) { return Activation{windows[i], activate(windows[i])}; };
    for (size_t i = 0; i < windows.size(); ++i)
        if (titles[i] == wanted)
            return activated(i);
    if (wanted.empty())
        return {};
    for (size_t i = 0; i < windows.size(); ++i)
        if (titles[i].starts_with(wanted))
            return activated(i);
    return {};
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

// Asks the window manager (or, without one, the server) to make the window active; false when the
// window is gone.
bool X11WindowSystem::Impl::requestActivation(Window w) {
    X11ErrorTrap trap(d);
    if (wmCheckWindow()) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = activeWindow;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // source: a pager or tool acting for the user
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    return !trap.failed();
}

bool X11WindowSystem::activate(WindowId window) {
    if (!m->d || window == 0)
        return false;
    const Window w = static_cast<Window>(window);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m->d, w, &attributes))
        return false; // no such window
    if (!m->requestActivation(w))
        return false;
    // Success only once the window really is the active one and holds the input focus. The
    // window manager names the active window only after it has taken in the focus change, so
    // under load the name can still be that of a window that has just lost the focus: the
    // request is done once both agree. A window that never takes the input focus counts as
    // active when the time is up if the window manager names it. Another program may activate a
    // window of its own meanwhile (another instance of this program, its own target): the request
    // goes again every ACTIVATION_RESEND_MS while the window is not active, within the time-out.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ACTIVATION_TIMEOUT_MS);
    auto sent = start;
    while (true) {
        if (foregroundWindow() == window && (!m->wmCheckWindow() || m->focusedTopLevel() == w))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return foregroundWindow() == window;
        if (now - sent >= std::chrono::milliseconds(ACTIVATION_RESEND_MS)) {
            if (!m->requestActivation(w))
                return false;
            sent = now;
        }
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
