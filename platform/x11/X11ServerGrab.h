#pragma once
// Holds the X server for the life of the guard: no other client's request is handled meanwhile, so
// a look at the server's state and the change made from it cannot be crossed by another program
// (another instance binding the same spare keycode). Guards on one connection nest: only the
// outermost grabs, and lets go (sending the release at once, so other clients are not kept waiting
// for this connection's next flush). Nothing inside may wait for another client, nor talk to the
// server on another connection of the program (the loop's checks, platform/EventLoop.h, find such
// a road: checkNoServerGrab lets every grab go before it goes on).
typedef struct _XDisplay Display;

namespace corvane {

class X11ServerGrab {
public:
    explicit X11ServerGrab(Display* d);
    ~X11ServerGrab();
    X11ServerGrab(const X11ServerGrab&) = delete;
    X11ServerGrab& operator=(const X11ServerGrab&) = delete;

    // Whether the server is still held for the guard: false once checkNoServerGrab has let every
    // grab go (a fault road, told), though the guard lives on.
    bool held() const;

private:
    Display* m_display;
};

} // namespace corvane
