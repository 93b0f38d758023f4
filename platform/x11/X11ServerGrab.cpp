#include "platform/x11/X11ServerGrab.h"

#include "platform/EventLoop.h"

#include <X11/Xlib.h>
#include <map>

namespace corvane {

namespace {

struct Held {
    int depth = 0;
    bool grabbed = false; // false once let go (checkNoServerGrab) before the outermost guard ended
};

// Grabs held per connection (one thread uses X).
std::map<Display*, Held>& grabs() {
    static std::map<Display*, Held> held;
    return held;
}

bool anyHeld() {
    for (const auto& [display, held] : grabs())
        if (held.grabbed)
            return true;
    return false;
}

void letGoAll() {
    for (auto& [display, held] : grabs()) {
        if (!held.grabbed)
            continue;
        XUngrabServer(display);
        XFlush(display);
        held.grabbed = false;
    }
}

} // namespace

X11ServerGrab::X11ServerGrab(Display* d) : m_display(d) {
    // The loop's checks ask whether the program holds the server (platform/EventLoop.h).
    static const bool known = (setServerGrabs(anyHeld, letGoAll), true);
    (void)known;
    Held& held = grabs()[d];
    if (held.depth++ == 0) {
        XGrabServer(d);
        held.grabbed = true;
    }
}

bool X11ServerGrab::held() const {
    const auto it = grabs().find(m_display);
    return it != grabs().end() && it->second.grabbed;
}

X11ServerGrab::~X11ServerGrab() {
    auto it = grabs().find(m_display);
    if (--it->second.depth > 0)
        return;
    const bool grabbed = it->second.grabbed;
    grabs().erase(it);
    if (!grabbed)
        return;
    XUngrabServer(m_display);
    XFlush(m_display);
}

} // namespace corvane
