#pragma once
// WindowSystem on X11: EWMH when a window manager runs (_NET_ACTIVE_WINDOW,
// _NET_CLIENT_LIST_STACKING, _NET_WM_STATE), otherwise the input focus (followed by its focus
// events) and a walk of the window tree. Its own connection to the display named by DISPLAY.
#include "platform/WindowSystem.h"

#include <memory>

namespace corvane {

class X11WindowSystem : public WindowSystem {
public:
    // How long an activation may take before it counts as failed.
    static constexpr int ACTIVATION_TIMEOUT_MS = 1000;
    // How often the request goes again meanwhile, while the window is not active.
    static constexpr int ACTIVATION_RESEND_MS = 100;

    X11WindowSystem();
    ~X11WindowSystem() override;
    // False when the display could not be opened; every call then answers "nothing".
    bool connected() const;

    WindowId foregroundWindow() override;
    Activation activateByTitle(const std::string& title) override;
    std::string windowTitle(WindowId window) override;
    bool activate(WindowId window) override;
    std::vector<TopLevelWindow> topLevelWindows() override;
    std::optional<WindowRect> windowRect(WindowId window) override;
    void setAlwaysOnTop(WindowId window, bool on) override;
    void setSkipTaskbar(WindowId window, bool on) override;
    void setFrameFunctions(WindowId window, bool resizable, bool closable) override;
    int64_t windowProcessId(WindowId window) override;
    std::string windowClientMachine(WindowId window) override;
    // Fields and buttons through AT-SPI (platform/AtspiFieldWriter), the window named by its
    // process and title.
    ForeignControls windowControls(WindowId window, ControlKind kind) override;
    bool setFieldText(WindowId window, int number, const std::string& text) override;
    bool pressButton(WindowId window, int number) override;
    // The events of this connection are read as they arrive, and tell every change while a window
    // manager names the active window, or else once the X input focus has been read (its focus
    // events follow it, and on PointerRoot the pointer's crossing events); not before, nor while a
    // focus that kept moving as it was read is not followed: trackers then keep asking.
    bool reportsChanges() override;

protected:
    void startChangeReports() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace corvane
