#pragma once
// The main window's start-up (Form_Load) and shut-down (Form_Unload). The start-up gives the
// shared state its start values, reads the command line, applies the skin and the
// configuration-folder redirect, creates the instance folder, lets the configuration store set
// the controls (each write runs the control's handler, which opens channels and switches
// modes), loads the on-screen buttons, locks, hides the window and adds the tray icon. Every
// step ignores its own failure and the next one runs.
#include "app/CommandLine.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ChannelServices;
class Clock;
class ConfigServices;
class ControlSet;
class DebugLog;
class Dialogs;
class Drive;
class FMain;
class InstanceLock;
class TrayController;
struct ProgramState;

// Steps of other parts of the program that the start-up and the shut-down run. Each part fills
// its entries when the program wires it (app/Program.cpp); an empty entry is skipped.
struct StartupHooks {
    // Serial channel: fills the four serial setting lists INP_COM_CFG_LST(0..3).
    std::function<void()> INIT_SERIAL_LISTS;
    // Key capture: SW_OUTPUTKB's click handler (run when writing 0 changed nothing).
    std::function<void()> SW_OUTPUTKB_Click;
    // Sections and panels of the main window.
    std::function<void()> REFRESH_SECTIONS;
    std::function<void()> HIDE_CFG_PANELS;
    // Links: their texts and targets, and the support link's target.
    std::function<void()> SET_DEFAULT_LINKS;
    std::function<void(const std::string& url)> setSupportLinkTarget;
    // Channels: the instance folder is known and the saved settings are not read yet (the saved
    // port is not open): what the last end kept for the serial port goes first.
    std::function<void()> instanceFolderReady;
    // Serial channel: the saved settings are in place; port faults are told from here on.
    std::function<void()> savedSettingsApplied;
    // Configuration lock: the password box's change handler.
    std::function<void()> INP_PASS_Change;
    // Configuration sets: shows the set box when sets exist.
    std::function<void()> SHOW_MULTI_CFG;
    // On-screen buttons: the button-set editor loaded hidden (and hidden again), the button
    // file, and the buttons that start hidden.
    std::function<void()> hideButtonsEditor;
    std::function<void(const std::string& path)> LOAD_BUTTON_CFG;
    std::function<void()> HIDE_START_HIDE_BUTTONS;
    // UDP: the remote host of UDP_TX.
    std::function<void(const std::string& host)> setUdpRemoteHost;
    // Shut-down: the file output still buffered is written; the TCP client socket, every
    // accepted server socket and the serial port are closed.
    std::function<void()> flushFileOutput;
    std::function<void()> closeTcpip;
    std::function<void()> closeTcpListen;
    std::function<void()> closeComm;
    // The display's dots per inch (the display notice shows when it is not 96).
    std::function<int()> displayDpi;
    // Shows the display notice F_SCR_CORUPT topmost.
    std::function<void()> showDisplayNotice;
    // Ends the process after the shut-down.
    std::function<void()> endProcess;
};

class Startup {
public:
    // Stopped: an end was asked for from outside (SIGTERM) while the start read its files; the
    // start stopped between two files, nothing saved, and the program ends as at any end.
    enum class Outcome { Running, OtherCopyRuns, BadInstanceName, Stopped };

    static constexpr const char* kDesignCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard [VERSION]";
    static constexpr int kMainWidthTwips = 11655;

    Startup(FMain& window, ControlSet& main, ProgramState& state, const Clock& clock, const Drive& drive,
            Dialogs& dialogs, DebugLog& log, TrayController& tray, InstanceLock& lock);
    void setHooks(StartupHooks hooks) { m_hooks = std::move(hooks); }
    void setConfig(ConfigServices* config) { m_config = config; }

    // Form_Load. OtherCopyRuns and BadInstanceName: the process ends at once, nothing cleaned up;
    // Stopped: the shut-down runs and the process ends.
    Outcome Form_Load(const CommandLine& commandLine);
    // Form_Unload: closes the sockets and the serial port, removes the tray icon and ends the
    // process. Runs once; a second call (a signal during the first) does nothing.
    void Form_Unload();
    bool unloaded() const { return m_unloaded; }

    // The 30 entries of the test-command box.
    static const std::vector<std::string>& testCommands();

private:
    // Form_Load's parts, in their order.
    void startValues(const CommandLine& commandLine);
    std::string prepareWindow();
    std::optional<Outcome> takeInstanceName(const CommandLine& commandLine, std::string& caption);
    void applyCommandLine(const CommandLine& commandLine, const std::string& caption);
    bool loadFiles();
    void showLocked();
    void finishStart(const CommandLine& commandLine);
    void driveProbes();
    void secondDriveProbe();
    bool driveCHoldsAFile() const;
    void appendLine(const QString& localPath, const std::string& line) const;
    bool instanceHas(const std::string& file) const;
    void placeControl(const char* name, int left, int top, int width = -1, int height = -1, int index = -1);
    void giveHandPointers();

    FMain& m_window;
    ControlSet& m_main;
    ProgramState& m_state;
    const Clock& m_clock;
    const Drive& m_drive;
    Dialogs& m_dialogs;
    DebugLog& m_log;
    TrayController& m_tray;
    InstanceLock& m_lock;
    ConfigServices* m_config = nullptr;
    StartupHooks m_hooks;
    bool m_unloaded = false;
};

} // namespace corvane
