// What the window system keeps of the windows it was asked about, and the events that say it changed.
#include "platform/x11/X11WindowSystemImpl.h"

#include <X11/Xatom.h>
#include <algorithm>

namespace corvane {

void X11WindowSystem::Impl::select(Window w, long mask) {
    long& current = selected[w];
    if ((current | mask) == current)
        return;
    current |= mask;
    XSelectInput(d, w, current);
}

void X11WindowSystem::Impl::forgetAll() {
    focus.known = false;
    focus.watched = 0;
    for (const auto& [w, mask] : selected)
        if (w != root)
            XSelectInput(d, w, NoEventMask);
    std::erase_if(selected, [this](const auto& entry) { return entry.first != root; });
    known.clear();
}

// The entry of a window that exists (its events selected first), or null.
X11WindowSystem::Impl::Known* X11WindowSystem::Impl::entry(Window w) {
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
Window X11WindowSystem::Impl::parentOf(Window w) {
    Window r, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

void X11WindowSystem::Impl::watchFrames(Window w, Known& k) {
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
void X11WindowSystem::Impl::placementChanged(Window w, bool reparented) {
    for (auto& [window, k] : known) {
        if (window != w && std::find(k.frames.begin(), k.frames.end(), w) == k.frames.end())
            continue;
        k.rect.reset();
        if (reparented)
            k.framesWatched = false;
    }
}

void X11WindowSystem::Impl::handle(const XEvent& e) {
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
void X11WindowSystem::Impl::drain() {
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

} // namespace corvane
