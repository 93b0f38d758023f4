// Pulses of DTR and RTS on their single-shot timer, and the CTS/DSR watch with its action texts,
// on a scripted port (a pseudo-terminal has no modem lines).
#include "channels/SerialLineControl.h"
#include "app/MainControls.h"
#include "channels/SerialPort.h"
#include "pipeline/ProgramState.h"
#include "tests/channels/SerialWaiting.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using L = ChannelServices::ModemLine;

namespace {

class SerialLineControlTest : public ::testing::Test {
protected:
    SerialLineControlTest() {
        port.install();
        lines.install();
        lines.setReceiver(&receiver);
        lines.setDialogs(&dialogs);
        comm.setPortNumber(1);
        comm.open();
        // As the open sequence does: the lines follow their switches.
        port.SW_DTR_Click();
        port.SW_RTS_Click();
    }
    Control& c(const char* name, int index = -1) { return main.get(name, index); }
    // The switch checked and the pulse started, as "{DTR_PULSE[" does.
    void pulse(L line, double seconds) {
        c(line == L::DTR ? "SW_DTR" : "SW_RTS").setValue(1);
        lines.startPulse(line, seconds);
    }
    bool ends(L line, int withinMs = 3000) {
        return runEventsUntil([&] { return !lines.pulseRunning(line); }, withinMs);
    }
    void setActions(const char* ctsOn, const char* ctsOff, const char* dsrOn, const char* dsrOff) {
        c("AFF_CTS_ACT", 0).setText(ctsOn);
        c("AFF_CTS_ACT", 1).setText(ctsOff);
        c("AFF_DSR_ACT", 0).setText(dsrOn);
        c("AFF_DSR_ACT", 1).setText(dsrOff);
        lines.ARM_CTS_DSR();
    }

    MainControls main;
    ProgramState state;
    FakeClock clock;
    FakeSerialDevice comm, commx;
    SerialPort port{main, state, clock, comm, commx};
    SerialLineControl lines{main, state, comm};
    RecordingLineReceiver receiver;
    ScriptedDialogs dialogs;
};

TEST_F(SerialLineControlTest, APulseRaisesTheLineAndDropsItAtItsEnd) {
    c("SW_DTR").setValue(0);
    state.DTR_PULSE_END = 100;
    pulse(L::DTR, 0.05);
    EXPECT_TRUE(comm.dtr);
    ASSERT_TRUE(ends(L::DTR));
    EXPECT_EQ(c("SW_DTR").value(), 0);
    EXPECT_FALSE(comm.dtr);
    EXPECT_EQ(state.DTR_PULSE_END, -1);
    EXPECT_TRUE(comm.rts); // the other line is untouched
}

// The end is a monotonic deadline: the day's clock passing midnight (the stored end above every
// clock value of the day) does not keep the line up.
TEST_F(SerialLineControlTest, APulseAcrossMidnightEnds) {
    clock.set(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 950)));
    state.RTS_PULSE_END = clock.secondsSinceMidnight() + 0.2;
    pulse(L::RTS, 0.2);
    clock.advance(0.15); // past midnight: the clock of the day reads 0.1
    ASSERT_LT(clock.secondsSinceMidnight(), 1);
    ASSERT_TRUE(ends(L::RTS));
    EXPECT_FALSE(comm.rts);
    EXPECT_EQ(state.RTS_PULSE_END, -1);
}

TEST_F(SerialLineControlTest, ANewPulseReplacesTheEnd) {
    pulse(L::DTR, 30);
    pulse(L::DTR, 0.05);
    ASSERT_TRUE(ends(L::DTR));
    EXPECT_FALSE(comm.dtr);
    // A pulse of zero or negative length ends at the next turn of the loop.
    pulse(L::RTS, -1);
    ASSERT_TRUE(ends(L::RTS));
    EXPECT_FALSE(comm.rts);
}

TEST_F(SerialLineControlTest, NoPulseEndsWhileTheSerialSectionIsDisabled) {
    c("SW_ENABLE_SERIAL").setValue(0);
    pulse(L::DTR, 0.02);
    EXPECT_FALSE(ends(L::DTR, 200));
    EXPECT_TRUE(comm.dtr);
    c("SW_ENABLE_SERIAL").setValue(1);
    EXPECT_FALSE(lines.pulseRunning(L::DTR));
    EXPECT_FALSE(comm.dtr);
}

TEST_F(SerialLineControlTest, EdgesOfTheLinesRunTheirActionsAsSourceAll) {
    setActions("{F1}", "", "dsr on", "dsr off");
    EXPECT_EQ(c("TIM_CTS_DSR").interval(), 100);
    EXPECT_EQ(c("B_CTS_DSR").backColor(), 0x80FF80u);
    EXPECT_TRUE(comm.dtr && comm.rts);
    EXPECT_FALSE(c("SW_DTR").enabled());
    EXPECT_FALSE(c("SW_RTS").enabled());
    struct Step {
        bool cts, dsr;
        std::vector<std::string> runs;
    };
    const Step steps[] = {
        {false, false, {}},
        {true, false, {"{F1}"}},          // switch closed: push action
        {true, false, {}},                // held: nothing more
        {false, false, {}},               // released: no release action for CTS
        {true, true, {"{F1}", "dsr on"}}, // CTS first, then DSR
        {true, false, {"dsr off"}},
    };
    for (const Step& s : steps) {
        receiver.received.clear();
        comm.cts = s.cts;
        comm.dsr = s.dsr;
        lines.TIM_CTS_DSR_Timer();
        EXPECT_EQ(receiver.lines(), s.runs) << s.cts << s.dsr;
        for (const auto& r : receiver.received)
            EXPECT_EQ(r.second, "ALL");
    }
    EXPECT_EQ(c("AFF_CTS_ACT", 0).text(), "{F1}"); // the label keeps its text
}

TEST_F(SerialLineControlTest, AFailedReadIsNoChange) {
    setActions("on", "off", "", "");
    comm.failStatus = true;
    lines.TIM_CTS_DSR_Timer();
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(c("AFF_CTS_ACT", 0).tag(), "False");
    comm.failStatus = false;
    lines.TIM_CTS_DSR_Timer();
    EXPECT_TRUE(receiver.received.empty());
    // Armed while the lines cannot be read: the first good read only records the state.
    comm.failStatus = true;
    lines.ARM_CTS_DSR();
    EXPECT_EQ(c("AFF_CTS_ACT", 0).tag(), "");
    comm.failStatus = false;
    comm.cts = true;
    lines.TIM_CTS_DSR_Timer();
    EXPECT_TRUE(receiver.received.empty());
    comm.cts = false;
    lines.TIM_CTS_DSR_Timer();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"off"});
}

TEST_F(SerialLineControlTest, ALineAlreadyOnAtArmingRunsNothingUntilItGoesOffAndOn) {
    comm.cts = true;
    setActions("push", "", "", "");
    lines.TIM_CTS_DSR_Timer();
    EXPECT_TRUE(receiver.received.empty());
    comm.cts = false;
    lines.TIM_CTS_DSR_Timer();
    comm.cts = true;
    lines.TIM_CTS_DSR_Timer();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"push"});
}

TEST_F(SerialLineControlTest, TheButtonAsksTheFourActionsAndCancellingAllDisarms) {
    c("AFF_CTS_ACT", 0).setText("old");
    for (const char* answer : {"  {F1} ", "", "x", ""})
        dialogs.setNextText(answer);
    lines.B_CTS_DSR_Click();
    ASSERT_EQ(dialogs.calls().size(), 4u);
    EXPECT_EQ(dialogs.calls()[0].text,
              "CTS pins 7 and 8 of your DB9 serial port\r\nEnter the action to associate (action push): ");
    EXPECT_EQ(dialogs.calls()[0].title, "CTS enter the action to associate (action push):");
    EXPECT_EQ(dialogs.calls()[0].defaultText, "old");
    EXPECT_EQ(dialogs.calls()[3].text,
              "DSR pins 4 and 6 of your DB9 serial port\r\nEnter the action to associate (action release): ");
    EXPECT_EQ(dialogs.calls()[3].title, "DSR enter the action to associate (action release):");
    EXPECT_EQ(c("AFF_CTS_ACT", 0).text(), "{F1}");
    EXPECT_EQ(c("AFF_DSR_ACT", 0).text(), "x");
    EXPECT_EQ(c("TIM_CTS_DSR").interval(), 100);

    dialogs.clearCalls();
    for (int i = 0; i < 4; ++i)
        dialogs.setNextText("");
    lines.B_CTS_DSR_Click();
    EXPECT_EQ(c("TIM_CTS_DSR").interval(), 0);
    EXPECT_EQ(c("B_CTS_DSR").backColor(), 0x8000000Au);
    EXPECT_TRUE(c("SW_DTR").enabled());
    EXPECT_TRUE(c("SW_RTS").enabled());
}

TEST_F(SerialLineControlTest, HelpShowsTheThreeLines) {
    dialogs.setNextAnswer(1);
    lines.B_CTS_DSR_HELP_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "CTS and DSR input");
    EXPECT_EQ(dialogs.calls()[0].style, 32);
    EXPECT_NE(dialogs.calls()[0].text.find("pin 7 and 8 of your serial port DB9.\r\nand in the configuration"),
              std::string::npos);
}

} // namespace
