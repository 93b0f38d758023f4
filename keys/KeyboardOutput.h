#pragma once
// The keyboard output the router and the keystroke keywords use: the keystroke engine
// API_SEND_KEYS and the key sender in brace notation ("{ENTER}", "+a", "{TAB 3}"...), used
// when the engine is switched off. Built by the keystroke work on the KeySynth seam; tests
// use tests/support/RecordingKeyboardOutput.h.
#include "platform/KeySynth.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class KeyboardOutput {
public:
    virtual ~KeyboardOutput() = default;
    // Types the line through the keystroke engine; the engine leaves its key stream in the line.
    virtual void API_SEND_KEYS(std::string& line) = 0;
    // Types the text in the key sender's brace notation; false (nothing typed) for a word it
    // does not know. With wait, returns once the keys are processed.
    virtual bool sendKeys(const std::string& text, bool wait) = 0;
    // One raw key event (keybd_event): virtual-key code, scan code, flags (2 = key up).
    virtual void keybdEvent(int virtualKey, int scanCode, int flags) = 0;
    // Whether one of the program's own windows has the focus: neither way of typing types then
    // (the keyboard text waits, pipeline/KeyboardQueue).
    virtual bool ownWindowInFront() = 0;

    // The rest of a text that a call left untyped because a window may still read keys on a
    // borrowed keycode the rest needs changed (the target's answer, a keycode's gap, another
    // window that has not read its keys yet): the caller keeps it and hands it back to typeRest()
    // once heldKeysMayGo() says so. What it holds is the output's own.
    struct Rest {
        virtual ~Rest() = default;
        HeldFor heldFor = HeldFor::Gap; // what it waited for when it was held back
        bool targetSilent = false;      // heldFor == HeldFor::SilentTarget
        int retryAfterMs = 0;      // when heldKeysMayGo() is worth asking again
        int typed = 0;             // characters and keys of the text typed so far
    };
    // Once called with true, a call leaves such a rest instead of waiting for the target.
    virtual void holdKeysBack(bool on) { (void)on; }
    // The rest the last API_SEND_KEYS, sendKeys or typeRest call left, if any; taken once.
    virtual std::shared_ptr<Rest> takeRest() { return nullptr; }
    virtual void typeRest(const std::shared_ptr<Rest>& rest) { (void)rest; }
    // Whether the keys held back for the window that has the focus may go now.
    virtual bool heldKeysMayGo() { return true; }
    // Whether keys held back wait for a target that has not answered for a while.
    virtual bool heldKeysTargetSilent() { return false; }
    // What the keys held back for the window asked about last wait for now.
    virtual HeldFor heldKeysReason() { return heldKeysTargetSilent() ? HeldFor::SilentTarget : HeldFor::Gap; }
    // Called when keys held back may go (the target they wait for answered); the caller types
    // them from its own event, never from inside this call.
    virtual void onHeldKeysMayGo(std::function<void()> ready) { (void)ready; }
    // KeySynth's: a window sent keys (or watched) was destroyed; watch a window; a window's line
    // was given up, so its claims on borrowed keycodes go.
    virtual void onWindowGone(std::function<void(std::uint64_t window)> gone) { (void)gone; }
    virtual void watchWindow(std::uint64_t window) { (void)window; }
    virtual void releaseWindow(std::uint64_t window) { (void)window; }

    // The window that has the keyboard focus now (0: none or unknown): the window a typing call
    // types into. A line's rest goes only into the window its line began in.
    virtual std::uint64_t focusedWindow() { return 0; }
    // Whether the window still exists.
    virtual bool windowExists(std::uint64_t window) {
        (void)window;
        return true;
    }
};

} // namespace corvane
