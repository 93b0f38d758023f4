/*
 * Builds the debugger window, fills it from the main window's debug list and test command at load,
 * and registers it with the debug log so that new lines arrive through the DebuggerWindowList
 * methods until unload. Buttons run the forwarders; the DEC and HEX options, the test command box
 * and the clear sign write their changes into the main window's controls. Form_Unload, guarded by
 * takeLoaded, sets BIG_DEBUGGER to 0 and takes the window back out of the log. Form_Resize widens
 * the list and command box with the window and slides the options frame along its row.
 */
#include "tools/DebuggerWindow.h"

#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "platform/controls/WidgetEvents.h"

namespace corvane {

namespace {

using K = Control::Kind;

constexpr uint32_t kLightCyan = 0x00FFFF80; // &H00FFFF80&
constexpr uint32_t kDarkBlue = 0x00800000;  // &H00800000&
constexpr const char* kOnTopTip = "Debugger Window On top / Not on top";

// Design places (twips); "PIC_FR" is the bottom panel, "FR_OPT_DEBUG" the options frame in it.
// The panel's rows: the test box; copy and save; the converter and the options, whose frame
// the resize moves along its row (at the smallest width it still clears the converter).
const ToolControl kControls[] = {
    {"LST_DEBUG", -1, K::ListBox, "", 60, 300, 11985, 5850, "DEBUG SCREEN Double Click to Clear"},
    {"SW_DEBUG_DISPLAY", 0, K::OptionButton, "DEC", 10200, 30, 810, 240, "Display in decimal format"},
    {"SW_DEBUG_DISPLAY", 1, K::OptionButton, "HEX", 11040, 30, 810, 240, "Display in hexadecimal format"},
    {"PIC_FR", -1, K::Picture, "", 0, 6450, 12285, 1230},
    {"B_TEST_SEND_NOW", -1, K::Button, "Send:", 60, 60, 1155, 315, "Transmit Text or Command to all", "PIC_FR"},
    {"INP_TST_CMD", -1, K::ComboBox, "", 1275, 60, 10760, 315, "", "PIC_FR"},
    {"B_TEST_SEND", -1, K::Button, "Send after 10 seconds:", 60, 450, 1155, 720, "Transmit Text or Command to all",
     "PIC_FR"},
    {"B_LOG_COPY", -1, K::Button, "Copy Debug Data to clipboard", 1275, 450, 2370, 330, "", "PIC_FR"},
    {"B_SAVE_DEBUG", -1, K::Button, "Save Debugger Data", 3705, 450, 2040, 330, "", "PIC_FR"},
    {"B_CNV_HEX_DEC_BIN", -1, K::Button, "HEX or BIN Converter Tool", 1275, 840, 2370, 330, "", "PIC_FR"},
    {"FR_OPT_DEBUG", -1, K::Picture, "", 9590, 810, 3045, 405, "", "PIC_FR"},
    {"SW_SCROLL", -1, K::CheckBox, "Auto Scroll", 0, 75, 1305, 255, "", "FR_OPT_DEBUG"},
    {"B_DEBUG_CLR", -1, K::Picture, "", 1350, 30, 360, 360, "Clear Debug Screen", "FR_OPT_DEBUG"},
    {"B_MAX_DEBUGGER", -1, K::Button, "", 1770, 30, 360, 360, kOnTopTip, "FR_OPT_DEBUG"},
    {"PIC_MANUAL_SMALL", -1, K::Picture, "", 2190, 15, 390, 390, "Manual", "FR_OPT_DEBUG"},
    {"PIC_TOP", -1, K::Picture, "", 0, 0, 360, 360, "", "FR_OPT_DEBUG"},
    {"PIC_BACK", -1, K::Picture, "", 0, 0, 360, 360, "", "FR_OPT_DEBUG"},
};

} // namespace

F_DEBUG::F_DEBUG(ControlSet& main, ProgramState& state, DebugLog& log, DebuggerForwarders forwarders, QWidget* parent)
    : DetachedPanel("F_DEBUG", kMinWidth, kMinHeight, parent), m_main(main), m_state(state), m_log(log),
      m_forwarders(std::move(forwarders)) {
    setWindowTitle(QStringLiteral("Debugger (Corvane Dozedezo)"));
    useDesignFont();
    build(kControls);
    ControlSet& c = controls();
    // DEC is the option chosen when the window opens.
    c.setValue("SW_DEBUG_DISPLAY", Control::True, 0);
    for (Control* option : c.array("SW_DEBUG_DISPLAY")) {
        option->setForeColor(kLightCyan);
        option->setBackColor(kDarkBlue);
        if (QWidget* w = widget("SW_DEBUG_DISPLAY", option->index())) {
            // Light cyan on dark blue, the option's whole area.
            w->setStyleSheet(
                QStringLiteral("QRadioButton { background-color: #000080; color: #80FFFF; padding-left: 2px; }"));
        }
    }
    wire();
    // Design size 12285 by 7680 twips.
    finishDesign("B_MAX_DEBUGGER", 12285, 7680);
    Form_Load();
}

F_DEBUG::~F_DEBUG() {
    Form_Unload();
}

void F_DEBUG::Form_Unload() {
    if (!takeLoaded())
        return;
    m_state.BIG_DEBUGGER = 0;
    // Undoes the registration that Form_Load made, so the log stops writing to this window.
    m_log.setDebuggerWindow(nullptr);
}

void F_DEBUG::wire() {
    ControlSet& c = controls();
    auto clicked = [this](const char* name, std::function<void()> fn) { onClicked(name, std::move(fn)); };
    clicked("B_CNV_HEX_DEC_BIN", [this] { run(m_forwarders.B_CNV_HEX_DEC_BIN_Click); });
    clicked("B_LOG_COPY", [this] { run(m_forwarders.B_LOG_COPY_Click); });
    clicked("B_SAVE_DEBUG", [this] { run(m_forwarders.B_SAVE_DEBUG_Click); });
    clicked("B_TEST_SEND", [this] { run(m_forwarders.B_TEST_SEND_Click); });
    clicked("B_TEST_SEND_NOW", [this] { run(m_forwarders.B_TEST_SEND_NOW_Click); });
    clicked("B_MAX_DEBUGGER", [this] { B_MAX_DEBUGGER_Click(); });
    // The pictures are not buttons, which onClicked needs, so their clicks are caught as a mouse
    // release.
    onWidgetEvent(widget("PIC_MANUAL_SMALL"), QEvent::MouseButtonRelease,
                  [this] { run(m_forwarders.PIC_MANUAL_SMALL_Click); });
    onWidgetEvent(widget("B_DEBUG_CLR"), QEvent::MouseButtonRelease, [this] { B_DEBUG_CLR_Click(); });
    if (auto* list = qobject_cast<QListView*>(widget("LST_DEBUG")))
        onWidgetEvent(list->viewport(), QEvent::MouseButtonDblClick, [this] { LST_DEBUG_DblClick(); });
    for (int i = 0; i < 2; ++i)
        c.get("SW_DEBUG_DISPLAY", i).setHandler([this, i] { SW_DEBUG_DISPLAY_Click(i); });
    Control& box = c.get("INP_TST_CMD");
    box.setHandler([this] { INP_TST_CMD_Change(); });
    // The command is copied to the main window on text change, on losing focus and on a choice
    // from the drop-down list, so every path leaves both boxes equal.
    box.setEventHandler(Control::Event::LostFocus, [this] { INP_TST_CMD_Change(); });
    box.setKeyPressHandler([this](int key) { return INP_TST_CMD_KeyPress(key); });
    if (auto* combo = qobject_cast<QComboBox*>(widget("INP_TST_CMD")))
        connect(combo, &QComboBox::activated, this, [this] { INP_TST_CMD_Change(); });
    // The pictures: a drawn sign stands for each.
    showSign("B_DEBUG_CLR", -1, QString::fromUtf8("\u2716"));
    showSign("PIC_MANUAL_SMALL", -1, QStringLiteral("?"));
    for (const char* name : {"B_DEBUG_CLR", "PIC_MANUAL_SMALL"})
        if (QWidget* w = widget(name))
            w->setCursor(Qt::PointingHandCursor);
    // A push button does not wrap its text, so a word-wrapped label laid over it shows the
    // caption; it lets mouse events through to the button.
    if (auto* send = qobject_cast<QPushButton*>(widget("B_TEST_SEND"))) {
        // The two-line caption of the countdown button.
        auto* caption = new QLabel(send);
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignCenter);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        caption->setGeometry(send->rect().adjusted(3, 1, -3, -1));
        Control& control = c.get("B_TEST_SEND");
        auto show = [&control, send, caption] {
            caption->setText(ansiToQString(control.text()));
            send->setText(QString());
        };
        show();
        // The label is refreshed, and the button's own text cleared again, each time the control's
        // text changes.
        control.addObserver([show](Control::Property p) {
            if (p == Control::Property::Text)
                show();
        });
    }
}

void F_DEBUG::Form_Load() {
    markLoaded();
    m_state.BIG_DEBUGGER = -1;
    ControlSet& c = controls();
    Control& box = c.get("INP_TST_CMD");
    const Control& mainBox = m_main.get("INP_TST_CMD");
    box.clear();
    for (const std::string& item : mainBox.items())
        box.addItem(item);
    box.setText(mainBox.text());
    Control& list = c.get("LST_DEBUG");
    list.clear();
    for (const std::string& line : m_main.get("LST_DEBUG").items())
        list.addItem(line + m_log.stamp());
    // Registered last, so lines logged from now on reach this list through debugAdd.
    m_log.setDebuggerWindow(this);
}

void F_DEBUG::Form_Resize() {
    ControlSet& c = controls();
    int w = 0, h = 0;
    holdMinimumAndBottomPanel(w, h);
    const Control& panel = c.get("PIC_FR");
    Control& list = c.get("LST_DEBUG");
    // At the design size the list is 12285 - 300 = 11985 wide and 7680 - 1230 - 600 = 5850 high;
    // the height never goes below 0.
    list.setGeometry(list.left(), list.top(), w - 300, std::max(0, h - panel.height() - 600));
    Control& box = c.get("INP_TST_CMD");
    // At the design size 11985 - 1275 + 50 = 10760, the design width; a width of 0 or less leaves
    // the box as it was.
    const int boxWidth = list.width() - box.left() + 50;
    if (boxWidth > 0)
        box.setGeometry(box.left(), box.top(), boxWidth, box.height());
    Control& options = c.get("FR_OPT_DEBUG");
    // The options frame ends 600 past the box's right edge: 1275 + 10760 - 3045 + 600 = 9590 at
    // the design size, and 4595 at the minimum width 7290, still right of the converter button
    // ending at 3645.
    options.setGeometry(box.left() + box.width() - options.width() + 600, options.top(), options.width(),
                        options.height());
}

int F_DEBUG::debugCount() const {
    return ToolWindow::controls().get("LST_DEBUG").listCount();
}

void F_DEBUG::debugRemoveFirst() {
    controls().get("LST_DEBUG").removeItem(0);
}

void F_DEBUG::debugAdd(const std::string& entry) {
    controls().get("LST_DEBUG").addItem(entry);
}

bool F_DEBUG::autoScroll() const {
    // True only when the Auto Scroll box holds 1, the checked value.
    return ToolWindow::controls().get("SW_SCROLL").value() == 1;
}

void F_DEBUG::debugSelectLast() {
    Control& list = controls().get("LST_DEBUG");
    // On an empty list this asks for row -1.
    list.setListIndex(list.listCount() - 1);
}

void F_DEBUG::B_MAX_DEBUGGER_Click() {
    topmostToggleClick("B_MAX_DEBUGGER");
}

void F_DEBUG::B_DEBUG_CLR_Click() {
    // Both the window's list and the main window's list are emptied, so they start again alike.
    controls().get("LST_DEBUG").clear();
    m_main.get("LST_DEBUG").clear();
}

void F_DEBUG::SW_DEBUG_DISPLAY_Click(int) {
    ControlSet& c = controls();
    // The clicked index is not used: both option values are copied, and a main option that is not
    // found is skipped.
    for (int i = 0; i < 2; ++i)
        if (Control* option = m_main.find("SW_DEBUG_DISPLAY", i))
            option->setValue(c.value("SW_DEBUG_DISPLAY", i));
}

void F_DEBUG::INP_TST_CMD_Change() {
    m_main.setText("INP_TST_CMD", controls().text("INP_TST_CMD"));
}

int F_DEBUG::INP_TST_CMD_KeyPress(int keyAscii) {
    // Enter (13) runs the immediate send; the key is returned unchanged so the box still receives
    // it.
    if (keyAscii == 13)
        run(m_forwarders.B_TEST_SEND_NOW_Click);
    return keyAscii;
}

} // namespace corvane
