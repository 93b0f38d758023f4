#pragma once
// FocusedTarget on X11, on a connection of its own to $DISPLAY. The rule itself is one function
// on any connection: the key synthesis asks it on its own connection, under the server grab it
// holds around a batch of keys (a request on another connection would wait for that grab).
#include "platform/FocusedTarget.h"

typedef struct _XDisplay Display;

namespace corvane {

// The top-level client window the X input focus leads to now (FocusedTarget's rule), 0 when
// none. Failing requests on windows that go meanwhile are the caller's to trap (they mean none).
unsigned long x11FocusedClient(Display* d);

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
