#pragma once
// Windows of the desktop (EWMH on X11): the foreground window, top-level windows with titles
// and classes, activation by title, the program's own windows. Window handles are X window ids.
#include <cstdint>
#include <string>

namespace corvane {

using WindowId = uint64_t;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual WindowId foregroundWindow() = 0;
    // Activates the first top-level window whose title matches as the runtime's AppActivate does;
    // true only once it is really active (short time-out).
    virtual bool activateByTitle(const std::string& title) = 0;
    // Title (ANSI), empty when the window has none.
    virtual std::string windowTitle(WindowId window) = 0;
};

} // namespace corvane
