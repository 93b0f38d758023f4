#pragma once
// FocusedTarget on X11, on a connection of its own to $DISPLAY. The rule itself is one function
// on any connection: the key synthesis asks it on its own connection, under the server grab it
// holds around a batch of keys (a request on another connection would wait for that grab).
#include "platform/FocusedTarget.h"

typedef struct _XDisplay Display;

namespace corvane {

// The top-level client window the X input focus leads to now (FocusedTarget's rule), 0 when
// none. Whether a window manager runs is read each time. Failing requests on windows that go
// meanwhile are the caller's to trap (they mean none).
unsigned long x11FocusedClient(Display* d);
// The same in two steps: the X input focus as the server has it now (a window, None or
// PointerRoot), and the client window a focus read so leads to.
unsigned long x11InputFocus(Display* d);
unsigned long x11ClientOfFocus(Display* d, unsigned long focus);
// Whether the focus leads to that client window now (a client chosen by the rule before): one
// request when the focus is on the window itself, as it is where a client takes the focus on its
// top-level window; otherwise the whole rule. The key synthesis asks it under its server grab.
bool x11FocusLeadsTo(Display* d, unsigned long client);

class X11FocusedTarget : public FocusedTarget {
public:
    X11FocusedTarget();
    ~X11FocusedTarget() override;
    X11FocusedTarget(const X11FocusedTarget&) = delete;
    X11FocusedTarget& operator=(const X11FocusedTarget&) = delete;

    // False without a display: then no window has the focus.
    bool connected() const { return m_display != nullptr; }
    std::uint64_t focusedClient() override;

private:
    Display* m_display = nullptr;
};

} // namespace corvane
