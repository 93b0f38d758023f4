#pragma once
// The mouse pointer: where it is, moving it, and button events (XTest on X11).
#include <cstdint>

namespace corvane {

struct CursorPoint {
    int x = 0;
    int y = 0;
};

class Mouse {
public:
    // Button flags of mouse_event.
    static constexpr uint32_t LEFTDOWN = 0x0002;
    static constexpr uint32_t LEFTUP = 0x0004;
    static constexpr uint32_t RIGHTDOWN = 0x0008;
    static constexpr uint32_t RIGHTUP = 0x0010;
    static constexpr uint32_t MIDDLEDOWN = 0x0020;
    static constexpr uint32_t MIDDLEUP = 0x0040;

    virtual ~Mouse() = default;
    // GetCursorPos: the pointer in screen pixels.
    virtual CursorPoint GetCursorPos() = 0;
    // SetCursorPos: moves the pointer to screen pixels (a point off the screen is clamped by X).
    virtual void SetCursorPos(int x, int y) = 0;
    // mouse_event with button flags at the pointer's place; the movement, data and extra
    // information the program passes are always 0, so they are not parameters.
    virtual void mouse_event(uint32_t flags) = 0;
};

} // namespace corvane
