#pragma once
// The tray icon and the main window's visibility: the icon stands for the program while the
// main window is hidden; a left click or double click on it shows the window, or hides it when
// it is shown. Hidden mode (LST_ID_VISIBLE 0) runs with neither icon nor window. Where the
// desktop has no tray, the main window is never hidden to it (the debug log says why).
#include <QIcon>
#include <QTimer>
#include <functional>
#include <string>

class QRect;

namespace corvane {

class ControlSet;
class DebugLog;
class Drive;
class FMain;
class TrayIcon;
struct ProgramState;

class TrayController {
public:
    // The windows of other parts that visibility changes touch; each may be left empty.
    struct Hooks {
        std::function<void(const QRect& mainFrame)> showHelpBelow; // F_HELP, placed below the main window
        std::function<void()> unloadHelp;                          // F_HELP
        std::function<void()> hideChooseFile;                      // F_CHOSE_FILE
    };

    static constexpr int kRefreshMs = 5000;
    static constexpr std::size_t kTipChars = 64;

    TrayController(TrayIcon& tray, FMain& window, ControlSet& main, ProgramState& state, const Drive& drive,
                   DebugLog& log);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Adds the icon with the main window's icon and the tip (the default one while TRAY_TIP is
    // empty). Where there is no tray the main window is shown instead, without taking the focus.
    // True when the icon shows.
    bool addIcon();
    void removeIcon();

    // -1 adds the icon; any other value removes it and hides the main window (hidden mode).
    void SET_TRAY_ICON(int mode);
    // Shows a hidden (or minimised) main window topmost with the focus in the password box, or
    // hides a shown one; on a first use (no PASSWORD.TAG) the help window comes below it.
    void TRAY_CLICK();
    // Every hide of the main window comes here (the tray, the minimise button, Run, "Use the
    // Virtual Keyboard"; the double click's minimising asks mayHideMain): with the icon wanted but
    // no tray to show it, the window stays shown.
    void HIDE_MAIN();
    // The icon's callback: one mouse message.
    void pichook_MouseMove(int message);
    void TIM_REFRESH_TRAYICON_Timer();
    // The minimise button, and closing the window from the window manager: locks the
    // configuration and hides the window.
    void B_MIN_Click();
    void Form_GotFocus();
    void Form_DblClick();

    // "Corvane Dozedezo <web site> <instance suffix>", cut to the tip's 64 characters.
    std::string defaultTip() const;
    int TRAY_MSG() const { return m_trayMsg; }
    QTimer& refreshTimer() { return m_refresh; }

    static QIcon designIcon();

private:
    bool mainShown() const;
    // False, and the debug log says why, where a hidden window could not be shown again.
    bool mayHideMain();
    void showMain();
    void showMainWithoutFocus();
    void logNoTray();

    TrayIcon& m_tray;
    FMain& m_window;
    ControlSet& m_main;
    ProgramState& m_state;
    const Drive& m_drive;
    DebugLog& m_log;
    Hooks m_hooks;
    QTimer m_refresh;
    int m_trayMsg = 0;
    bool m_loggedNoTray = false;
};

} // namespace corvane
