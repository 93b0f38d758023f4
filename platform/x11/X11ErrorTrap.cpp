#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// The standing traps, innermost last, and the handler that was there before the first.
std::vector<X11ErrorTrap*>& standing() {
    static std::vector<X11ErrorTrap*> traps;
    return traps;
}
XErrorHandler& handlerBefore() {
    static XErrorHandler before = nullptr;
    return before;
}

} // namespace

// Reaches a trap's record from the process-wide handler.
struct X11ErrorTrapRecord {
    static Display* display(const X11ErrorTrap& t) { return t.m_display; }
    static void note(X11ErrorTrap& t, const XErrorEvent& e) {
        ++t.m_count;
        if (e.error_code == BadWindow)
            t.m_badWindows.insert(e.resourceid);
    }
    static void handOn(X11ErrorTrap& from, X11ErrorTrap& to) {
        to.m_count += from.m_count;
        to.m_badWindows.merge(from.m_badWindows);
    }
    static int onError(Display* d, XErrorEvent* e) {
        auto& traps = standing();
        for (auto it = traps.rbegin(); it != traps.rend(); ++it)
            if ((*it)->m_display == d) {
                note(**it, *e);
                return 0;
            }
        return handlerBefore() ? handlerBefore()(d, e) : 0;
    }
};

X11ErrorTrap::X11ErrorTrap(Display* d, Errors errors, Sync sync) : m_display(d), m_errors(errors), m_sync(sync) {
    if (m_sync == Sync::AtBothEnds)
        XSync(m_display, False);
    // Put in place at every trap: a handler someone set since the last one is chained, not lost.
    const XErrorHandler was = XSetErrorHandler(&X11ErrorTrapRecord::onError);
    if (was != &X11ErrorTrapRecord::onError)
        handlerBefore() = was;
    standing().push_back(this);
}

X11ErrorTrap::~X11ErrorTrap() {
    if (m_sync == Sync::AtBothEnds)
        XSync(m_display, False);
    auto& traps = standing();
    const auto self = std::find(traps.begin(), traps.end(), this);
    // The next trap out on the same connection (traps of different lives need not end in order).
    X11ErrorTrap* outer = nullptr;
    for (auto it = traps.begin(); it != self; ++it)
        if ((*it)->m_display == m_display)
            outer = *it;
    if (outer && m_errors == Errors::LookedAt)
        X11ErrorTrapRecord::handOn(*this, *outer);
    traps.erase(self);
    if (traps.empty()) {
        // Put back what was there, unless someone has put a handler of their own in place since.
        const XErrorHandler current = XSetErrorHandler(handlerBefore());
        if (current != &X11ErrorTrapRecord::onError)
            XSetErrorHandler(current);
    }
}

bool X11ErrorTrap::failed() {
    XSync(m_display, False);
    return failedSoFar();
}

std::set<unsigned long> X11ErrorTrap::takeBadWindows() {
    return std::exchange(m_badWindows, {});
}

} // namespace corvane
