#pragma once
// The running program: owns the platform back ends, the shared state, the main window's
// controls and the subsystems, and wires them together at start-up.
#include "app/HookCheck.h"
#include "app/MainSkinWindow.h"
#include "app/Startup.h"

#include <cstdint>
#include <memory>

namespace corvane {

class FMain;
class DebugLog;
class Dialogs;
class Drive;
class MainControls;
class SystemClock;
class ConfigStore;
class ConfigSets;
class DebugDump;
class ConfigRestore;
class MainSkin;
class FScrCorupt;
class InstanceLock;
class Clipboard;
class KeywordRegistry;
class Pipeline;
class ProgramChannels;
struct PipelineServices;
class TrayController;
class WindowSystem;
class Mouse;
class Shell;
class UdpSender;
class KeyState;
class OwnWindows;
class TelnetQuestionnaire;
class TelnetQuestionsWindow;
class KeyCapture;
class KeySynth;
class KeystrokeOutput;
class KeyboardQueue;
class KeysCutRecord;
class FocusedTarget;
class ControlTimer;
class ForegroundTracker;
class MousePositionWindow;
class FieldFinder;
class WindowFieldWriter;
class Sections;
class ChannelPanels;
class TopBand;
class ConfigLock;
class TrayIcon;
class DebuggerPanel;
class SearchReplacePanel;
class HelpLinks;
class FirstRun;
class ToolWindows;
class ButtonSet;
class KeyboardWindows;
struct ProgramState;

class Program {
public:
    Program();
    ~Program();

    FMain& mainWindow() { return *m_window; }
    MainControls& controls() { return *m_controls; }
    DebugLog& debugLog() { return *m_debugLog; }
    // The configuration store (ConfigServices): loads, saves and watches the configuration files;
    // subsystems fill its hooks with the operations a load, save or reload runs.
    ConfigStore& config() { return *m_config; }
    TrayController& tray() { return *m_tray; }
    // The received-line pipeline (GEST_RX_DATA), its keywords and the services they use.
    Pipeline& pipeline() { return *m_pipeline; }
    KeywordRegistry& keywords() { return *m_keywords; }
    PipelineServices& services() { return *m_services; }
    // The desktop's windows, the mouse, and the program's own windows (which trackers skip).
    WindowSystem& windowSystem() { return *m_windows; }
    Mouse& mouse() { return *m_mouse; }
    OwnWindows& ownWindows() { return *m_ownWindows; }
    ForegroundTracker& foregroundTracker() { return *m_tracker; }
    // The mouse position window (service word TWIRL), created at its first use.
    void showMousePosition();
    // The field finder (service words FQVESTA, BQVESTA), created anew at each opening so that it
    // follows the mode of SW_FIELD_BUTTON; closing it unloads it.
    void showFieldFinder();
    // The input and output channels (ChannelServices): the serial port so far.
    ProgramChannels& channels() { return *m_channels; }
    // The auxiliary windows: debugger, data filtering, converter, log decoder, help.
    ToolWindows& toolWindows() { return *m_tools; }
    // The terminal questionnaire with its window F_TELNET_QST, created at the first
    // configuration load (or the first use before it) and kept for the whole run.
    TelnetQuestionnaire& questionnaire();
    // The on-screen buttons: the set, its windows, its file and its editor's state.
    ButtonSet& buttons() { return *m_buttons; }
    // The keyboard window (while on) and its key editor.
    KeyboardWindows& keyboardWindows() { return *m_keyboardWindows; }

    // The start-up (Form_Load); anything but Running means the process ends at once.
    Startup::Outcome start(const CommandLine& commandLine);
    // What a second copy tells on standard error before it ends: which copy is in the way.
    std::string otherCopyMessage() const;
    // The shut-down (Form_Unload): the exit password, the signals and the session's end run it.
    void shutDown();

private:
    class StoreMaintenance;
    // The wiring, one part at a time, called in the order the parts are made, so that a part's
    // hooks reach the parts made before it; a hook kept in a struct the part lets the program fill
    // later is wired with the part it reaches. A struct handed over whole when its part is made
    // can still name a part made later (the tool windows and the lock, the debugger panel and the
    // help reach each other): such a hook runs only after the start, when every part is made.
    void wirePipeline();
    void wireDesktop();
    void wireKeyCapture();
    void wireChannels();
    void wireKeyboardOutput();
    void wireKeywords();
    void wireButtons();
    void wireKeyboardWindow();
    void wireTray();
    void wireSections();
    void wirePanels();
    void wireTools();
    void wireChannelButtons();
    void wireDump();
    void wireRestore();
    void wireSkin();
    void wireLock();
    void wireQuestionnaire();
    void wireSets();
    void wireDebugger();
    void wireSearchReplace();
    void wireHelp();
    void wireMainWindow();
    // The hooks each part keeps in its own struct, looked at once every part is wired.
    void checkKeptHooks();

    // Names every hook left empty at the start (and ends a test's run): structs handed over whole
    // are looked at as they are handed over, the others once every part is wired.
    HookCheck m_hookCheck;

    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<MainControls> m_controls;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<Drive> m_drive;
    std::unique_ptr<DebugLog> m_debugLog;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<ConfigSets> m_sets;
    std::unique_ptr<DebugDump> m_dump;
    std::unique_ptr<ConfigRestore> m_restore;
    std::unique_ptr<MainSkin> m_skin;
    std::unique_ptr<StoreMaintenance> m_maintenance;
    MainSkinColours m_windowColours;
    std::unique_ptr<FMain> m_window;
    std::unique_ptr<TrayIcon> m_trayIcon;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<FScrCorupt> m_displayNotice;
    std::unique_ptr<KeywordRegistry> m_keywords;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<PipelineServices> m_services;
    std::unique_ptr<Pipeline> m_pipeline;
    std::unique_ptr<OwnWindows> m_ownWindows;
    std::unique_ptr<WindowSystem> m_windows;
    std::unique_ptr<Mouse> m_mouse;
    std::unique_ptr<Shell> m_shell;
    std::unique_ptr<UdpSender> m_udp;
    std::unique_ptr<KeyState> m_keyState;
    std::unique_ptr<KeySynth> m_keySynth;
    std::unique_ptr<FocusedTarget> m_focusedTarget;
    std::unique_ptr<KeystrokeOutput> m_keyboard;
    std::unique_ptr<KeyboardQueue> m_keyboardQueue;
    std::unique_ptr<KeysCutRecord> m_keysCut;
    std::unique_ptr<ControlTimer> m_keyboardQueueTimer;
    std::unique_ptr<KeyCapture> m_keyCapture;
    std::unique_ptr<ForegroundTracker> m_tracker;
    std::unique_ptr<MousePositionWindow> m_mouseWindow;
    std::unique_ptr<WindowFieldWriter> m_fieldWriter;
    std::unique_ptr<FieldFinder> m_fieldFinder;
    std::unique_ptr<Sections> m_sections;
    std::unique_ptr<ChannelPanels> m_channelPanels;
    std::unique_ptr<TopBand> m_topBand;
    std::unique_ptr<ConfigLock> m_lock;
    std::unique_ptr<DebuggerPanel> m_debugger;
    std::unique_ptr<SearchReplacePanel> m_searchReplace;
    std::unique_ptr<HelpLinks> m_help;
    std::unique_ptr<FirstRun> m_firstRun;
    std::unique_ptr<ToolWindows> m_tools;
    std::unique_ptr<TelnetQuestionnaire> m_questionnaire;
    std::unique_ptr<TelnetQuestionsWindow> m_questionsWindow;
    std::unique_ptr<ButtonSet> m_buttons;
    std::unique_ptr<KeyboardWindows> m_keyboardWindows; // before the buttons: its keys press through them
    std::unique_ptr<ProgramChannels> m_channels;        // last: stops its timers and ports first
};

} // namespace corvane
