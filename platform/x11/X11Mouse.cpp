#include "platform/x11/X11Mouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace corvane {

struct X11Mouse::Impl {
    Display* d = nullptr;
};

X11Mouse::X11Mouse() : m(std::make_unique<Impl>()) {
    m->d = XOpenDisplay(nullptr);
}

X11Mouse::~X11Mouse() {
    if (m->d)
        XCloseDisplay(m->d);
}

CursorPoint X11Mouse::GetCursorPos() {
    if (!m->d)
        return {};
    Window root, child;
    int rootX = 0, rootY = 0, winX, winY;
    unsigned int mask;
    XQueryPointer(m->d, DefaultRootWindow(m->d), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return {rootX, rootY};
}

void X11Mouse::SetCursorPos(int x, int y) {
    if (!m->d)
        return;
    // Screen -1: coordinates on the screen the pointer is on, as one virtual desktop.
    XTestFakeMotionEvent(m->d, -1, x, y, CurrentTime);
    XSync(m->d, False);
}

void X11Mouse::mouse_event(uint32_t flags) {
    if (!m->d)
        return;
    // In the order Windows applies them: left, right, middle; down before up for each.
    struct Step {
        uint32_t flag;
        unsigned int button;
        bool down;
    };
    static const Step steps[] = {{LEFTDOWN, 1, true}, {LEFTUP, 1, false},    {RIGHTDOWN, 3, true},
                                 {RIGHTUP, 3, false}, {MIDDLEDOWN, 2, true}, {MIDDLEUP, 2, false}};
    for (const Step& s : steps)
        if (flags & s.flag)
            XTestFakeButtonEvent(m->d, s.button, s.down ? True : False, CurrentTime);
    XSync(m->d, False);
}

} // namespace corvane
