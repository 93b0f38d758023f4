#pragma once
// Synthetic key events as the keystroke output sends them: keybd_event by virtual-key code, scan
// code and flags; a character typed as itself; GetKeyState for the lock keys; the active layout.
// The X11 back end is X11KeySynth; tests use tests/support/RecordingKeySynth.h.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

// What keys held back wait for:
//   Gap: a borrowed keycode's gap after its last use in a window that does not answer pings (or
//        no keycode is free for a moment);
//   Answer: the target window's answer to a ping, on its way;
//   SilentTarget: the same answer, which the target has not given for a while (stopped or hung);
//   PinnedByOther: the key needs a keycode that another window may still read keys on, until that
//        window answers, goes, or has not answered for 30 s.
enum class HeldFor { Gap, Answer, SilentTarget, PinnedByOther };

// Thrown, when the back end holds keys back (KeySynth::holdKeysBack), by a key down that needs a
// borrowed keycode changed while a window may still read keys on it with their old meaning: the
// typing call ends before that key, and the rest of its text waits (the keyboard queue) until
// KeySynth::heldKeysMayGo() says it may go. Thrown too before a batch of keys when the X input
// focus no longer leads to the window the keys are for (keysOnlyInto): then with a retry time of
// 0, so that the caller asks the focus again at once.
struct KeysHeldBack : std::exception {
    KeysHeldBack(bool silent, int retryMs)
        : targetSilent(silent), retryAfterMs(retryMs), heldFor(silent ? HeldFor::SilentTarget : HeldFor::Gap) {}
    KeysHeldBack(HeldFor why, int retryMs)
        : targetSilent(why == HeldFor::SilentTarget), retryAfterMs(retryMs), heldFor(why) {}
    const char* what() const noexcept override { return "keys held back for the target window"; }
    // The target does not answer (stopped or hung): heldFor is HeldFor::SilentTarget.
    bool targetSilent;
    // When heldKeysMayGo() is worth asking again; 0: the focus moved away from the window.
    int retryAfterMs;
    HeldFor heldFor;
};

class KeySynth {
public:
    static constexpr int EXTENDEDKEY = 1; // KEYEVENTF_EXTENDEDKEY
    static constexpr int KEYUP = 2;       // KEYEVENTF_KEYUP
    // GetKeyState bits: the low bit is set while a lock key is toggled on; a key held down
    // reads as -128 (plus 1 when also toggled, so -127).
    static constexpr int TOGGLED = 1;
    static constexpr int DOWN = -128;

    // One key a call will type: a virtual-key code, or a character (ANSI code) typed as itself.
    struct KeyUse {
        bool character = false;
        int code = 0;
        bool operator==(const KeyUse&) const = default;
    };

    virtual ~KeySynth() = default;

    // keybd_event: one key down (flags without KEYUP) or up. A code that names no key (a mouse
    // button, a reserved or unassigned code) sends nothing, as on Windows; a key that exists but
    // cannot be typed here throws std::runtime_error.
    virtual void keybdEvent(int virtualKey, int scanCode, int flags) = 0;
    // The key that types the character (ANSI code 0..255) as itself, down or up (flags KEYUP);
    // Shift is added around it when the character needs it. Throws std::runtime_error when the
    // character cannot be typed here.
    virtual void characterEvent(int ansiCode, int flags) = 0;
    // Whether the key or character can be typed now (on the keymap, or on a keycode that can be
    // borrowed); false for a code that names no key.
    virtual bool canType(const KeyUse& use) {
        (void)use;
        return true;
    }
    // GetKeyState of a virtual key (TOGGLED and DOWN bits as above).
    virtual int GetKeyState(int virtualKey) = 0;
    // A lock key's GetKeyState says it is on: toggled, whether the key is up (1) or down (-127).
    static bool lockOn(int keyState) { return keyState == 1 || keyState == -127; }
    // CapsLock and NumLock both, from one read of the keyboard's state (the key-down bits are
    // not needed for them, and each read waits for the display).
    struct LockStates {
        bool capsLock = false;
        bool numLock = false;
    };
    virtual LockStates lockStates() { return {lockOn(GetKeyState(20)), lockOn(GetKeyState(144))}; }
    // Name of the active keyboard layout ("us", "fr"...).
    virtual std::string activeLayout() = 0;

    // A call that types is bracketed by beginCall (with every key it will type, in order, so
    // the back end can prepare them at once) and endCall; calls may nest. Use the Call guard.
    virtual void beginCall(const std::vector<KeyUse>& uses) { (void)uses; }
    virtual void endCall() {}
    // Inside a call, key events may wait in the back end's buffer: sendPending() hands them to
    // the display without waiting for it (before a pause, so the keys go out spaced as meant);
    // flush() returns once the display has handled every event sent so far.
    virtual void sendPending() {}
    virtual void flush() {}

    // Off (the default): a key that must wait before a borrowed keycode changes meaning waits
    // inside the typing call. On: such a key throws KeysHeldBack instead, and the caller keeps
    // the rest of its text until heldKeysMayGo().
    virtual void holdKeysBack(bool on) { (void)on; }
    // After KeysHeldBack: whether the keys held back for that window (the top-level client its
    // line began in) may be typed now (what they wait for has come, or the gap has passed).
    virtual bool heldKeysMayGo(std::uint64_t window) {
        (void)window;
        return true;
    }
    // The keys held back for the window will not be typed (their line was dropped): what they
    // waited for is no longer waited for.
    virtual void dropHeldKeys(std::uint64_t window) { (void)window; }
    // Whether keys held back wait for their own target, which has not answered for a while
    // (stopped or hung), rather than for an answer on its way, a keycode's gap or another window:
    // about the window asked about last.
    virtual bool heldKeysTargetSilent() { return false; }
    // What the keys held back for the window asked about last (heldKeysMayGo) wait for now.
    virtual HeldFor heldKeysReason() { return heldKeysTargetSilent() ? HeldFor::SilentTarget : HeldFor::Gap; }
    // Called when keys held back may go now (the client they wait for answered or went), whoever
    // read the answer; the caller asks heldKeysMayGo() again soon, never from inside the call.
    virtual void onHeldKeysMayGo(std::function<void()> ready) { (void)ready; }

    // The window the keys of the calls from now on are for (the top-level client window the
    // caller chose by the one focus, platform/FocusedTarget.h); 0: no window named. Right before
    // each batch of keys the back end checks, under one server grab with the batch (check, keys,
    // sync, ungrab), that the X input focus still leads there; where it does not, the call ends
    // before the batch (KeysHeldBack with a retry time of 0). Key ups always go.
    virtual void keysOnlyInto(std::uint64_t window) { (void)window; }
    // Whether the window has read every key sent to it so far, waiting for it at most until the
    // deadline (a client that does not answer pings counts as having read them).
    virtual bool keysRead(std::uint64_t window, std::chrono::steady_clock::time_point deadline) {
        (void)window;
        (void)deadline;
        return true;
    }

    // Windows are top-level client windows (the window a typing call types into).
    // Called when a window that was sent keys on a borrowed keycode (StructureNotify is selected on
    // each), or one named by watchWindow(), is destroyed (its DestroyNotify); from the event loop,
    // never from inside a call of the caller's.
    virtual void onWindowGone(std::function<void(std::uint64_t window)> gone) { (void)gone; }
    // Asks for the destruction of the window a line began in to be told (onWindowGone).
    virtual void watchWindow(std::uint64_t window) { (void)window; }
    // A line begun in the window was dropped by the 30 s rule while the window may still hold keys
    // unread: its claims on borrowed keycodes go (the notice names it: keys it has not read yet
    // may read changed).
    virtual void releaseWindow(std::uint64_t window) { (void)window; }
    // Where the back end tells what a person should know (the debugger list): a keycode taken from
    // a window that did not answer, a record of borrowed keycodes that could not be read. What
    // came before a receiver was set is handed to it at once.
    virtual void onNotice(std::function<void(const std::string& text)> tell) { (void)tell; }

    // Brackets one typing call; endCall runs however the call ends.
    class Call {
    public:
        Call(KeySynth& synth, const std::vector<KeyUse>& uses) : m_synth(synth) { m_synth.beginCall(uses); }
        ~Call() { m_synth.endCall(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        KeySynth& m_synth;
    };
};

} // namespace corvane
