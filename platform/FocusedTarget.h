#pragma once
// The one focus the keys follow: the top-level client window that holds the X input focus at this
// moment, the window the X server sends synthetic keys to. The keyboard queue asks it before it
// types, the key synthesis again right before each batch of keys; both ask this one fact.
//
// The window manager's idea of the active window (_NET_ACTIVE_WINDOW, WindowSystem's
// foregroundWindow) follows the focus late, names a window id the server may already have handed
// to another client, and says nothing of a focus on no window: it serves the keywords, the
// window tracker and the button windows, never the keys.
//
// The window is the client's top-level window: the window carrying WM_STATE while a window
// manager runs (its frames and its own fallback windows belong to no client), the focused
// window's child of the root without one. PointerRoot stands for the client under the pointer.
// No target (0): the focus on no window or on the root, a window that is not viewable, a window of
// no client, PointerRoot over the root.
#include <cstdint>

namespace corvane {

class FocusedTarget {
public:
    virtual ~FocusedTarget() = default;
    // The client window the keys sent now would reach, 0 when none.
    virtual std::uint64_t focusedClient() = 0;
};

} // namespace corvane
