#pragma once
// The program's icon in the desktop's notification area (tray): add, remove, tip, icon, and
// the mouse events on it, reported with the Windows mouse-message numbers the program uses.
#include <functional>
#include <string>

class QIcon;

namespace corvane {

class TrayIcon {
public:
    // Mouse messages of the icon.
    enum Message : int {
        MouseMove = 512,
        LeftButtonDown = 513,
        LeftButtonUp = 514,
        LeftButtonDoubleClick = 515,
        RightButtonDown = 516,
        MiddleButtonDown = 519,
    };

    virtual ~TrayIcon() = default;

    // Whether the desktop has a notification area to put the icon in.
    virtual bool trayAvailable() const = 0;
    // Shows the icon; false when there is no tray to show it in. Adding a shown icon changes
    // nothing.
    virtual bool add() = 0;
    virtual void remove() = 0;
    virtual bool shown() const = 0;
    // The tip text (ANSI).
    virtual void setTip(const std::string& tip) = 0;
    virtual void setIcon(const QIcon& icon) = 0;

    // Receives every mouse message of the icon.
    void setMessageHandler(std::function<void(int message)> handler) { m_handler = std::move(handler); }

protected:
    void deliver(int message) {
        if (m_handler)
            m_handler(message);
    }

private:
    std::function<void(int)> m_handler;
};

} // namespace corvane
