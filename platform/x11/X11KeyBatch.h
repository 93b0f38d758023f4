#pragma once
// The keys of a typing call go out in batches. Keys named for a window go only into it: before the
// first key down of a batch the X input focus is asked under a server grab that lasts until the
// batch has been handed to the server and synced, so the focus cannot move between the check and
// the keys. The key synthesis (X11KeySynth) ends a batch at each write of the keys (a wait of the
// typing, a pace check), before any keymap change or wait for a client (which needs the server
// free), and at the end of the call. Keys with no window named go wherever the focus is, with no
// check and no grab.
#include <optional>

#include "platform/x11/X11ServerGrab.h"

typedef struct _XDisplay Display;

namespace corvane {

class X11KeyBatch {
public:
    explicit X11KeyBatch(Display* d) : m_display(d) {}
    X11KeyBatch(const X11KeyBatch&) = delete;
    X11KeyBatch& operator=(const X11KeyBatch&) = delete;

    // The client window the keys go only into from now on, 0: none named. Ends a batch under way.
    void onlyInto(unsigned long window);
    unsigned long window() const { return m_onlyInto; }

    // Before a key down: a batch for the named window begins (the server held, the focus asked)
    // unless one is under way. False where the focus leads elsewhere: no batch then, nothing held,
    // and the key must not go.
    bool focusChecked();
    // Whether a batch is under way: the server held since its focus check, which was a round trip,
    // so every event the server sent this connection before the grab is in Xlib's queue. A grab let
    // go by checkNoServerGrab (a call out of the synthesis while it was held) ends the batch: the
    // focus may have moved since, so the next key down begins a new batch with its check.
    bool underWay() const { return m_grab.has_value() && m_grab->held(); }
    // One key, XTest's, into Xlib's buffer (the caller writes it out when it must).
    void key(int keycode, bool down);
    // Ends the batch under way: its keys handed to the server and synced, the server let go.
    void end();

private:
    Display* m_display;
    unsigned long m_onlyInto = 0;
    std::optional<X11ServerGrab> m_grab;
};

} // namespace corvane
