#include "platform/x11/X11ServerGrab.h"

#include <X11/Xlib.h>
#include <map>

namespace corvane {

namespace {

// Grabs held per connection (one thread uses X).
std::map<Display*, int>& depths() {
    static std::map<Display*, int> held;
    return held;
}

} // namespace

X11ServerGrab::X11ServerGrab(Display* d) : m_display(d) {
    if (depths()[d]++ == 0)
        XGrabServer(d);
}

X11ServerGrab::~X11ServerGrab() {
    auto it = depths().find(m_display);
    if (--it->second > 0)
        return;
    depths().erase(it);
    XUngrabServer(m_display);
    XFlush(m_display);
}

} // namespace corvane
