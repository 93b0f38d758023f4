#pragma once
// GetAsyncKeyState on X11, fed by XInput2 raw key events selected on the root window: every press
// is seen whatever window has the focus, however short it is. Keys that come from the core
// keyboard's XTest device are the program's own typing and are not seen. Its own connection to
// the display named by DISPLAY; without one (or without XInput 2.2) no key is ever down.
//
// The events are read as they arrive (the connection's socket notifier) into a table of key
// states, and once more by update(); the key-state questions are answered from that table, so a
// scan of every key costs no round trip to the X server.
//
// The focus changes of the program's own windows (every window of this process, followed from
// the moment Qt makes it) come on the same connection, in order with the key events: a key that
// went down while one of them held the core keyboard's focus is not seen, even when the events
// are read after the focus has moved on, and a key typed into another window before the focus
// came to the program is seen.
#include "platform/KeyState.h"

#include <memory>
#include <string>

namespace corvane {

class X11KeyState : public KeyState {
public:
    X11KeyState();
    ~X11KeyState() override;
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    bool connected() const;
    void update() override;
    int GetAsyncKeyState(int virtualKey) override;

    // Virtual-key code of an X keysym of the key's first level, 0 for none (the letter keys give
    // their capital letter, the digit row its digit, named keys the codes of the Windows keys).
    static int virtualKeyOfKeysym(unsigned long keysym);
    // Virtual-key code of the key at that place of a US keyboard, by its XKB key name ("AE11",
    // "AC11", "TLDE"...); 0 for a name it does not know. A key that its layout gives no code by
    // its keysym (French "ù", "²", "$", "!"...) gets this one, as the key at that place does.
    static int virtualKeyOfPlace(const std::string& keyName);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace corvane
