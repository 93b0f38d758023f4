#pragma once
// The program's keyboard output: the keystroke engine and the key sender on one KeySynth.
// A failure inside the engine ends that call (its keys released, its lock keys restored) and
// the caller carries on, as with every output.
//
// Neither way of typing types into one of the program's own windows: a device line must never
// reach the program's own boxes (the debugger panel's test box runs what is typed into it), nor
// its message and input boxes, password questions and file, colour and font dialogs (a scan's
// Enter would answer them). A window is the program's own when it is one of its forms, one of
// Qt's windows in this process, or its process id is this process's. The prompt of
// "{INPUT_BOX[" is the one exception: it asks for a value, which a device may give.
// Once the program was asked to end from outside (unloadRequested(), set by the signal handler),
// no call begins; a call under way goes on to its end until the typing must end
// (typingMustEnd(): the line-finishing bound, platform/UnloadRequest.h), and so may the rest of a
// begun line that the keyboard queue finishes at the end (finishLineAtEnd). Once stopTyping() ran, or
// the typing must end, no key goes down any more: a call under way ends at its next key, or
// during the wait before it, with its keys released and the lock keys restored; it leaves its
// rest (marked stopped), so that the keyboard queue tells how much of the line was typed.
//
// Where keys go is one fact, asked of the one focus (platform/FocusedTarget.h): the top-level
// client window with the X input focus. The keyboard queue asks it (focus()) and names the window
// it chose (typeInto()); the key synthesis checks it again right before each batch of keys. While
// a dialog of the program is open or being built (platform/qt/DialogMark.h) the focus counts as
// the program's own.
#include "keys/KeySender.h"
#include "keys/KeyboardOutput.h"
#include "keys/KeystrokeEngine.h"

#include <memory>
#include <utility>

namespace corvane {

class FocusedTarget;
class OwnWindows;

class KeystrokeOutput : public KeyboardOutput {
public:
    // Installs the handler of SW_UPPER on the main window's controls. own lists the program's
    // windows besides the main window (may be null).
    KeystrokeOutput(KeySynth& synth, ControlSet& main, const Clock& clock, Clipboard* clipboard = nullptr,
                    WindowSystem* windows = nullptr, std::function<WindowId()> mainWindow = {},
                    const OwnWindows* own = nullptr);

    void API_SEND_KEYS(std::string& line) override;
    bool sendKeys(const std::string& text, bool wait) override;
    void keybdEvent(int virtualKey, int scanCode, int flags) override;
    bool ownWindowInFront() override;
    Focus focus() override;
    void typeInto(std::uint64_t window) override;
    void holdKeysBack(bool on) override { m_synth.holdKeysBack(on); }
    std::shared_ptr<Rest> takeRest() override { return std::exchange(m_rest, nullptr); }
    void typeRest(const std::shared_ptr<Rest>& rest) override;
    void finishLineAtEnd(bool on) override { m_gate.finishing(on); }
    bool heldKeysMayGo(const Rest& rest) override { return m_synth.heldKeysMayGo(rest.window); }
    bool heldKeysTargetSilent() override { return m_synth.heldKeysTargetSilent(); }
    HeldFor heldKeysReason() override { return m_synth.heldKeysReason(); }
    void onHeldKeysMayGo(std::function<void()> ready) override { m_synth.onHeldKeysMayGo(std::move(ready)); }
    int typedSoFar() const override { return m_typedSoFar ? m_typedSoFar() : 0; }
    // A call that left a rest has keys left; else the way of typing in use says.
    bool keysLeft() const override { return m_rest != nullptr || (m_keysLeft && m_keysLeft()); }
    std::uint64_t focusedWindow() override { return focusedClient(); }
    bool windowExists(std::uint64_t window) override;
    void onWindowGone(std::function<void(std::uint64_t)> gone) override { m_synth.onWindowGone(std::move(gone)); }
    void watchWindow(std::uint64_t window) override { m_synth.watchWindow(window); }
    void releaseWindow(std::uint64_t window) override { m_synth.releaseWindow(window); }
    void dropHeldKeys(std::uint64_t window) override { m_synth.dropHeldKeys(window); }
    bool keysRead(std::uint64_t window, std::chrono::steady_clock::time_point deadline) override {
        return m_synth.keysRead(window, deadline);
    }

    // The one focus the keys follow (may be null: the window system's foreground window stands
    // for it, as where no X server runs).
    void setFocusedTarget(FocusedTarget* focused) { m_focused = focused; }
    // Whether a dialog of the program is open or being built, and how many times they have all
    // closed (platform/DialogMark by default).
    void setDialogMark(std::function<bool()> on, std::function<std::uint64_t()> clearings) {
        m_dialogOn = std::move(on);
        m_dialogClearings = std::move(clearings);
    }

    // Where a failure to type is told besides stderr (the debugger list).
    void setFaultLog(std::function<void(const std::string&)> log) { m_faultLog = std::move(log); }

    // From now on nothing more is typed (the typing under way stops at its next key).
    void stopTyping() { m_gate.stop(); }
    bool typingStopped() const { return m_gate.stopped(); }

    KeystrokeEngine& engine() { return m_engine; }

private:
    void fault(const std::exception& e);
    bool ownWindow(WindowId window) const;
    // Keeps what the engine or the key sender left untyped.
    void keepRest();
    // After a stop: the rest of a call that was stopped, or of one that never began.
    void keepStoppedRest(int typed);
    std::uint64_t focusedClient();

    // The key sender's events on their way to the display: once stopped, a key down (or a
    // character) throws TypingStopped, which ends the typing call; key ups still pass, so no key
    // stays down. (The engine asks the same question itself, so that it can still put the lock
    // keys back.)
    class Gate : public KeySynth {
    public:
        explicit Gate(KeySynth& synth) : m_synth(synth) {}
        void stop() { m_stopped = true; }
        // Whether a call may not begin.
        bool stopped() const;
        // Whether no key may go down any more, inside a call too.
        bool mustCut() const;
        void finishing(bool on) { m_finishing = on; }
        void keybdEvent(int virtualKey, int scanCode, int flags) override;
        void characterEvent(int ansiCode, int flags) override;
        bool canType(const KeyUse& use) override { return m_synth.canType(use); }
        int GetKeyState(int virtualKey) override { return m_synth.GetKeyState(virtualKey); }
        LockStates lockStates() override { return m_synth.lockStates(); }
        std::string activeLayout() override { return m_synth.activeLayout(); }
        void beginCall(const std::vector<KeyUse>& uses) override { m_synth.beginCall(uses); }
        void endCall() override { m_synth.endCall(); }
        void sendPending() override { m_synth.sendPending(); }
        void flush() override { m_synth.flush(); }

    private:
        KeySynth& m_synth;
        bool m_stopped = false;
        bool m_finishing = false; // the end's rest of a begun line is under way
    };

    KeySynth& m_synth;
    Gate m_gate;
    WindowSystem* m_windows;
    std::function<WindowId()> m_mainWindow;
    const OwnWindows* m_own;
    KeystrokeEngine m_engine;
    KeySender m_sender;
    std::function<void(const std::string&)> m_faultLog;
    std::shared_ptr<Rest> m_rest;
    FocusedTarget* m_focused = nullptr;
    std::uint64_t m_into = 0; // the window the caller chose (typeInto), 0: none named
    std::function<bool()> m_dialogOn;
    std::function<std::uint64_t()> m_dialogClearings;
    std::function<int()> m_typedSoFar; // of the way of typing in use
    std::function<bool()> m_keysLeft;  // of the way of typing in use
};

} // namespace corvane
