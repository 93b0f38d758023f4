#pragma once
// The auxiliary windows as the rest of the program reaches them: each is loaded at its first
// use and unloaded by its close box (a later use loads it afresh). The main window's panels use
// the debugger and data-filtering windows through PanelMirror; the password box, the help
// button and the tray reach the log decoder and the help window through the methods below.
#include "tools/DataFilteringWindow.h"
#include "tools/DebuggerWindow.h"
#include "tools/HelpWindow.h"
#include "tools/LogDecoder.h"
#include "tools/NumberConverter.h"
#include "tools/PanelMirror.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <memory>

namespace corvane {

class ConfigServices;
class DebugLog;
class Dialogs;
class OwnWindows;
class Shell;
class WindowSystem;
struct ProgramState;

struct ToolWindowsDeps {
    ControlSet* main = nullptr;
    ProgramState* state = nullptr;
    DebugLog* log = nullptr;
    Dialogs* dialogs = nullptr;
    ConfigServices* config = nullptr;
    Shell* shell = nullptr;
    WindowSystem* windows = nullptr;
    OwnWindows* own = nullptr;
    QWidget* mainWindow = nullptr;            // F_MAIN: the help window shown below it follows its placement
    ConfigMaintenance* maintenance = nullptr; // null: the dump and the restore say they are not available
    DebuggerForwarders debugger;
    DataFilteringForwarders filtering;
    F_LOG_DECODER::Lock lock;
    HelpWindowSource help;
};

class ToolWindows : public QObject {
    Q_OBJECT
public:
    explicit ToolWindows(ToolWindowsDeps deps, QObject* parent = nullptr);
    ~ToolWindows() override;

    // The detached panels (the main window's panels register these).
    PanelMirror& debuggerMirror() { return m_debuggerMirror; }
    PanelMirror& filteringMirror() { return m_filteringMirror; }
    F_DEBUG* debugger() const { return m_debug.get(); }
    F_DATA_FILTERING* filtering() const { return m_filtering.get(); }
    // The lock closes the detached panels as their close boxes do (the data-filtering window's
    // unload saves what was changed while unlocked); while locked they do not open.
    void closeDetachedPanels();

    // "Save Debugger Data" of the debugger panel and window: the debug dump.
    static constexpr const char* kNoDebugDump = "Saving the debugger data is not available in this version.";
    void B_SAVE_DEBUG_Click();

    // The number converter, shown (loaded on first use) and made topmost.
    void B_CNV_HEX_DEC_BIN_Click();
    F_CNV_DEC_HEX_BIN* converter() const { return m_converter.get(); }

    // The log decoder: shown modeless; its large box; its restore (as the package loads it).
    void showLogDecoder();
    void setLogDecoderText(const std::string& text);
    void B_RESTORE_CFG_Click();
    F_LOG_DECODER* logDecoder() const { return m_decoder.get(); }

    // The help window: modal (help button), modeless below the main window (tray click, with
    // the main window's outer frame in pixels), unloaded. Below the main window, it follows the
    // main window until the window manager has framed that one in its place, however late: a
    // main window shown at the start-up is placed only after the help window is shown.
    void showHelpModal();
    void showHelpBelow(const QRect& mainFrame);
    void unloadHelp();
    F_HELP* help() const { return m_help.get(); }

private:
    class Mirror;
    F_DEBUG& loadDebugger();
    F_DATA_FILTERING& loadFiltering();
    F_CNV_DEC_HEX_BIN& loadConverter();
    F_LOG_DECODER& loadDecoder();
    F_HELP& loadHelp();
    template <class W> void unloadOnClose(std::unique_ptr<W>& slot);
    template <class W> void unloadNow(std::unique_ptr<W>& slot);
    bool mayOpenDetachedPanel() const { return !m_deps.lock.unlocked || m_deps.lock.unlocked(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void placeHelpBelow(const QRect& mainFrame);
    void followMainWindow(bool on);
    void followMainSoon();
    bool m_helpFollowsMain = false;
    bool m_followCheckPending = false;
    QPointer<QWindow> m_followedNative;

    ToolWindowsDeps m_deps;
    std::unique_ptr<F_DEBUG> m_debug;
    std::unique_ptr<F_DATA_FILTERING> m_filtering;
    std::unique_ptr<F_CNV_DEC_HEX_BIN> m_converter;
    std::unique_ptr<F_LOG_DECODER> m_decoder;
    std::unique_ptr<F_HELP> m_help;

    class Mirror : public PanelMirror {
    public:
        Mirror(std::function<PanelMirror&()> load, std::function<bool()> mayShow)
            : m_load(std::move(load)), m_mayShow(std::move(mayShow)) {}
        void showOnTop() override {
            if (m_mayShow())
                m_load().showOnTop();
        }
        ControlSet& controls() override { return m_load().controls(); }
        void setEnabled(bool enabled) override { m_load().setEnabled(enabled); }
        void setFocus(const std::string& control) override { m_load().setFocus(control); }

    private:
        std::function<PanelMirror&()> m_load;
        std::function<bool()> m_mayShow;
    };
    Mirror m_debuggerMirror;
    Mirror m_filteringMirror;
};

} // namespace corvane
