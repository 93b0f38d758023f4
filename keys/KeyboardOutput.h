#pragma once
// The keyboard output the router and the keystroke keywords use: the keystroke engine
// API_SEND_KEYS and the key sender in brace notation ("{ENTER}", "+a", "{TAB 3}"...), used
// when the engine is switched off. Built by the keystroke work on the KeySynth seam; tests
// use tests/support/RecordingKeyboardOutput.h.
#include "platform/KeySynth.h"

#include <chrono>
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

    // Where keys sent now would go: the one focus the keys follow (platform/FocusedTarget.h).
    struct Focus {
        std::uint64_t window = 0;        // the top-level client window with the X input focus (0: none)
        bool own = false;                // one of the program's own windows, or a dialog of the program is
                                         // open or being built: nothing is typed
        bool prompt = false;             // the prompt of an open "{INPUT_BOX[" question: a later line may
                                         // answer it
        std::uint64_t dialogsClosed = 0; // changes each time the program's dialogs have all closed
        // The window keys may go into now (0: none).
        std::uint64_t target() const { return own ? 0 : window; }
    };
    // Asked once per drain of the keyboard queue.
    virtual Focus focus() {
        Focus f;
        f.window = focusedWindow();
        f.own = ownWindowInFront();
        return f;
    }
    // The window the typing calls from now on are for (chosen by focus()); 0: none named. Right
    // before each batch of keys the output checks that the focus still leads there; where it
    // does not, the call leaves its rest (retryAfterMs 0).
    virtual void typeInto(std::uint64_t window) { (void)window; }

    // The rest of a text that a call left untyped because the target window may still read
    // keys on a borrowed keycode the rest needs changed (it does not answer, or a keycode's gap
    // has not passed), because the focus moved away from the window, or because the typing was
    // stopped (the program ends): the caller keeps it and hands it back to typeRest() once
    // heldKeysMayGo(rest) says so. What it holds is the output's own.
    struct Rest {
        virtual ~Rest() = default;
        bool targetSilent = false; // the target does not answer (heldFor is SilentTarget)
        HeldFor heldFor = HeldFor::Gap;
        int retryAfterMs = 0;     // when heldKeysMayGo() is worth asking again; 0: ask the focus again
        int typed = 0;            // characters and keys of the text typed so far
        bool stopped = false;     // the typing was stopped: it never goes on
        std::uint64_t window = 0; // the window its line began in (set by the caller)
    };
    // Once called with true, a call leaves such a rest instead of waiting for the target.
    virtual void holdKeysBack(bool on) { (void)on; }
    // The rest the last API_SEND_KEYS, sendKeys or typeRest call left, if any; taken once.
    virtual std::shared_ptr<Rest> takeRest() { return nullptr; }
    virtual void typeRest(const std::shared_ptr<Rest>& rest) { (void)rest; }
    // At the program's end, while on: the text of a line begun before the end may still be typed
    // (typeRest, API_SEND_KEYS, sendKeys) until the typing must end; no other line begins.
    virtual void finishLineAtEnd(bool on) { (void)on; }
    // Whether the keys held back for the rest's window may go now.
    virtual bool heldKeysMayGo(const Rest& rest) {
        (void)rest;
        return true;
    }
    // A line whose rest was held back for the window was dropped: what the output holds back for
    // that window goes at once (its claims on borrowed keycodes stay: releaseWindow).
    virtual void dropHeldKeys(std::uint64_t window) { (void)window; }
    // Whether keys held back wait for a target that has not answered for a while.
    virtual bool heldKeysTargetSilent() { return false; }
    // What the keys held back for the window asked about last wait for now.
    virtual HeldFor heldKeysReason() { return heldKeysTargetSilent() ? HeldFor::SilentTarget : HeldFor::Gap; }
    // Called when keys held back may go (the target they wait for answered); the caller types
    // them from its own event, never from inside this call.
    virtual void onHeldKeysMayGo(std::function<void()> ready) { (void)ready; }
    // Characters and keys the typing call under way (or the last one) has typed of its text.
    virtual int typedSoFar() const { return 0; }
    // Whether the typing call under way (or the last one) has keys of its text left to send: false
    // once its last key was sent, while it may still wait for the display or run the event loop.
    virtual bool keysLeft() const { return true; }

    // The window that has the keyboard focus now (0: none or unknown).
    virtual std::uint64_t focusedWindow() { return 0; }
    // Whether the window still exists.
    virtual bool windowExists(std::uint64_t window) {
        (void)window;
        return true;
    }
    // The window's destruction, the window of a begun line, its claims dropped, whether it read
    // its keys (KeySynth's).
    virtual void onWindowGone(std::function<void(std::uint64_t window)> gone) { (void)gone; }
    virtual void watchWindow(std::uint64_t window) { (void)window; }
    virtual void releaseWindow(std::uint64_t window) { (void)window; }
    virtual bool keysRead(std::uint64_t window, std::chrono::steady_clock::time_point deadline) {
        (void)window;
        (void)deadline;
        return true;
    }
};

} // namespace corvane
