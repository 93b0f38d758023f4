// The X input focus followed by its events where no window manager names the active window.
#include "platform/x11/X11WindowSystemImpl.h"

namespace corvane {

void X11WindowSystem::Impl::unwatchFocus() {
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

void X11WindowSystem::Impl::followPointer(bool on) {
    if (on == focus.pointerRoot)
        return;
    focus.pointerRoot = on;
    long& mask = selected[root];
    mask = on ? mask | kRootCrossing : mask & ~kRootCrossing;
    XSelectInput(d, root, mask);
}

// The root's child under the pointer, 0 over the bare root.
Window X11WindowSystem::Impl::topLevelUnderPointer() {
    Window rootBack = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    return XQueryPointer(d, root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) ? child : 0;
}

// The client window the focus leads to (FocusedTarget's rule, platform/x11/X11FocusedTarget.h),
// read again only after an event said it may have changed. A focus that keeps moving while it
// is read is not followed this time (followable false: trackers ask again soon).
Window X11WindowSystem::Impl::followedFocus() {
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
bool X11WindowSystem::Impl::readFocus(Window& client) {
    const Window read = x11InputFocus(d);
    client = x11ClientOfFocus(d, read);
    const bool byPointer = read == PointerRoot;
    followPointer(byPointer);
    const Window watch = byPointer ? topLevelUnderPointer() : client ? client : read != None && read != root ? read : 0;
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

} // namespace corvane
