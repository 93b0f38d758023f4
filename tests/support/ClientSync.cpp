#include "tests/support/ClientSync.h"

#include "platform/X11FocusedClientSync.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvane::test {

namespace {

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

bool answersPing(Display* d, Window w) {
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    Atom* protocols = nullptr;
    int n = 0;
    bool found = false;
    // The window can go while it is asked about: the request then fails quietly.
    XSync(d, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    if (XGetWMProtocols(d, w, &protocols, &n)) {
        for (int i = 0; i < n; ++i)
            found = found || protocols[i] == ping;
        XFree(protocols);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

} // namespace

ClientSync syncWithClient(Display* d, unsigned long window, std::chrono::milliseconds bound) {
    if (!answersPing(d, static_cast<Window>(window)))
        return ClientSync::NoPing;
    ClientPing ping(d, static_cast<Window>(window));
    return ping.waitAnswered(bound, {}) ? ClientSync::Answered : ClientSync::NoAnswer;
}

} // namespace corvane::test
