#pragma once
// KeySynth on X11: key events through XTest on the program's own connection to $DISPLAY.
// Virtual keys of letters go to the key of that letter in the active layout, those of the
// digit row to the physical top-row keys, named keys through a fixed table of keysyms.
//
// What is not on the keymap is typed on a borrowed spare keycode, two characters to a keycode
// (the second with Shift, on the key type TWO_LEVEL), a key with a pair of symbols of its own on a
// keycode to itself. A call binds what the text ahead needs, as much as the spares hold, in one
// keymap change (each change makes every client on the display reload its keymap), and lets the
// change settle once. Clients learn of a keymap change late and read the whole map when they do,
// so a borrowed keycode is rebound or given back only once every client that was sent keys on it
// has read them (the ping book, platform/x11/PingBook.h, keeps those claims): a client that answers
// pings shows it by answering one sent after its last key there; for one that does not (or a
// window of this program) a fixed gap after that key stands for it. A window that is destroyed
// holds nothing (its DestroyNotify is watched on every window sent keys on a borrowed keycode), and
// one that has not answered for 30 s loses its claims when another window needs the keycodes or
// they are given back at rest (told through onNotice). Where a keycode is not free yet, with
// holdKeysBack the call ends before the key (KeysHeldBack, saying what it waits for), its rest
// waiting outside with one ping out, and goes on as soon as the answer comes (onHeldKeysMayGo);
// without it the wait is done inside the call, bounded. The pace of a pinging client (a ping
// every kPaceKeys keys) holds keys back the same way. Auto-repeat is off while calls type (until a
// burst of calls is over). Inside a call the key events are written out at each wait, not one by
// one. Keys named for a window (keysOnlyInto) go out in batches, each checked under a server grab:
// the focus still leads to that window and no other program has changed the keymap (where one has,
// it is read again first), the keys, a sync, the ungrab. A change of the keymap by another program
// (a layout switch) that empties borrowed keycodes is told for every window that had not read its
// keys on them when the change came, or was sent keys on them with no window named since.
#include "platform/KeySynth.h"

#include <memory>

namespace corvane {

class X11KeySynth : public KeySynth {
public:
    X11KeySynth();
    ~X11KeySynth() override;
    X11KeySynth(const X11KeySynth&) = delete;
    X11KeySynth& operator=(const X11KeySynth&) = delete;

    // False without a display or without the XTest extension: then nothing is typed.
    bool connected() const;
    // Number of spare keycodes there are for borrowing.
    int spareKeycodes() const;

    void keybdEvent(int virtualKey, int scanCode, int flags) override;
    void characterEvent(int ansiCode, int flags) override;
    bool canType(const KeyUse& use) override;
    int GetKeyState(int virtualKey) override;
    LockStates lockStates() override;
    std::string activeLayout() override;
    void beginCall(const std::vector<KeyUse>& uses) override;
    void endCall() override;
    void sendPending() override;
    void flush() override;
    void holdKeysBack(bool on) override;
    bool heldKeysMayGo(std::uint64_t window) override;
    bool heldKeysTargetSilent() override;
    HeldFor heldKeysReason() override;
    void onHeldKeysMayGo(std::function<void()> ready) override;
    void onWindowGone(std::function<void(std::uint64_t window)> gone) override;
    void watchWindow(std::uint64_t window) override;
    void releaseWindow(std::uint64_t window) override;
    void dropHeldKeys(std::uint64_t window) override;
    void onNotice(std::function<void(const std::string& text)> tell) override;
    void keysOnlyInto(std::uint64_t window) override;
    bool keysRead(std::uint64_t window, std::chrono::steady_clock::time_point deadline) override;

    // Whether a ping of the pace is still out, unanswered (tests ask).
    bool pacePingOut() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace corvane
