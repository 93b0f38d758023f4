#include "platform/x11/X11FocusedClientSync.h"

#include "platform/WindowSystem.h"
#include "platform/x11/X11ClientMachine.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace corvane {

namespace {

bool answersPing(Display* d, Window w, Atom ping) {
    Atom* protocols = nullptr;
    int n = 0;
    if (!XGetWMProtocols(d, w, &protocols, &n))
        return false;
    bool found = false;
    for (int i = 0; i < n; ++i)
        found = found || protocols[i] == ping;
    XFree(protocols);
    return found;
}

long processOf(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        if (n == 1 && format == 32)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// A window of this process: its process id together with this host's name (a remote client's
// window, or one that copies the number, is another's).
bool ofThisProcess(Display* d, Window w) {
    if (processOf(d, w) != getpid())
        return false;
    return namesThisHost(x11ClientMachine(d, w));
}

// The focused window's client: the top-level client window the X input focus leads to (the one
// focus the keys follow, platform/x11/X11FocusedTarget.h), and whether it answers pings.
FocusedClient focusedClientOf(Display* d, Atom ping) {
    const Window w = x11FocusedClient(d);
    // A window of this process answers only once the caller returns to its event loop.
    return {w, w != 0 && answersPing(d, w, ping) && !ofThisProcess(d, w)};
}

// Tokens of this program's pings: the window manager's carry a server time instead.
constexpr long kOwnTokens = 0x40000000L;

// The token of a ping answer, 0 for any other event.
long answerToken(Display* d, const XEvent& e) {
    if (e.type != ClientMessage || e.xclient.format != 32)
        return 0;
    // Xlib keeps interned atoms, so these ask the server only once.
    if (e.xclient.message_type != XInternAtom(d, "WM_PROTOCOLS", False) ||
        static_cast<Atom>(e.xclient.data.l[0]) != XInternAtom(d, "_NET_WM_PING", False))
        return 0;
    return e.xclient.data.l[1];
}

} // namespace

long localProcessOf(Display* d, unsigned long window) {
    const long pid = processOf(d, window);
    return pid > 0 && namesThisHost(x11ClientMachine(d, window)) ? pid : 0;
}

bool processStopped(long pid) {
    if (pid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // pid (name) state ...: the name may hold blanks and parentheses, the state follows its last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'T' || state == 't';
}

long sendPing(Display* d, unsigned long window) {
    // The ping carries a number of ours in place of a time stamp, so the answer is told apart
    // from answers to the window manager's pings. Each process starts its numbers somewhere of its
    // own: two programs typing into one window must not take each other's answers for theirs.
    static long serial = static_cast<long>(std::random_device{}() & 0x3fffffffU);
    const long token = kOwnTokens + (++serial & 0x3fffffffL);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
    e.xclient.data.l[1] = token;
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
    return token;
}

long pingAnswerToken(Display* d, const void* xevent) {
    const long token = answerToken(d, *static_cast<const XEvent*>(xevent));
    return token >= kOwnTokens ? token : 0;
}

ClientPing::ClientPing(Display* d, unsigned long window) : m_display(d), m_client(window) {
    const Window root = DefaultRootWindow(d);
    m_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    m_ping = XInternAtom(d, "_NET_WM_PING", False);

    // The answer goes to the root window, to whoever selects its structure events (Qt) or its
    // substructure events (most others): this connection selects them only while it waits (the
    // window manager keeps its own selection).
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(d, root, &rootAttributes);
    m_ownMask = rootAttributes.your_event_mask;
    XSelectInput(d, root, m_ownMask | StructureNotifyMask | SubstructureNotifyMask);

    m_sentAt = std::chrono::steady_clock::now();
    m_token = sendPing(d, m_client);
}

ClientPing::~ClientPing() {
    XSelectInput(m_display, DefaultRootWindow(m_display), m_ownMask);
    XFlush(m_display);
}

bool ClientPing::takeAnswer(const void* xevent) {
    if (answerToken(m_display, *static_cast<const XEvent*>(xevent)) != m_token)
        return false;
    m_answered = true;
    return true;
}

bool ClientPing::answered(const std::function<void(void* xevent)>& onEvent) {
    while (!m_answered && XPending(m_display) > 0) {
        XEvent got;
        XNextEvent(m_display, &got);
        takeAnswer(&got);
        if (onEvent)
            onEvent(&got);
    }
    return m_answered;
}

unsigned long pingAnswerOf(Display* d, const void* xevent) {
    const XEvent& e = *static_cast<const XEvent*>(xevent);
    const long token = answerToken(d, e);
    return token >= kOwnTokens ? static_cast<unsigned long>(e.xclient.data.l[2]) : 0;
}

bool ClientPing::waitAnswered(std::chrono::milliseconds bound, const std::function<void(void* xevent)>& onEvent,
                              const std::function<bool()>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!answered(onEvent)) {
        if (std::chrono::steady_clock::now() >= deadline || (stop && stop()))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

FocusedClient focusedClient(Display* d) {
    // The focused window can go while it is asked about: such a request fails quietly.
    const X11ErrorTrap trap(d, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds);
    return focusedClientOf(d, XInternAtom(d, "_NET_WM_PING", False));
}

bool answersPings(Display* d, unsigned long window) {
    if (window == 0)
        return false;
    const X11ErrorTrap trap(d, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds);
    return answersPing(d, window, XInternAtom(d, "_NET_WM_PING", False)) && !ofThisProcess(d, window);
}

unsigned long pingableFocusedClient(Display* d) {
    const FocusedClient client = focusedClient(d);
    return client.pingable ? client.window : 0;
}

} // namespace corvane
