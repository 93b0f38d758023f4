#pragma once
// The debugger panel of F_MAIN (FR_CFG_DEBUGGER): the debug log LST_DEBUG in decimal or
// hexadecimal codes, clear and copy, the large debugger window, and the test box INP_TST_CMD
// whose line runs through GEST_RX_DATA as source "ALL", at once or after a ten-second countdown
// on the timer TIM_TEST_SEND. While the debugger window is open (BIG_DEBUGGER -1) the handlers
// repeat their changes on its controls.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane {

class Clipboard;
class ControlTimer;
class FMain;
class LineReceiver;
class MainControls;
class PanelMirror;
struct ProgramState;

// What the panel runs of other parts of the program; an empty entry does nothing.
struct DebuggerPanelHooks {
    std::function<void()> B_SAVE_DEBUG_Click;      // configuration store: the debug dump
    std::function<void()> B_CNV_HEX_DEC_BIN_Click; // the number converter window, topmost
    std::function<void()> PIC_MANUAL_SMALL_Click;  // help: opens the manual link
};

class DebuggerPanel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIdleCaption = "Send after 10 seconds:";
    static constexpr uint32_t kButtonFace = 0x8000000F;
    static constexpr uint32_t kWindowBackground = 0x80000005;

    DebuggerPanel(MainControls& controls, ProgramState& state, LineReceiver& receiver, Clipboard* clipboard,
                  DebuggerPanelHooks hooks, QObject* parent = nullptr);
    ~DebuggerPanel() override;

    // Design places of the panel's controls (twips, inside the panel).
    static void applyDesignPlaces(MainControls& controls);
    // Puts the controls into the panel's widget and wires the widgets' clicks, double clicks
    // and Enter; the window is disabled during a countdown.
    void attach(FMain& window);
    // The debugger window registers while it exists (null when it goes).
    void setMirror(PanelMirror* window) { m_mirror = window; }

    // Public handlers, also run by the debugger window's buttons.
    void B_LOG_COPY_Click();
    void B_TEST_SEND_Click();
    void B_TEST_SEND_NOW_Click();
    // Private handlers of the panel.
    void B_DEBUG_CLR_Click();
    void LST_DEBUG_DblClick() { B_DEBUG_CLR_Click(); }
    void B_MAX_DEBUGGER_Click();
    void B_ZOOM_DEBUG_Click() { B_MAX_DEBUGGER_Click(); }
    void INP_TST_CMD_DblClick() { B_TEST_SEND_NOW_Click(); }
    void INP_TST_CMD_KeyPress(int keyAscii);
    void SW_DEBUG_DISPLAY_Click(int) {} // the debug log reads the options at each new entry
    void TIM_TEST_SEND_Timer();

private:
    // Starts the test send's count on the main window: the timer, the button's count, the fault
    // colour, the focus in the test box, the window disabled. Returns the fault colour.
    uint32_t startCountdown(int intervalMs, int count);
    bool mirrorOpen() const;
    void setMainEnabled(bool enabled);
    void focusTestBox();

    MainControls& m_controls;
    ProgramState& m_state;
    LineReceiver& m_receiver;
    Clipboard* m_clipboard;
    DebuggerPanelHooks m_hooks;
    FMain* m_window = nullptr;
    PanelMirror* m_mirror = nullptr;
    std::unique_ptr<ControlTimer> m_timer;
};

} // namespace corvane
