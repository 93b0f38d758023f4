// The window system's reads of the windows: properties, titles, rectangles, the stacking, the window
// manager's check window, and the states it asks the window manager for.
#include "platform/x11/X11WindowSystemImpl.h"

#include "platform/Ansi.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace corvane {

std::optional<WindowRect> X11WindowSystem::Impl::readRect(Window w) {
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
std::vector<unsigned long> X11WindowSystem::Impl::longs(Window w, Atom property, Atom type) {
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

bool X11WindowSystem::Impl::hasProperty(Window w, Atom property) {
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
Window X11WindowSystem::Impl::wmCheckWindow() {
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

std::string X11WindowSystem::Impl::title(Window w) {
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

bool X11WindowSystem::Impl::viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Without a window manager: the top-level windows found under root, front to back; frames
// are searched for the client inside (a window with WM_STATE or a title).
void X11WindowSystem::Impl::walk(Window w, Window skip, std::vector<Window>& out, int depth) {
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

std::vector<Window> X11WindowSystem::Impl::stackFrontToBack() {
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

void X11WindowSystem::Impl::sendState(Window w, bool on, Atom state) {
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

} // namespace corvane
