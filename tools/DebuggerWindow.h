#pragma once
// The debugger window F_DEBUG: a large, resizable copy of the main window's debugger panel. It
// lists the debug lines (at most 100; the lines copied at its load carry a second date-time
// mark), holds the test command (copied into the main window's box at every change), and
// forwards its buttons to the main window's methods. While it is loaded BIG_DEBUGGER is -1 and
// the debug log and the main panel repeat their changes here.
#include "tools/DebuggerWindowList.h"
#include "tools/DetachedPanel.h"

#include <functional>

namespace corvane {

class DebugLog;
struct ProgramState;

// The main window's public methods the window's buttons run; an empty entry does nothing.
struct DebuggerForwarders {
    std::function<void()> B_CNV_HEX_DEC_BIN_Click;
    std::function<void()> B_LOG_COPY_Click;
    std::function<void()> B_SAVE_DEBUG_Click;
    std::function<void()> B_TEST_SEND_Click;
    std::function<void()> B_TEST_SEND_NOW_Click;
    std::function<void()> PIC_MANUAL_SMALL_Click;
};

class F_DEBUG : public DetachedPanel, public DebuggerWindowList {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 7290;
    static constexpr int kMinHeight = 2310;
    static constexpr int kPanelHeight = 1230;

    // Loads the window (Form_Load): main is F_MAIN's controls.
    F_DEBUG(ControlSet& main, ProgramState& state, DebugLog& log, DebuggerForwarders forwarders,
            QWidget* parent = nullptr);
    // Unloads it (Form_Unload).
    ~F_DEBUG() override;

    // Form_Unload, once: the close box runs it, and the destructor when it has not run.
    void Form_Unload();
    // DebuggerWindowList
    int debugCount() const override;
    void debugRemoveFirst() override;
    void debugAdd(const std::string& entry) override;
    bool autoScroll() const override;
    void debugSelectLast() override;

    void B_MAX_DEBUGGER_Click();
    void B_DEBUG_CLR_Click();
    void LST_DEBUG_DblClick() { B_DEBUG_CLR_Click(); }
    void SW_DEBUG_DISPLAY_Click(int index);
    void INP_TST_CMD_Change();
    int INP_TST_CMD_KeyPress(int keyAscii);

protected:
    void Form_Resize() override;

private:
    void Form_Load();
    void wire();

    ControlSet& m_main;
    ProgramState& m_state;
    DebugLog& m_log;
    DebuggerForwarders m_forwarders;
};

} // namespace corvane
