#include "tests/support/ClientSync.h"

#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedClientSync.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <algorithm>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvane::test {

namespace {

bool answersPing(Display* d, Window w) {
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    Atom* protocols = nullptr;
    int n = 0;
    bool found = false;
    // The window can go while it is asked about: the request then fails quietly.
    const X11ErrorTrap trap(d, X11ErrorTrap::Errors::Ignored, X11ErrorTrap::Sync::AtBothEnds);
    if (XGetWMProtocols(d, w, &protocols, &n)) {
        for (int i = 0; i < n; ++i)
            found = found || protocols[i] == ping;
        XFree(protocols);
    }
    return found;
}

} // namespace

ClientSync syncWithClient(Display* d, unsigned long window, std::chrono::milliseconds bound) {
    if (!answersPing(d, static_cast<Window>(window)))
        return ClientSync::NoPing;
    ClientPing ping(d, static_cast<Window>(window));
    return ping.waitAnswered(bound, {}) ? ClientSync::Answered : ClientSync::NoAnswer;
}

bool clientCaughtUp(unsigned long window, std::chrono::milliseconds bound) {
    Display* d = XOpenDisplay(nullptr);
    bool answered = d != nullptr;
    for (int ping = 0; ping < 2 && answered; ++ping)
        answered = syncWithClient(d, window, bound) == ClientSync::Answered;
    if (d)
        XCloseDisplay(d);
    return answered;
}

bool allCaughtUp(unsigned long programWindow) {
    return syncWithWindowManager() && clientCaughtUp(programWindow) && syncWithWindowManager();
}

std::string settleWindows(const std::vector<unsigned long>& windows) {
    const bool managed = windowManagerRuns();
    for (const unsigned long w : windows)
        if (!waitUntil([&] { return windowViewable(w) && (!managed || framePlace(w).has_value()); }, 30000))
            return describeWindow(w) + " was not mapped and managed";
    // The program has handled every event sent before (its windows' map notices among them, which
    // set off the activations it asked for before they were mapped) once it answers a ping; the
    // second ping finds done what it posted to itself meanwhile.
    if (!windows.empty() && !clientCaughtUp(windows.front()))
        return "the program did not answer a ping";
    // Then the window manager has done what the program asked of it (the second round: what it
    // was told of the focus it gave meanwhile).
    if (!syncWithWindowManager() || !syncWithWindowManager())
        return "the window manager did not answer";
    return {};
}

bool focusSettledOn(unsigned long window, unsigned long programWindow) {
    const auto focused = [&] { return activeWindow() == window && inputFocusIn(window); };
    return waitUntil(focused, 30000) && allCaughtUp(programWindow) && focused();
}

long long slowestAnswerUntil(unsigned long window, const std::function<bool()>& done,
                             const std::function<void()>& meanwhile) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return -1;
    using Clock = std::chrono::steady_clock;
    long long slowest = 0;
    const auto start = Clock::now();
    while (!done() && Clock::now() - start < std::chrono::minutes(1)) {
        const auto sent = Clock::now();
        if (syncWithClient(d, window, std::chrono::seconds(5)) != ClientSync::Answered) {
            slowest = -1;
            break;
        }
        slowest = std::max<long long>(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        if (meanwhile)
            meanwhile();
        // A ping every 50 ms or so: back to back, the answers (which every client listening on
        // the root window gets) would load the display more than the program under test.
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    return slowest;
}

} // namespace corvane::test
