#pragma once
// Windows of the desktop (EWMH on X11): the foreground window, top-level windows with titles
// and classes, activation by title, the program's own windows. Window handles are X window ids.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

using WindowId = uint64_t;

// A window's rectangle on the screen, in pixels (the frame's outer corner when it has one).
struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The controls of another program's window that the field writer reaches (through the
// window's accessibility): text fields and buttons, each numbered 1, 2, ... per kind in the
// order of the window's accessibility tree.
enum class ControlKind { Field, Button };

struct ForeignControl {
    int number = 0;
    std::string caption; // ANSI: a button's caption, a field's accessible name
};

struct ForeignControls {
    // False when the window does not answer accessibility requests (the program does not offer
    // them, is one of this program's windows, or gives no answer in time).
    bool accessible = false;
    std::vector<ForeignControl> controls;
};

// What an activation by title found and did.
struct Activation {
    WindowId window = 0; // the window whose title matched (0: none)
    bool active = false; // it became the active window in time
    // Whether the activation succeeded (the window is active).
    explicit operator bool() const { return active; }
};

struct TopLevelWindow {
    WindowId id = 0;
    std::string title;     // ANSI, empty when the window has none
    std::string className; // the class part of WM_CLASS
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The active window, 0 when none.
    virtual WindowId foregroundWindow() = 0;
    // Activates the first top-level window whose title matches as the runtime's AppActivate does
    // (the same title ignoring case, else one whose title begins with it): which window that is,
    // and whether it is really active (short time-out). A line whose window was activated is
    // typed only into that window (pipeline/KeyboardQueue.h).
    virtual Activation activateByTitle(const std::string& title) = 0;
    // Title (ANSI), empty when the window has none.
    virtual std::string windowTitle(WindowId window) = 0;

    // The members below have neutral defaults so that small test doubles need not write them.
    // Activates that window; true only once it is really active (short time-out).
    virtual bool activate(WindowId) { return false; }
    // Top-level windows of the desktop, front to back.
    virtual std::vector<TopLevelWindow> topLevelWindows() { return {}; }
    // Outer rectangle on the screen; nothing for a window that does not exist.
    virtual std::optional<WindowRect> windowRect(WindowId) { return std::nullopt; }
    // Keeps the window above the others (or lets it go back into the normal stack).
    virtual void setAlwaysOnTop(WindowId, bool) {}
    // Keeps the window out of the task bar.
    virtual void setSkipTaskbar(WindowId, bool) {}
    // The frame of one of the program's own windows: a title bar that moves it, border handles
    // when resizable, a close button when closable, and never a minimize or maximize button.
    virtual void setFrameFunctions(WindowId, bool /*resizable*/, bool /*closable*/) {}
    // Id of the process that owns the window, 0 when unknown.
    virtual int64_t windowProcessId(WindowId) { return 0; }
    // The host the window's client says it runs on (WM_CLIENT_MACHINE), empty when it names none.
    // A process id names a process of that host only.
    virtual std::string windowClientMachine(WindowId) { return {}; }
    // Text fields or buttons of a window, in their numbering.
    virtual ForeignControls windowControls(WindowId, ControlKind) { return {}; }
    // Replaces the whole text of the window's field with that number (ANSI text); true when done.
    virtual bool setFieldText(WindowId, int /*number*/, const std::string& /*text*/) { return false; }
    // Presses the window's button with that number; true when done.
    virtual bool pressButton(WindowId, int /*number*/) { return false; }

    // Change reports, so that a tracker need not ask every millisecond: the handlers run (from
    // the event loop) whenever the foreground window, or the title, owner or rectangle of a
    // window asked about before, may have changed. reportsChanges() is false while this window
    // system cannot tell (no window manager): its trackers then keep asking.
    virtual bool reportsChanges() { return false; }
    int addChangeHandler(std::function<void()> changed) {
        if (m_changeHandlers.empty())
            startChangeReports();
        m_changeHandlers.emplace(++m_lastHandler, std::move(changed));
        return m_lastHandler;
    }
    void removeChangeHandler(int id) { m_changeHandlers.erase(id); }

protected:
    // Called once, when the first handler is added.
    virtual void startChangeReports() {}
    void reportChange() {
        for (auto& [id, handler] : std::map(m_changeHandlers))
            handler();
    }

private:
    std::map<int, std::function<void()>> m_changeHandlers;
    int m_lastHandler = 0;
};

// The text the program shows for a window (GET_WINDOW_TEXT): its title, or "<", the handle in
// decimal and ">" when it has none.
std::string GET_WINDOW_TEXT(WindowSystem& windows, WindowId window);

// Whether a window's client host (WM_CLIENT_MACHINE) is the host this program runs on; false for
// an empty name.
bool namesThisHost(const std::string& machine);

} // namespace corvane
