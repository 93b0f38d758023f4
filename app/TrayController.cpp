#include "app/TrayController.h"

#include "app/FMain.h"
#include "app/Instance.h"
#include "app/MakerAddresses.h"
#include "app/PanelWidgets.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Drive.h"
#include "platform/TrayIcon.h"
#include "platform/controls/Control.h"
#include "platform/controls/ControlSet.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <QWindow>

namespace corvane {

namespace {
// The tip as the icon shows it: up to its first NUL, at most 64 characters.
std::string shownTip(const std::string& tip) {
    std::string t = tip.substr(0, tip.find('\0'));
    if (t.size() > TrayController::kTipChars)
        t.resize(TrayController::kTipChars);
    return t;
}

bool emptyTip(const std::string& tip) {
    for (char c : tip)
        if (c != '\0' && c != ' ')
            return false;
    return true;
}
} // namespace

TrayController::TrayController(TrayIcon& tray, FMain& window, ControlSet& main, ProgramState& state, const Drive& drive,
                               DebugLog& log)
    : m_tray(tray), m_window(window), m_main(main), m_state(state), m_drive(drive), m_log(log) {
    m_tray.setMessageHandler([this](int message) { pichook_MouseMove(message); });
    m_refresh.setInterval(kRefreshMs);
    QObject::connect(&m_refresh, &QTimer::timeout, [this] { TIM_REFRESH_TRAYICON_Timer(); });
    m_refresh.start();
    // The minimise button of the top band.
    m_main.get("B_MIN").setGeometry(10140, 30, 1365, 615);
    if (QWidget* button = m_window.widget("B_MIN")) {
        showSign(button, QStringLiteral("To tray"));
        button->setVisible(m_main.get("B_MIN").visible());
        onButtonClick(button, button, [this] { B_MIN_Click(); });
    }
}

QIcon TrayController::designIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0x20, 0x60, 0xB0));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("C"));
    painter.end();
    return QIcon(pixmap);
}

std::string TrayController::defaultTip() const {
    std::string tip = std::string("Corvane Dozedezo ") + MakerAddresses::WebSite + " " + m_main.text("AFF_INSTANCE");
    return shownTip(tip);
}

void TrayController::logNoTray() {
    if (m_loggedNoTray)
        return;
    m_loggedNoTray = true;
    m_log.ADD_DEBUG("No system tray on this desktop: the main window stays shown instead of going to a tray icon",
                    "TRAY:");
}

bool TrayController::addIcon() {
    if (emptyTip(m_state.TRAY_TIP))
        m_state.TRAY_TIP = defaultTip() + std::string(1, '\0');
    m_tray.setTip(shownTip(m_state.TRAY_TIP));
    QIcon icon = m_window.windowIcon();
    m_tray.setIcon(icon.isNull() ? designIcon() : icon);
    if (m_tray.add()) {
        m_loggedNoTray = false;
        return true;
    }
    // No tray to hide to: keep the window where the user can reach it, without taking the focus
    // from the window the user is in (keys typed now are meant for that one).
    logNoTray();
    if (!mainShown())
        showMainWithoutFocus();
    return false;
}

void TrayController::removeIcon() {
    m_tray.remove();
}

void TrayController::SET_TRAY_ICON(int mode) {
    if (mode == -1) {
        addIcon();
    } else {
        removeIcon();
        m_window.hide();
    }
    m_state.LST_ID_VISIBLE = mode;
}

bool TrayController::mainShown() const {
    return m_window.isVisible() && !m_window.isMinimized();
}

void TrayController::showMain() {
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    if (QWidget* pass = m_window.widget("INP_PASS"))
        pass->setFocus();
}

void TrayController::showMainWithoutFocus() {
    m_window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    // Later showings (a tray click) take the focus again. Qt keeps the request on the native
    // window once made, so it is taken back there too.
    m_window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (QWindow* native = m_window.windowHandle())
        native->setProperty("_q_showWithoutActivating", QVariant());
}

bool TrayController::mayHideMain() {
    if (!m_tray.shown() && m_state.LST_ID_VISIBLE == -1) {
        logNoTray();
        return false;
    }
    return true;
}

void TrayController::HIDE_MAIN() {
    if (mayHideMain())
        m_window.hide();
}

void TrayController::TRAY_CLICK() {
    if (mainShown()) {
        HIDE_MAIN();
        // With no tray to hide to the window stays, and a first run still shows its hint.
        if (!mainShown()) {
            if (m_hooks.unloadHelp)
                m_hooks.unloadHelp();
            return;
        }
    }
    showMain();
    if (m_drive.exists(instanceFile(m_main, "PASSWORD.TAG")))
        return;
    m_state.HLP_MODE = 0;
    if (Control* hint = m_main.find("PIC_PASSWORD"))
        hint->setVisible(true);
    if (m_hooks.showHelpBelow)
        m_hooks.showHelpBelow(m_window.frameGeometry());
}

void TrayController::pichook_MouseMove(int message) {
    m_trayMsg = message;
    if (m_state.IN_TRAY_CLICK)
        return;
    m_state.IN_TRAY_CLICK = true;
    if (message == TrayIcon::LeftButtonDown || message == TrayIcon::LeftButtonDoubleClick)
        TRAY_CLICK();
    m_state.IN_TRAY_CLICK = false;
}

void TrayController::TIM_REFRESH_TRAYICON_Timer() {
    if (m_state.LST_ID_VISIBLE == -1 && !m_tray.shown())
        m_tray.add();
}

void TrayController::B_MIN_Click() {
    if (Control* pass = m_main.find("INP_PASS"))
        pass->setText("");
    HIDE_MAIN();
    if (m_hooks.hideChooseFile)
        m_hooks.hideChooseFile();
}

void TrayController::Form_GotFocus() {
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.raise();
}

// Minimised, the window would be as lost as hidden where no tray or task bar entry shows it.
void TrayController::Form_DblClick() {
    if (mayHideMain())
        m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
}

} // namespace corvane
