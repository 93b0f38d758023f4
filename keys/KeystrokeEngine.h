#pragma once
// API_SEND_KEYS: types a text into the window that has the focus, key event by key event. The
// text's key tokens ("{ENTER}", "{CTRL}", "{PAUSE1SEC}"...) are first rewritten into a key stream
// of marker pairs; every other character is typed as the key that produces it.
#include "platform/KeySynth.h"
#include "platform/WindowSystem.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class Clipboard;
class Clock;
class ControlSet;

// Thrown by a typing call that was told to stop (the program is ending): the call has released
// the keys it held and restored the lock keys.
struct TypingStopped : std::exception {
    const char* what() const noexcept override { return "typing stopped"; }
};

class KeystrokeEngine {
public:
    // The key stream: characters 0..255, and pairs of a marker and a code cell. Markers and
    // code cells lie outside 0..255, so no character of the text is ever taken for one.
    static constexpr int DOWN_MARK = 0x100 + 251;  // key-down of the virtual key
    static constexpr int UP_MARK = 0x100 + 252;    // key-up
    static constexpr int SHIFT_MARK = 0x100 + 253; // pressed and released with Shift held
    static constexpr int HOLD_MARK = 0x100 + 254;  // held until the next character; 19..23 pauses
    static constexpr int PRESS_MARK = 0x100 + 255; // pressed and released
    static constexpr int CODE_BASE = 0x1000;       // a code cell is CODE_BASE + virtual key
    using KeyStream = std::vector<int>;

    // windows and mainWindow may be empty (no refusals then); clipboard may be null (then
    // the paste list is ignored).
    KeystrokeEngine(KeySynth& synth, ControlSet& main, const Clock& clock, Clipboard* clipboard = nullptr,
                    WindowSystem* windows = nullptr, std::function<WindowId()> mainWindow = {});

    // Whether a window is one of the program's own button windows in run mode (titled "RUN"):
    // nothing is typed while one of them is in front. Unset, no window counts as one.
    void setOwnRunWindow(std::function<bool(WindowId)> test) { m_ownRunWindow = std::move(test); }
    // Whether a window is another of the program's own windows (beside the main window):
    // nothing is typed while one of them is in front either.
    void setOwnWindow(std::function<bool(WindowId)> test) { m_ownWindow = std::move(test); }
    // Asked where a call begins: once it says true, no call begins (TypingStopped).
    void setStopTest(std::function<bool()> test) { m_stopTest = std::move(test); }
    // Asked at every key and throughout every wait between keys: once it says true, the call
    // under way ends with TypingStopped (its keys released, its lock keys restored, its rest
    // left as after KeysHeldBack, marked stopped). Unset, the stop test stands for it.
    void setCutTest(std::function<bool()> test) { m_cutTest = std::move(test); }
    // The window keys go to now, for the refusals (the one focus the keys follow); unset, the
    // window system's foreground window.
    void setFocusedWindow(std::function<WindowId()> focused) { m_focused = std::move(focused); }

    // Types the text. A failure of a key event, or the stop test, ends the call with the
    // exception, after the lock keys are restored and every key the call holds down is released.
    // The lock keys are read once before typing and once after it.
    void API_SEND_KEYS(std::string& text);

    // What a call left untyped when the back end held its keys back (KeysHeldBack): the call
    // ended there as after a failure (keys released, lock keys restored) and typeRest() types
    // the rest later, the keys down before it (a hold, a key-down token) pressed again first.
    struct Rest {
        KeyStream stream;
        bool locksAsTheyAre = false; // the text switches a lock key itself
        int typed = 0;               // characters and keys of the text typed so far
        bool targetSilent = false;   // KeysHeldBack's reason and retry time
        HeldFor heldFor = HeldFor::Gap;
        int retryAfterMs = 0;
        bool stopped = false; // left by a stop (TypingStopped): never typed
    };
    // The rest the last call left, if any; taken once.
    std::optional<Rest> takeRest();
    // Types a rest as API_SEND_KEYS types a text (it may leave a rest again).
    void typeRest(const Rest& rest);
    // Characters and keys of its text the call under way (or the last one) has typed, a rest's
    // earlier part included.
    int typedSoFar() const { return m_typedSoFar; }
    // Whether the call under way (or the last one) has keys of its text left to send: false once
    // the last was sent (what follows is the wait for the display, the yield and the lock keys).
    bool keysLeft() const { return m_keysLeft; }

    // The key stream of a text: raw ("{DIRECT}" removed) when it holds "{DIRECT}", else rewritten.
    static KeyStream rewrite(std::string_view text);

    int GET_SCAN_CODE(int keyCode, bool byKeyCode) const;
    bool CAPS_LOCK_ON();
    bool NUM_LOCK_ON();
    void SHIFT_KEY(bool down);
    void PASTE_CHAR(int code);
    // Busy wait of n seconds on the clock (never yields); ends at once past midnight.
    void KB_DELAY(double seconds);
    void KB_PAUSE(double seconds) { KB_DELAY(seconds); }

    // Handlers of the keyboard settings.
    static void INP_CHAR_DELAY_LostFocus(ControlSet& main);
    static void SW_UPPER_Click(ControlSet& main);

private:
    struct CallState;
    void press(CallState& call, int vk, int scan);
    void release(CallState& call, int vk, int scan);
    void keyEvent(CallState& call, int vk, int scan, int flags);
    void shiftKey(CallState& call, bool down);
    void shiftedTap(CallState& call, int vk, int scan);
    void characterTap(int ansiCode);
    void pasteChar(CallState& call, int code);
    void wait();
    bool pasteTest(int code) const;
    void typeStream(CallState& call, const KeyStream& stream);
    // One row of the stream: a plain code, or the pair a mark begins (at row `at`, its code
    // after it; true when it keeps a key held for the rows after it).
    void typeRow(CallState& call, int code);
    bool typeMarked(CallState& call, int mark, int code, size_t at);
    void pressAndRelease(CallState& call, int vk, int scan);
    void typeCall(const KeyStream& stream, bool locksAsTheyAre, int typedBefore);
    void restoreLocks(CallState& call, bool yield);
    // Releases every key the call has down and restores the lock keys, after a failure.
    void releaseAll(CallState& call);
    // What the call leaves of its stream, from the row under way.
    static Rest restOf(const CallState& call, const KeyStream& stream, bool locksAsTheyAre);
    bool stopRequested() const { return m_stopTest && m_stopTest(); }
    bool cutRequested() const { return m_cutTest ? m_cutTest() : stopRequested(); }
    std::vector<KeySynth::KeyUse> usesOf(const KeyStream& stream) const;
    bool azerty() const;
    int sc(int code) const { return GET_SCAN_CODE(code, false); }
    int sk(int code) const { return GET_SCAN_CODE(code, true); }

    KeySynth& m_synth;
    ControlSet& m_main;
    const Clock& m_clock;
    Clipboard* m_clipboard;
    WindowSystem* m_windows;
    std::function<WindowId()> m_mainWindow;
    std::function<bool(WindowId)> m_ownRunWindow;
    std::function<bool(WindowId)> m_ownWindow;
    std::function<bool()> m_stopTest;
    std::function<bool()> m_cutTest;
    std::function<WindowId()> m_focused;
    std::optional<Rest> m_rest;
    int m_typedSoFar = 0;
    bool m_keysLeft = false;
};

} // namespace corvane
