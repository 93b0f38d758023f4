/*
 * Tests of the debugger panel's test-line sender, log copy and clear, driven through a real FMain
 * window over the main controls. The fixture wires the panel to a recording line receiver, an
 * in-memory clipboard and hooks that log the other windows' handlers. It also gives the fake
 * mirror the three controls the panel copies onto it. Tests click widgets or call handlers, tick
 * TIM_TEST_SEND by hand, and read back the timer's interval and tag, the caption, the colours, the
 * enabled states and the lines received.
 */
#include "app/DebuggerPanel.h"
#include "app/FMain.h"
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "platform/Clipboard.h"
#include "tests/support/FakePanelMirror.h"
#include "tests/support/RecordingLineReceiver.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

namespace corvane {
namespace {

using test::FakePanelMirror;
using test::RecordingLineReceiver;

// Starts at "old" so that copying an empty list shows up as an overwrite with "", and counts the
// writes.
class MemoryClipboard : public Clipboard {
public:
    std::string held = "old";
    int writes = 0;
    std::string text() override { return held; }
    void setText(const std::string& t) override {
        held = t;
        ++writes;
    }
};

// Back colour that the send button and the command box take while a send is counting down, on this
// window and on the mirror.
constexpr uint32_t kFault = 0x008080FF;

class DebuggerPanelTest : public ::testing::Test {
protected:
    DebuggerPanelTest() {
        DebuggerPanelHooks hooks;
        hooks.B_SAVE_DEBUG_Click = [this] { calls.push_back("B_SAVE_DEBUG_Click"); };
        hooks.B_CNV_HEX_DEC_BIN_Click = [this] { calls.push_back("B_CNV_HEX_DEC_BIN_Click"); };
        hooks.PIC_MANUAL_SMALL_Click = [this] { calls.push_back("PIC_MANUAL_SMALL_Click"); };
        panel = std::make_unique<DebuggerPanel>(controls, state, receiver, &clipboard, hooks);
        panel->attach(window);
        // The control kind comes from the name's first letter: 'L' gives a list box, 'B' a button,
        // anything else a combo box.
        for (const char* name : {"LST_DEBUG", "B_TEST_SEND", "INP_TST_CMD"})
            mirror.own.add(name, name[0] == 'L'   ? Control::Kind::ListBox
                                 : name[0] == 'B' ? Control::Kind::Button
                                                  : Control::Kind::ComboBox);
        // The mirror's button starts on the idle caption so the tests can see it put back after a
        // send.
        mirror.own.get("B_TEST_SEND").setText(DebuggerPanel::kIdleCaption);
    }
    // The tests treat BIG_DEBUGGER -1 as the debugger window being open; the mirror is only
    // updated while it holds that value.
    void openMirror() {
        panel->setMirror(&mirror);
        state.BIG_DEBUGGER = -1;
    }
    QPushButton* button(const char* name) { return qobject_cast<QPushButton*>(window.widget(name)); }
    Control& timer() { return controls.get("TIM_TEST_SEND"); }
    std::string caption() { return controls.text("B_TEST_SEND"); }
    // The state after every finished or dropped send: the timer stopped at interval 0, the idle
    // caption, the window enabled again and both back colours restored.
    void expectIdle() {
        EXPECT_EQ(timer().interval(), 0);
        EXPECT_EQ(caption(), "Send after 10 seconds:");
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(controls.get("B_TEST_SEND").backColor(), 0x8000000Fu);
        EXPECT_EQ(controls.get("INP_TST_CMD").backColor(), 0x80000005u);
    }

    MainControls controls;
    ProgramState state;
    RecordingLineReceiver receiver;
    MemoryClipboard clipboard;
    FakePanelMirror mirror;
    std::vector<std::string> calls;
    FMain window{controls};
    std::unique_ptr<DebuggerPanel> panel;
};

// Send Now sets the interval to 1 and the tag to "1", so the caption goes "1", then "00" at the
// first tick, and the line leaves at the second tick with source "ALL".
TEST_F(DebuggerPanelTest, SendNowRunsTheTestLineAsSourceAllAtTheSecondTick) {
    controls.setText("INP_TST_CMD", "{RTS_PULSE[0.5]}");
    button("B_TEST_SEND_NOW")->click();
    EXPECT_EQ(timer().interval(), 1);
    EXPECT_EQ(timer().tag(), "1");
    EXPECT_EQ(caption(), "1");
    EXPECT_EQ(controls.get("B_TEST_SEND").backColor(), kFault);
    EXPECT_EQ(controls.get("INP_TST_CMD").backColor(), kFault);
    EXPECT_FALSE(window.isEnabled());

    panel->TIM_TEST_SEND_Timer();
    EXPECT_EQ(caption(), "00");
    EXPECT_TRUE(receiver.received.empty());
    panel->TIM_TEST_SEND_Timer();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].first, "{RTS_PULSE[0.5]}");
    EXPECT_EQ(receiver.received[0].second, "ALL");
    expectIdle();
    // The box keeps its text: the line handed on was a copy.
    EXPECT_EQ(controls.text("INP_TST_CMD"), "{RTS_PULSE[0.5]}");
}

// The plain Send counts at 1000 ms: the caption shows "10", ten ticks show 09 down to 00, and the
// eleventh tick sends the line.
TEST_F(DebuggerPanelTest, CountdownShowsTenThenTwoDigitsAndSendsAtTheEleventhTickOnBothWindows) {
    openMirror();
    controls.setText("INP_TST_CMD", "ABC");
    button("B_TEST_SEND")->click();
    EXPECT_EQ(timer().interval(), 1000);
    EXPECT_EQ(caption(), "10");
    EXPECT_FALSE(window.isEnabled());
    EXPECT_FALSE(mirror.enabled);
    EXPECT_EQ(mirror.focused, "INP_TST_CMD");
    EXPECT_EQ(mirror.own.get("B_TEST_SEND").backColor(), kFault);
    EXPECT_EQ(mirror.own.get("INP_TST_CMD").backColor(), kFault);

    for (int n = 9; n >= 0; --n) {
        panel->TIM_TEST_SEND_Timer();
        // Two digits with a leading zero, so n = 9 gives "09".
        char expected[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
        EXPECT_EQ(caption(), expected);
        EXPECT_EQ(mirror.own.text("B_TEST_SEND"), expected);
        EXPECT_TRUE(receiver.received.empty());
    }
    panel->TIM_TEST_SEND_Timer();
    ASSERT_EQ(receiver.lines(), std::vector<std::string>{"ABC"});
    expectIdle();
    EXPECT_TRUE(mirror.enabled);
    EXPECT_EQ(mirror.own.text("B_TEST_SEND"), "Send after 10 seconds:");
    EXPECT_EQ(mirror.own.get("INP_TST_CMD").backColor(), 0x80000005u);
}

// Send Now leaves the mirror enabled with its idle caption, unlike the countdown above.
TEST_F(DebuggerPanelTest, SendNowLeavesTheDebuggerWindowEnabled) {
    openMirror();
    controls.setText("INP_TST_CMD", "X");
    panel->B_TEST_SEND_NOW_Click();
    EXPECT_TRUE(mirror.enabled);
    EXPECT_EQ(mirror.own.text("B_TEST_SEND"), "Send after 10 seconds:");
}

// Two ticks bring the count to 08. Emptying the box makes the third tick drop the interval to 1
// and run the count out, sending nothing.
TEST_F(DebuggerPanelTest, EmptiedBoxRunsTheCountDownAtOnceAndSendsNothing) {
    controls.setText("INP_TST_CMD", "ABC");
    panel->B_TEST_SEND_Click();
    panel->TIM_TEST_SEND_Timer();
    panel->TIM_TEST_SEND_Timer();
    controls.setText("INP_TST_CMD", "");
    panel->TIM_TEST_SEND_Timer();
    EXPECT_EQ(timer().interval(), 1);
    // The tick at 737 is counted as well, which gives 1 + 8 ticks from 07 down to -1.
    int ticks = 1;
    while (timer().interval() != 0 && ticks < 20) {
        panel->TIM_TEST_SEND_Timer();
        ++ticks;
    }
    EXPECT_EQ(ticks, 9); // the count went on from 07 to -1, one tick each
    EXPECT_TRUE(receiver.received.empty());
    expectIdle();
}

// With an empty box, neither button starts the timer or disables the window.
TEST_F(DebuggerPanelTest, EmptyBoxStartsNoSend) {
    button("B_TEST_SEND")->click();
    button("B_TEST_SEND_NOW")->click();
    EXPECT_EQ(timer().interval(), 0);
    EXPECT_EQ(caption(), "Send after 10 seconds:");
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(DebuggerPanelTest, EnterAndDoubleClickInTheBoxSendAtOnce) {
    auto* box = qobject_cast<QComboBox*>(window.widget("INP_TST_CMD"));
    ASSERT_NE(box, nullptr);
    controls.setText("INP_TST_CMD", "A");
    emit box->lineEdit()->returnPressed();
    EXPECT_EQ(timer().tag(), "1");
    EXPECT_EQ(box->count(), 0); // Enter adds nothing to the examples

    // The timer is reset by hand so the double click's own tag and interval can be told apart from
    // the Enter press above.
    timer().setInterval(0);
    timer().setTag("");
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(box->lineEdit(), &dbl);
    EXPECT_EQ(timer().tag(), "1");
    EXPECT_EQ(timer().interval(), 1);
}

// Only the event loop runs the timer here; the loop gives up after ten seconds.
TEST_F(DebuggerPanelTest, TheTimerItselfDeliversTheLine) {
    controls.setText("INP_TST_CMD", "T");
    panel->B_TEST_SEND_NOW_Click();
    QDeadlineTimer deadline(10000);
    while (receiver.received.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"T"});
    expectIdle();
}

// Every line ends in CRLF, the last included. An empty list still writes to the clipboard, once.
TEST_F(DebuggerPanelTest, CopyPutsEveryLineWithCrLfOnTheClipboard) {
    panel->B_LOG_COPY_Click();
    EXPECT_EQ(clipboard.held, "");
    EXPECT_EQ(clipboard.writes, 1);

    Control& list = controls.get("LST_DEBUG");
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        list.addItem("RX ALL:" + std::to_string(i));
        expected += "RX ALL:" + std::to_string(i) + "\r\n";
    }
    button("B_LOG_COPY")->click();
    EXPECT_EQ(clipboard.held, expected);
}

TEST_F(DebuggerPanelTest, ClearEmptiesTheDebuggerWindowsListOnlyWhileItIsOpen) {
    Control& list = controls.get("LST_DEBUG");
    list.addItem("a");
    mirror.own.get("LST_DEBUG").addItem("a");
    panel->setMirror(&mirror);
    // With BIG_DEBUGGER 0 only this window's list is cleared.
    panel->B_DEBUG_CLR_Click(); // BIG_DEBUGGER 0: the window is closed
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(mirror.own.get("LST_DEBUG").listCount(), 1);

    list.addItem("b");
    state.BIG_DEBUGGER = -1;
    auto* view = qobject_cast<QListView*>(window.widget("LST_DEBUG"));
    ASSERT_NE(view, nullptr);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // The double click must reach the list view's viewport, where the view takes mouse events.
    QCoreApplication::sendEvent(view->viewport(), &dbl);
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(mirror.own.get("LST_DEBUG").listCount(), 0);
}

TEST_F(DebuggerPanelTest, ButtonsOfOtherWindowsRunTheirParts) {
    button("B_SAVE_DEBUG")->click();
    button("B_CNV_HEX_DEC_BIN")->click();
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    // PIC_MANUAL_SMALL acts on the mouse release, not on a click.
    QCoreApplication::sendEvent(window.widget("PIC_MANUAL_SMALL"), &up);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"B_SAVE_DEBUG_Click", "B_CNV_HEX_DEC_BIN_Click", "PIC_MANUAL_SMALL_Click"}));
    panel->setMirror(&mirror);
    button("B_MAX_DEBUGGER")->click();
    QCoreApplication::sendEvent(window.widget("B_ZOOM_DEBUG"), &up);
    // The B_MAX_DEBUGGER click and the B_ZOOM_DEBUG release each show the mirror once.
    EXPECT_EQ(mirror.shown, 2);
}

} // namespace
} // namespace corvane
