#pragma once
// TrayIcon on QSystemTrayIcon (the X11 system tray protocol, or the desktop's status notifier).
#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

namespace corvane {

class QtTrayIcon : public TrayIcon {
public:
    QtTrayIcon();
    bool trayAvailable() const override;
    bool add() override;
    void remove() override;
    bool shown() const override;
    void setTip(const std::string& tip) override;
    void setIcon(const QIcon& icon) override;

    // The message a Qt activation reason stands for (0 for none).
    static int messageFor(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon m_icon;
};

} // namespace corvane
