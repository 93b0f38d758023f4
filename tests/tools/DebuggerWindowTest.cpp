/*
 * Tests the debugger window on the main window's controls, the debug log (timed by a fake clock)
 * and a real debugger panel whose receiver records the lines sent. The fixture's forwarders only
 * record the names of the convert, copy-log, save and manual buttons in calls, while the two send
 * buttons run the panel. A load copies the main debug list and the test-command combo. The tests
 * check several things: that the log then writes both lists until the window goes; the 100-line
 * cap and auto-scroll; clearing from either side; the one-way hex choice; sending and the
 * ten-second countdown; the layout; and the on-top toggle.
 */
#include "tools/DebuggerWindow.h"

#include "app/DebuggerPanel.h"
#include "app/FMain.h"
#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {
namespace {

using Rows = std::vector<std::string>;

// The main window's debugger panel and log with the window loaded on them; the window's
// buttons run the real panel's methods.
class DebuggerWindowTest : public ::testing::Test {
protected:
    // Gives the main test-command combo two items and the text "hello", so the load's copy of both
    // can be checked.
    DebuggerWindowTest() {
        panel.attach(mainWindow);
        controls.get("INP_TST_CMD").addItem("{ENTER}");
        controls.get("INP_TST_CMD").addItem("{TAB}");
        controls.setText("INP_TST_CMD", "hello");
    }
    // setMirror lets the panel's countdown and clearing reach the loaded window.
    std::unique_ptr<F_DEBUG> load() {
        DebuggerForwarders f;
        f.B_CNV_HEX_DEC_BIN_Click = [this] { calls.push_back("B_CNV_HEX_DEC_BIN_Click"); };
        f.B_LOG_COPY_Click = [this] { calls.push_back("B_LOG_COPY_Click"); };
        f.B_SAVE_DEBUG_Click = [this] { calls.push_back("B_SAVE_DEBUG_Click"); };
        f.B_TEST_SEND_Click = [this] { panel.B_TEST_SEND_Click(); };
        f.B_TEST_SEND_NOW_Click = [this] { panel.B_TEST_SEND_NOW_Click(); };
        f.PIC_MANUAL_SMALL_Click = [this] { calls.push_back("PIC_MANUAL_SMALL_Click"); };
        auto w = std::make_unique<F_DEBUG>(controls, state, log, f);
        panel.setMirror(w.get());
        return w;
    }
    Control& mainList() { return controls.get("LST_DEBUG"); }

    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    // The log writes the main controls and takes its times from the fake clock; the clock is
    // declared first so it exists when the log is built.
    DebugLog log{controls, state, clock};
    test::RecordingLineReceiver receiver;
    DebuggerPanel panel{controls, state, receiver, nullptr, {}};
    FMain mainWindow{controls};
    std::vector<std::string> calls;
};

// The line logged before the load is copied with a second time mark, the fake clock's time at the
// load (65 after the line). BIG_DEBUGGER is -1 while the window is loaded and 0 after it is
// destroyed. Once it is destroyed, the log writes only the main list, which ends up with 3 lines.
TEST_F(DebuggerWindowTest, LoadCopiesTheComboAndMarksCopiedLinesASecondTime) {
    log.ADD_DEBUG("A", "RX: ");
    const std::string first = mainList().item(0);
    clock.advance(65);
    auto w = load();
    EXPECT_EQ(state.BIG_DEBUGGER, -1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Debugger (Corvane Dozedezo)"));
    const ControlSet& c = w->controls();
    EXPECT_EQ(c.get("LST_DEBUG").items(), Rows{first + " [05-03-2024 14:08:14]"});
    EXPECT_EQ(c.get("INP_TST_CMD").items(), (Rows{"{ENTER}", "{TAB}"}));
    EXPECT_EQ(c.text("INP_TST_CMD"), "hello");
    EXPECT_EQ(c.value("SW_DEBUG_DISPLAY", 0), Control::True);
    EXPECT_EQ(c.value("SW_SCROLL"), 0);
    // Lines that arrive later carry one mark, in both lists.
    log.ADD_DEBUG("B", "RX: ");
    EXPECT_EQ(c.get("LST_DEBUG").item(1), mainList().item(1));
    w.reset();
    EXPECT_EQ(state.BIG_DEBUGGER, 0);
    log.ADD_DEBUG("C", "RX: "); // the unloaded window is no longer written
    EXPECT_EQ(mainList().listCount(), 3);
}

// The window is shown and made active so the line edit can take focus. A typed "{" must stay "{"
// rather than be completed to "{ENTER}", and the combo's items must not change.
TEST_F(DebuggerWindowTest, WhatIsTypedIntoTheTestBoxIsNotCompletedFromItsList) {
    auto w = load();
    auto* box = qobject_cast<QComboBox*>(w->widget("INP_TST_CMD"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    w->show();
    QApplication::setActiveWindow(w.get());
    box->lineEdit()->setFocus();
    box->lineEdit()->clear();
    QKeyEvent brace(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::NoModifier, QStringLiteral("{"));
    QApplication::sendEvent(box->lineEdit(), &brace);
    EXPECT_EQ(box->currentText(), QStringLiteral("{"));
    EXPECT_EQ(w->controls().text("INP_TST_CMD"), "{");
    EXPECT_EQ(w->controls().get("INP_TST_CMD").items(), (Rows{"{ENTER}", "{TAB}"}));
}

TEST_F(DebuggerWindowTest, AnEmptyMainListGivesAnEmptyList) {
    auto w = load();
    EXPECT_EQ(w->controls().get("LST_DEBUG").listCount(), 0);
}

// After 105 lines, the list holds only the last 100, so its first line is the one for "5". rfind
// with position 0 tests that prefix. Without SW_SCROLL nothing is selected; with it, each new line
// selects the last row, 99.
TEST_F(DebuggerWindowTest, TheListKeeps100LinesAndAutoScrollSelectsTheNewOne) {
    auto w = load();
    Control& list = w->controls().get("LST_DEBUG");
    for (int i = 0; i < 105; ++i)
        log.ADD_DEBUG(std::to_string(i), "RX: ");
    EXPECT_EQ(list.listCount(), 100);
    EXPECT_EQ(list.item(0).rfind("RX: 5 ", 0), 0u);
    EXPECT_EQ(list.listIndex(), -1);
    w->controls().setValue("SW_SCROLL", 1);
    log.ADD_DEBUG("x", "RX: ");
    EXPECT_EQ(list.listCount(), 100);
    EXPECT_EQ(list.listIndex(), 99);
}

// Each of the three ways clears both lists: a double click on the list, the window's clear button,
// and the panel's clear button.
TEST_F(DebuggerWindowTest, ClearingHereOrOnTheMainPanelEmptiesBothLists) {
    log.ADD_DEBUG("A", "RX: ");
    auto w = load();
    Control& list = w->controls().get("LST_DEBUG");
    w->LST_DEBUG_DblClick();
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(mainList().listCount(), 0);
    log.ADD_DEBUG("B", "RX: ");
    w->B_DEBUG_CLR_Click();
    EXPECT_EQ(list.listCount() + mainList().listCount(), 0);
    log.ADD_DEBUG("C", "RX: ");
    panel.B_DEBUG_CLR_Click();
    EXPECT_EQ(list.listCount() + mainList().listCount(), 0);
}

// Choosing hex (index 1) in the window sets the main choice to hex and clears index 0, and the
// next line shows "A" as HEX:[41]. Choosing index 0 on the main window leaves the window's hex
// choice set.
TEST_F(DebuggerWindowTest, HexHereSwitchesTheMainChoiceButNotTheOtherWayRound) {
    auto w = load();
    w->controls().setValue("SW_DEBUG_DISPLAY", Control::True, 1);
    EXPECT_EQ(controls.value("SW_DEBUG_DISPLAY", 1), Control::True);
    EXPECT_EQ(controls.value("SW_DEBUG_DISPLAY", 0), Control::False);
    log.ADD_DEBUG("A", "RX: ");
    EXPECT_NE(w->controls().get("LST_DEBUG").item(0).find(" = HEX:[41]"), std::string::npos);
    controls.setValue("SW_DEBUG_DISPLAY", Control::True, 0);
    EXPECT_EQ(w->controls().value("SW_DEBUG_DISPLAY", 1), Control::True);
}

// The window's combo text is copied to the main command, but a main-side change does not come
// back. Enter (13) is returned unchanged and starts the send.
TEST_F(DebuggerWindowTest, TheComboDrivesTheMainTestCommandAndEnterSendsIt) {
    auto w = load();
    w->controls().setText("INP_TST_CMD", "typed here");
    EXPECT_EQ(controls.text("INP_TST_CMD"), "typed here");
    controls.setText("INP_TST_CMD", "typed on the main window");
    EXPECT_EQ(w->controls().text("INP_TST_CMD"), "typed here");
    w->controls().setText("INP_TST_CMD", "ping");
    EXPECT_EQ(w->INP_TST_CMD_KeyPress(13), 13);
    // Sent with the source "ALL" at the second tick of the 1 ms count.
    for (int i = 0; i < 2; ++i)
        panel.TIM_TEST_SEND_Timer();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].first, "ping");
    EXPECT_EQ(receiver.received[0].second, "ALL");
}

// A click on the delayed send starts the countdown: "10", both controls coloured 0x008080FF, and
// the window disabled. After 11 ticks in all, the caption and the enabled state are back and
// exactly one line has gone.
TEST_F(DebuggerWindowTest, TheTenSecondCountShowsHereAndDisablesTheWindow) {
    auto w = load();
    qobject_cast<QPushButton*>(w->widget("B_TEST_SEND"))->click();
    const ControlSet& c = w->controls();
    EXPECT_EQ(c.text("B_TEST_SEND"), "10");
    EXPECT_EQ(c.get("B_TEST_SEND").backColor(), 0x008080FFu);
    EXPECT_EQ(c.get("INP_TST_CMD").backColor(), 0x008080FFu);
    EXPECT_FALSE(w->isEnabled());
    panel.TIM_TEST_SEND_Timer();
    EXPECT_EQ(c.text("B_TEST_SEND"), "09");
    for (int i = 0; i < 10; ++i)
        panel.TIM_TEST_SEND_Timer();
    EXPECT_EQ(c.text("B_TEST_SEND"), "Send after 10 seconds:");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(receiver.received.size(), 1u);
    // An empty test command: both send buttons do nothing.
    controls.setText("INP_TST_CMD", "");
    w->controls().setText("INP_TST_CMD", "");
    qobject_cast<QPushButton*>(w->widget("B_TEST_SEND"))->click();
    qobject_cast<QPushButton*>(w->widget("B_TEST_SEND_NOW"))->click();
    // With an empty command, neither button starts the send timer, whose interval stays 0.
    EXPECT_EQ(controls.get("TIM_TEST_SEND").interval(), 0);
}

// Each recording forwarder runs once per click, in click order.
TEST_F(DebuggerWindowTest, ForwardersRunTheMainWindowsMethods) {
    auto w = load();
    for (const char* name : {"B_CNV_HEX_DEC_BIN", "B_LOG_COPY", "B_SAVE_DEBUG"})
        qobject_cast<QPushButton*>(w->widget(name))->click();
    EXPECT_EQ(calls, (Rows{"B_CNV_HEX_DEC_BIN_Click", "B_LOG_COPY_Click", "B_SAVE_DEBUG_Click"}));
}

TEST_F(DebuggerWindowTest, ResizeRulesAndMinimumSize) {
    auto w = load();
    const ControlSet& c = w->controls();
    struct Case {
        int width, height, expectWidth, expectHeight;
    };
    // The first two sizes are kept; 3000 wide is raised to 7290, and 1000 high to 2310.
    const Case cases[] = {
        {12285, 7680, 12285, 7680}, {15000, 9000, 15000, 9000}, {3000, 9000, 7290, 9000}, {9000, 1000, 9000, 2310}};
    for (const Case& s : cases) {
        SCOPED_TRACE(s.width);
        w->setSizeTwips(s.width, s.height);
        EXPECT_EQ(w->widthTwips(), s.expectWidth);
        EXPECT_EQ(w->heightTwips(), s.expectHeight);
        const Control& list = c.get("LST_DEBUG");
        // At 12285 by 7680 the list is 11985 by 5850, and the box is 11985 - 1275 + 50 = 10760
        // wide. FR_OPT_DEBUG then sits at 1275 + 10760 - 3045 + 600 = 9590.
        EXPECT_EQ(list.width(), s.expectWidth - 300);
        EXPECT_EQ(list.height(), s.expectHeight - 1230 - 600);
        const Control& box = c.get("INP_TST_CMD");
        EXPECT_EQ(box.left(), 1275);
        EXPECT_EQ(box.width(), list.width() - 1275 + 50);
        EXPECT_EQ(c.get("FR_OPT_DEBUG").left(), 1275 + box.width() - 3045 + 600);
        EXPECT_EQ(c.get("PIC_FR").top(), s.expectHeight - 1230);
        EXPECT_EQ(c.get("SW_DEBUG_DISPLAY", 0).left(), 10200);
    }
}

// The toggle starts on top with tag "0" and the PIC_TOP face. Each click flips the tag between "0"
// and "1" and the face between PIC_TOP and PIC_BACK.
TEST_F(DebuggerWindowTest, TheToggleSwitchesBetweenOnTopAndNotOnTop) {
    auto w = load();
    w->showOnTop();
    Control& toggle = w->controls().get("B_MAX_DEBUGGER");
    EXPECT_TRUE(w->topmost());
    EXPECT_EQ(toggle.tag(), "0");
    EXPECT_EQ(w->toggleFace("B_MAX_DEBUGGER"), "PIC_TOP");
    w->B_MAX_DEBUGGER_Click();
    EXPECT_FALSE(w->topmost());
    EXPECT_EQ(toggle.tag(), "1");
    EXPECT_EQ(w->toggleFace("B_MAX_DEBUGGER"), "PIC_BACK");
    w->B_MAX_DEBUGGER_Click();
    EXPECT_TRUE(w->topmost());
    EXPECT_EQ(toggle.tag(), "0");
    EXPECT_EQ(w->toggleFace("B_MAX_DEBUGGER"), "PIC_TOP");
}

} // namespace
} // namespace corvane
