#pragma once
// Mouse on X11: XQueryPointer reads the pointer, XTest moves it and sends button events. Its own
// connection to the display named by DISPLAY; without one every call does nothing.
#include "platform/Mouse.h"

#include <memory>

namespace corvane {

class X11Mouse : public Mouse {
public:
    X11Mouse();
    ~X11Mouse() override;
    X11Mouse(const X11Mouse&) = delete;
    X11Mouse& operator=(const X11Mouse&) = delete;

    CursorPoint GetCursorPos() override;
    void SetCursorPos(int x, int y) override;
    void mouse_event(uint32_t flags) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace corvane
