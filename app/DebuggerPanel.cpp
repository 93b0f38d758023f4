/*
 * Lays out and runs the debugger panel of the main window, with a debugger window as a possible
 * mirror. The constructor gives the controls their design places and binds the TIM_TEST_SEND
 * timer; attach then puts the widgets into the panel and wires their events to the handlers. A
 * test send starts a countdown in startCountdown, which disables the main window. Each tick of
 * TIM_TEST_SEND_Timer lowers the count held in the timer's tag. Below zero, it restores the
 * colours and the window and passes the test box's line to GEST_RX_DATA. While mirrorOpen holds,
 * each step is repeated on the debugger window's own controls.
 */
#include "app/DebuggerPanel.h"

#include "app/FMain.h"
#include "app/MainControls.h"
#include "app/PanelWidgets.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "platform/Clipboard.h"
#include "platform/controls/ControlTimer.h"
#include "tools/PanelMirror.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>

#include <cstdio>
#include <string>

namespace corvane {

namespace {

// Inside FR_CFG_DEBUGGER (5760 x 3705 twips).
const ControlPlace kPlaces[] = {
    {"LST_DEBUG", -1, "", 0, 330, 5730, 2205},
    {"SW_DEBUG_DISPLAY", 0, "", 3840, 75, 810, 225},
    {"SW_DEBUG_DISPLAY", 1, "", 4635, 75, 1140, 225},
    {"B_MAX_DEBUGGER", -1, "", 5400, 75, 255, 210},
    {"B_DEBUG_CLR", -1, "", 15, 2535, 270, 300},
    {"B_ZOOM_DEBUG", -1, "", 285, 2535, 285, 270},
    {"B_LOG_COPY", -1, "", 615, 2520, 2370, 315},
    {"B_SAVE_DEBUG", -1, "", 3060, 2520, 2040, 315},
    {"PIC_MANUAL_SMALL", -1, "", 5325, 2490, 390, 390},
    {"B_TEST_SEND_NOW", -1, "", 15, 2895, 600, 285},
    {"INP_TST_CMD", -1, "", 630, 2880, 5055, 315},
    {"B_TEST_SEND", -1, "", 30, 3210, 1260, 435},
    {"B_CNV_HEX_DEC_BIN", -1, "", 1770, 3210, 1530, 435},
    {"B_OK_DIALOG", 2, "", 4440, 3240, 1260, 390},
};

constexpr int kPanelWidth = 5760;
constexpr int kPanelHeight = 3705;
constexpr uint32_t kPanelColour = 0x00D2D2D2;

// The count as the button shows it: at least two digits ("09", "00", "-01").
std::string twoDigits(int n) {
    char buf[16];
    // The sign is written apart from the digits, so -1 gives "-01" rather than "-1", 9 gives "09",
    // and 123 keeps its three digits.
    std::snprintf(buf, sizeof buf, n < 0 ? "-%02d" : "%02d", n < 0 ? -n : n);
    return buf;
}

} // namespace

DebuggerPanel::DebuggerPanel(MainControls& controls, ProgramState& state, LineReceiver& receiver, Clipboard* clipboard,
                             DebuggerPanelHooks hooks, QObject* parent)
    : QObject(parent), m_controls(controls), m_state(state), m_receiver(receiver), m_clipboard(clipboard),
      m_hooks(std::move(hooks)) {
    // Places are set on the model here, before any window exists, so attach later finds the
    // geometry it copies into the widgets.
    applyDesignPlaces(m_controls);
    // The timer control drives TIM_TEST_SEND_Timer; its interval and tag are set only when a
    // countdown starts.
    m_timer = std::make_unique<ControlTimer>(m_controls.get("TIM_TEST_SEND"), [this] { TIM_TEST_SEND_Timer(); });
}

DebuggerPanel::~DebuggerPanel() = default;

void DebuggerPanel::applyDesignPlaces(MainControls& controls) {
    setDesignPlaces(controls, kPlaces);
    if (Control* panel = controls.find("FR_CFG_DEBUGGER")) {
        // The panel keeps its own left and top; only its size is forced to the design size.
        panel->setGeometry(panel->left(), panel->top(), kPanelWidth, kPanelHeight);
        panel->setBackColor(kPanelColour);
    }
}

void DebuggerPanel::attach(FMain& window) {
    // Until attach runs, setMainEnabled and focusTestBox do nothing, because they need this
    // window.
    m_window = &window;
    placeInPanel(window, m_controls, kPlaces, window.widget("FR_CFG_DEBUGGER"));
    useDesignFont(window.widget("FR_CFG_DEBUGGER"));
    for (const char* name : {"B_TEST_SEND", "B_CNV_HEX_DEC_BIN"})
        showWrappedCaption(window.widget(name), m_controls.get(name));

    auto clicked = [&](const char* name, void (DebuggerPanel::*fn)()) {
        onButtonClick(window.widget(name), this, [this, fn] { (this->*fn)(); });
    };
    clicked("B_LOG_COPY", &DebuggerPanel::B_LOG_COPY_Click);
    clicked("B_TEST_SEND", &DebuggerPanel::B_TEST_SEND_Click);
    clicked("B_TEST_SEND_NOW", &DebuggerPanel::B_TEST_SEND_NOW_Click);
    clicked("B_MAX_DEBUGGER", &DebuggerPanel::B_MAX_DEBUGGER_Click);
    // The returned handler reaches the hook through its address in m_hooks and tests it at click
    // time, so an empty entry makes the click do nothing.
    auto hook = [](const std::function<void()>& fn) {
        return [p = &fn] {
            if (*p)
                (*p)();
        };
    };
    onButtonClick(window.widget("B_SAVE_DEBUG"), this, hook(m_hooks.B_SAVE_DEBUG_Click));
    onButtonClick(window.widget("B_CNV_HEX_DEC_BIN"), this, hook(m_hooks.B_CNV_HEX_DEC_BIN_Click));

    // The pictures: a drawn sign stands for each.
    const std::pair<const char*, const char*> signs[] = {
        {"B_DEBUG_CLR", "\u2716"}, {"B_ZOOM_DEBUG", "\u2922"}, {"PIC_MANUAL_SMALL", "?"}, {"B_MAX_DEBUGGER", "\u2922"}};
    for (const auto& [name, sign] : signs)
        showSign(window.widget(name), QString::fromUtf8(sign));
    onWidgetEvent(window.widget("B_DEBUG_CLR"), QEvent::MouseButtonRelease, [this] { B_DEBUG_CLR_Click(); });
    onWidgetEvent(window.widget("B_ZOOM_DEBUG"), QEvent::MouseButtonRelease, [this] { B_ZOOM_DEBUG_Click(); });
    onWidgetEvent(window.widget("PIC_MANUAL_SMALL"), QEvent::MouseButtonRelease, hook(m_hooks.PIC_MANUAL_SMALL_Click));
    // A list view gets its mouse events on its viewport, so the double click is watched there and
    // clears the log.
    if (auto* list = qobject_cast<QListView*>(window.widget("LST_DEBUG")))
        onWidgetEvent(list->viewport(), QEvent::MouseButtonDblClick, [this] { LST_DEBUG_DblClick(); });
    if (auto* box = qobject_cast<QComboBox*>(window.widget("INP_TST_CMD"))) {
        // Enter sends (the box, like every combo box, adds nothing to its list of examples).
        if (QLineEdit* edit = box->lineEdit()) {
            // Enter goes through the same key handler as a typed carriage return (code 13), so it
            // sends at once.
            connect(edit, &QLineEdit::returnPressed, this, [this] { INP_TST_CMD_KeyPress(13); });
            onWidgetEvent(edit, QEvent::MouseButtonDblClick, [this] { INP_TST_CMD_DblClick(); });
        }
    }
}

bool DebuggerPanel::mirrorOpen() const {
    // Both are needed: a registered window while BIG_DEBUGGER is not -1 gets no repeated changes.
    return m_state.BIG_DEBUGGER == -1 && m_mirror;
}

void DebuggerPanel::setMainEnabled(bool enabled) {
    if (m_window)
        m_window->setEnabled(enabled);
}

void DebuggerPanel::focusTestBox() {
    if (m_window)
        if (QWidget* box = m_window->widget("INP_TST_CMD"))
            box->setFocus();
}

void DebuggerPanel::B_DEBUG_CLR_Click() {
    m_controls.get("LST_DEBUG").clear();
    if (mirrorOpen())
        if (Control* list = m_mirror->controls().find("LST_DEBUG"))
            list->clear();
}

void DebuggerPanel::B_LOG_COPY_Click() {
    if (!m_clipboard)
        return;
    // Every line, the last one too, ends with CR LF; an empty log puts empty text on the
    // clipboard.
    std::string text;
    for (const std::string& line : m_controls.get("LST_DEBUG").items())
        text += line + "\r\n";
    m_clipboard->setText(text);
}

void DebuggerPanel::B_MAX_DEBUGGER_Click() {
    if (m_mirror)
        m_mirror->showOnTop();
}

void DebuggerPanel::INP_TST_CMD_KeyPress(int keyAscii) {
    if (keyAscii == 13)
        B_TEST_SEND_NOW_Click();
}

void DebuggerPanel::B_TEST_SEND_NOW_Click() {
    if (m_controls.text("INP_TST_CMD").empty())
        return;
    // A count of 1 at 1 ms: the first tick shows "00" and the second reaches -1 and sends, so the
    // send comes almost at once but still through the timer.
    startCountdown(1, 1);
}

void DebuggerPanel::B_TEST_SEND_Click() {
    if (m_controls.text("INP_TST_CMD").empty())
        return;
    // A count of 10 at 1000 ms: the ticks show 09 down to 00, and the eleventh tick reaches -1 and
    // sends.
    const uint32_t fault = startCountdown(1000, 10);
    if (!mirrorOpen())
        return;
    ControlSet& other = m_mirror->controls();
    if (Control* b = other.find("B_TEST_SEND")) {
        // The mirror starts at "10", the same count startCountdown gave the main button.
        b->setText("10");
        b->setBackColor(fault);
    }
    m_mirror->setFocus("INP_TST_CMD");
    if (Control* box = other.find("INP_TST_CMD"))
        box->setBackColor(fault);
    m_mirror->setEnabled(false);
}

uint32_t DebuggerPanel::startCountdown(int intervalMs, int count) {
    // The fault colour is read from the ROUGE control each time, so the countdown follows that
    // control's colour.
    const uint32_t fault = m_controls.get("ROUGE").backColor();
    Control& timer = m_controls.get("TIM_TEST_SEND");
    timer.setInterval(intervalMs);
    // The tag holds the remaining count as text; each tick reads it back and lowers it by one.
    timer.setTag(std::to_string(count));
    Control& button = m_controls.get("B_TEST_SEND");
    button.setText(std::to_string(count));
    button.setBackColor(fault);
    focusTestBox();
    m_controls.get("INP_TST_CMD").setBackColor(fault);
    setMainEnabled(false);
    return fault;
}

void DebuggerPanel::TIM_TEST_SEND_Timer() {
    Control& timer = m_controls.get("TIM_TEST_SEND");
    Control& box = m_controls.get("INP_TST_CMD");
    Control& button = m_controls.get("B_TEST_SEND");
    // An emptied box ends the countdown at once.
    if (box.text().empty())
        timer.setInterval(1);
    const int count = toWhole(readNumber(timer.tag())) - 1;
    timer.setTag(std::to_string(count));
    button.setText(twoDigits(count));
    // On each tick the mirror's button copies the main button's text, so both show the same count.
    Control* otherButton = mirrorOpen() ? m_mirror->controls().find("B_TEST_SEND") : nullptr;
    if (otherButton)
        otherButton->setText(button.text());
    if (count >= 0)
        return;

    timer.setInterval(0);
    button.setText(kIdleCaption);
    setMainEnabled(true);
    button.setBackColor(kButtonFace);
    box.setBackColor(kWindowBackground);
    if (mirrorOpen()) {
        if (Control* b = m_mirror->controls().find("B_TEST_SEND")) {
            b->setText(button.text());
            b->setBackColor(kButtonFace);
        }
        m_mirror->setEnabled(true);
        if (Control* b = m_mirror->controls().find("INP_TST_CMD"))
            b->setBackColor(kWindowBackground);
    }
    // The box is read again after the restore, so a box emptied during the countdown ends it with
    // nothing sent.
    if (box.text().empty())
        return;
    std::string line = box.text();
    m_receiver.GEST_RX_DATA(line, "ALL");
}

} // namespace corvane
