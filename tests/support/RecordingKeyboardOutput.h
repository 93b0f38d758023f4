#pragma once
#include "keys/KeyboardOutput.h"

#include <array>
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
    std::vector<std::string> engine;   // API_SEND_KEYS lines
    std::vector<std::string> sender;   // sendKeys texts
    std::vector<std::array<int, 3>> events;
    bool senderSucceeds = true;
    bool ownFront = false; // one of the program's own windows has the focus
    // Rests the next calls leave, one each (the target not ready for the rest of their text),
    // and whether the keys held back may go.
    std::deque<std::shared_ptr<Rest>> restsToLeave;
    std::vector<std::shared_ptr<Rest>> restsTyped;
    bool mayGo = true;
    bool silent = false;           // the keys held back wait for a target that does not answer
    std::uint64_t focus = 1;       // the focused window
    std::set<std::uint64_t> gone;  // windows closed
    std::function<void()> ready;   // onHeldKeysMayGo's callback

    void API_SEND_KEYS(std::string& line) override {
        engine.push_back(line);
        leaveRest();
    }
    bool sendKeys(const std::string& text, bool) override {
        sender.push_back(text);
        leaveRest();
        return senderSucceeds;
    }
    void keybdEvent(int vk, int scan, int flags) override { events.push_back({vk, scan, flags}); }
    bool ownWindowInFront() override { return ownFront; }
    std::shared_ptr<Rest> takeRest() override { return std::exchange(m_rest, nullptr); }
    void typeRest(const std::shared_ptr<Rest>& rest) override {
        restsTyped.push_back(rest);
        leaveRest();
    }
    bool heldKeysMayGo() override { return mayGo; }
    bool heldKeysTargetSilent() override { return silent; }
    void onHeldKeysMayGo(std::function<void()> callback) override { ready = std::move(callback); }
    std::uint64_t focusedWindow() override { return focus; }
    bool windowExists(std::uint64_t window) override { return !gone.count(window); }

    // A rest of a text, typed characters and all.
    static std::shared_ptr<Rest> rest(bool targetSilent, int typed, int retryAfterMs = 200) {
        auto r = std::make_shared<Rest>();
        r->targetSilent = targetSilent;
        r->typed = typed;
        r->retryAfterMs = retryAfterMs;
        return r;
    }

private:
    void leaveRest() {
        m_rest = nullptr;
        if (!restsToLeave.empty()) {
            m_rest = restsToLeave.front();
            restsToLeave.pop_front();
        }
    }
    std::shared_ptr<Rest> m_rest;
};

} // namespace corvane::test
