#pragma once
#include "keys/KeyboardOutput.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace corvane::test {

// Records what the keyboard output was asked to type.
class RecordingKeyboardOutput : public KeyboardOutput {
public:
    std::vector<std::string> engine; // API_SEND_KEYS lines
    std::vector<std::string> sender; // sendKeys texts
    std::vector<std::array<int, 3>> events;
    bool senderSucceeds = true;
    bool ownFront = false; // one of the program's own windows has the focus
    // Rests the next calls leave, one each (the target not ready for the rest of their text),
    // and whether the keys held back may go.
    std::deque<std::shared_ptr<Rest>> restsToLeave;
    std::vector<std::shared_ptr<Rest>> restsTyped;
    bool mayGo = true;
    bool silent = false;                           // the keys held back wait for a target that does not answer
    HeldFor reason = HeldFor::Gap;                 // else what they wait for
    std::uint64_t focused = 1;                     // the window with the focus (0: none)
    bool prompt = false;                           // it is the prompt of an open question
    std::uint64_t dialogsClosed = 0;               // how many times the program's dialogs have all closed
    int focusAsked = 0;                            // focus() calls
    std::set<std::uint64_t> gone;                  // windows closed
    std::function<void()> ready;                   // onHeldKeysMayGo's callback
    std::function<void(std::uint64_t)> windowGone; // onWindowGone's callback
    std::vector<std::uint64_t> into;               // the window each typing call was for (typeInto)
    std::vector<std::uint64_t> watched;            // watchWindow
    std::vector<std::uint64_t> released;           // releaseWindow
    std::vector<std::uint64_t> heldDropped;        // dropHeldKeys
    std::set<std::uint64_t> unread;                // windows that have not read their keys (keysRead)
    std::vector<std::uint64_t> askedMayGo;         // the rest's window at each heldKeysMayGo
    // Stops the typing after this many characters (a stop in the middle): the call leaves a
    // stopped rest; -1 never.
    int stopAfter = -1;

    void API_SEND_KEYS(std::string& line) override {
        if (stopped(line))
            return;
        engine.push_back(line);
        leaveRest();
    }
    bool sendKeys(const std::string& text, bool) override {
        if (stopped(text))
            return false;
        sender.push_back(text);
        leaveRest();
        return senderSucceeds;
    }
    void keybdEvent(int vk, int scan, int flags) override { events.push_back({vk, scan, flags}); }
    bool ownWindowInFront() override { return ownFront; }
    Focus focus() override {
        ++focusAsked;
        Focus f;
        f.window = focused;
        f.own = ownFront;
        f.prompt = prompt;
        f.dialogsClosed = dialogsClosed;
        return f;
    }
    void typeInto(std::uint64_t window) override {
        if (window != 0)
            into.push_back(window);
    }
    std::shared_ptr<Rest> takeRest() override { return std::exchange(m_rest, nullptr); }
    void typeRest(const std::shared_ptr<Rest>& rest) override {
        restsTyped.push_back(rest);
        m_typedSoFar = rest->typed;
        leaveRest();
    }
    bool heldKeysMayGo(const Rest& rest) override {
        askedMayGo.push_back(rest.window);
        return mayGo;
    }
    bool heldKeysTargetSilent() override { return silent; }
    HeldFor heldKeysReason() override { return silent ? HeldFor::SilentTarget : reason; }
    void onHeldKeysMayGo(std::function<void()> callback) override { ready = std::move(callback); }
    int typedSoFar() const override { return m_typedSoFar; }
    std::uint64_t focusedWindow() override { return focused; }
    bool windowExists(std::uint64_t window) override { return !gone.count(window); }
    void onWindowGone(std::function<void(std::uint64_t)> callback) override { windowGone = std::move(callback); }
    void watchWindow(std::uint64_t window) override { watched.push_back(window); }
    void releaseWindow(std::uint64_t window) override { released.push_back(window); }
    void dropHeldKeys(std::uint64_t window) override { heldDropped.push_back(window); }
    bool keysRead(std::uint64_t window, std::chrono::steady_clock::time_point) override {
        return !unread.count(window);
    }

    // A rest of a text, typed characters and all.
    static std::shared_ptr<Rest> rest(bool targetSilent, int typed, int retryAfterMs = 200) {
        auto r = std::make_shared<Rest>();
        r->targetSilent = targetSilent;
        r->heldFor = targetSilent ? HeldFor::SilentTarget : HeldFor::Gap;
        r->typed = typed;
        r->retryAfterMs = retryAfterMs;
        return r;
    }

private:
    // A stop after stopAfter characters: the part before it is recorded as typed.
    bool stopped(const std::string& text) {
        m_typedSoFar = static_cast<int>(text.size());
        if (stopAfter < 0 || stopAfter >= static_cast<int>(text.size()))
            return false;
        engine.push_back(text.substr(0, static_cast<size_t>(stopAfter)));
        auto r = std::make_shared<Rest>();
        r->stopped = true;
        r->typed = stopAfter;
        m_typedSoFar = stopAfter;
        m_rest = r;
        stopAfter = -1;
        return true;
    }
    void leaveRest() {
        m_rest = nullptr;
        if (!restsToLeave.empty()) {
            m_rest = restsToLeave.front();
            restsToLeave.pop_front();
        }
    }
    std::shared_ptr<Rest> m_rest;
    int m_typedSoFar = 0;
};

} // namespace corvane::test
