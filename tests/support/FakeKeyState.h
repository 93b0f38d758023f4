#pragma once
#include "platform/KeyState.h"

#include <array>
#include <initializer_list>

namespace corvane::test {

// Keys the test presses and releases; GetAsyncKeyState answers as the real one (the pressed-since
// bit cleared by each query).
class FakeKeyState : public KeyState {
public:
    void press(int vk) {
        m_down[vk] = true;
        m_pressed[vk] = true;
        changed();
    }
    void release(int vk) {
        m_down[vk] = false;
        changed();
    }
    // A press and release that both happen before the next query.
    void tap(int vk) {
        press(vk);
        release(vk);
    }
    void press(std::initializer_list<int> vks) {
        for (int vk : vks)
            press(vk);
    }
    int queries() const { return m_queries; }

    int GetAsyncKeyState(int vk) override {
        ++m_queries;
        if (vk < 0 || vk > 255)
            return 0;
        const int r = (m_down[vk] ? DOWN : 0) | (m_pressed[vk] ? PRESSED_SINCE : 0);
        m_pressed[vk] = false;
        return r;
    }

private:
    std::array<bool, 256> m_down{};
    std::array<bool, 256> m_pressed{};
    int m_queries = 0;
};

} // namespace corvane::test
