#pragma once
#include "keys/KeyboardOutput.h"

#include <array>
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

    void API_SEND_KEYS(std::string& line) override { engine.push_back(line); }
    bool sendKeys(const std::string& text, bool) override {
        sender.push_back(text);
        return senderSucceeds;
    }
    void keybdEvent(int vk, int scan, int flags) override { events.push_back({vk, scan, flags}); }
    bool ownWindowInFront() override { return ownFront; }
};

} // namespace corvane::test
