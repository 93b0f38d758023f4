#pragma once
#include "platform/Mouse.h"

#include <vector>

namespace corvane::test {

// A pointer the test places; records the button events sent.
class FakeMouse : public Mouse {
public:
    CursorPoint position;
    std::vector<uint32_t> events;

    CursorPoint GetCursorPos() override { return position; }
    void SetCursorPos(int x, int y) override { position = {x, y}; }
    void mouse_event(uint32_t flags) override { events.push_back(flags); }
};

} // namespace corvane::test
