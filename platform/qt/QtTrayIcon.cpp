/*
 * Shows an icon in the system tray through QSystemTrayIcon and turns its activations into mouse
 * messages handed to deliver. add and remove show and hide the icon, and shown reports whether it
 * is visible.
 */
#include "platform/qt/QtTrayIcon.h"

#include "platform/Ansi.h"

#include <QIcon>

namespace corvane {

QtTrayIcon::QtTrayIcon() {
    // The icon is the connection's context, so the connection ends with it.
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, &m_icon, [this](QSystemTrayIcon::ActivationReason r) {
        if (const int message = messageFor(r))
            deliver(message);
    });
}

int QtTrayIcon::messageFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return LeftButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return LeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
        return RightButtonDown;
    case QSystemTrayIcon::MiddleClick:
        return MiddleButtonDown;
    case QSystemTrayIcon::Unknown:
        // 0 means no message, and the constructor delivers nothing for it.
        return 0;
    }
    return 0;
}

bool QtTrayIcon::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayIcon::add() {
    if (!trayAvailable())
        return false;
    if (!m_icon.isVisible())
        m_icon.show();
    // The result is whether the icon is visible afterwards, so add can still fail after show.
    return m_icon.isVisible();
}

void QtTrayIcon::remove() {
    m_icon.hide();
}

bool QtTrayIcon::shown() const {
    return m_icon.isVisible();
}

void QtTrayIcon::setTip(const std::string& tip) {
    m_icon.setToolTip(ansiToQString(tip));
}

void QtTrayIcon::setIcon(const QIcon& icon) {
    m_icon.setIcon(icon);
}

} // namespace corvane
