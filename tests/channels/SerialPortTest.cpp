// The serial port's open sequence, fault mark and retry, port list, handshaking and the sleep-gap
// detector, on a scripted port.
#include "channels/SerialPort.h"
#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerialDevice.h"

#include "platform/EventLoop.h"
#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <limits>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr uint32_t kGreen = 0x80FF80;

class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest() {
        port.install();
        port.INIT_SERIAL_LISTS();
    }
    Control& c(const char* name, int index = -1) { return main.get(name, index); }
    bool faultMarked() { return c("FLECHE_SERIAL").tag() == "1"; }
    void tickWarning(int n) {
        for (int i = 0; i < n; ++i)
            port.TIM_WARNING_Timer();
    }

    MainControls main;
    ProgramState state;
    FakeClock clock;
    FakeSerialDevice comm, commx;
    SerialPort port{main, state, clock, comm, commx};
};

TEST_F(SerialPortTest, EachTypedDigitOpensThePortItNames) {
    comm.existing = {1, 12};
    c("INP_COMMPORT").setText("1");
    c("INP_COMMPORT").setText("12");
    EXPECT_EQ(comm.openedPorts, (std::vector<int>{1, 12}));
    EXPECT_TRUE(comm.isOpen());

    c("INP_COMMPORT").setText("COM12");
    EXPECT_TRUE(faultMarked());
    port.INP_COMMPORT_LostFocus();
    EXPECT_EQ(c("INP_COMMPORT").text(), "12");
    EXPECT_EQ(comm.openedPorts.back(), 12);
    EXPECT_FALSE(faultMarked());
}

TEST_F(SerialPortTest, ASuccessfulOpenCopiesTheSettingsAndStartsTheReader) {
    c("INP_COM_CFG_TIMEOUT").setText(" 999.5 ");
    c("INP_COM_CFG_ETX").setText(" 13 ");
    c("INP_COM_CFG_LST", 1).setText("Space");
    c("INP_COM_CFG_LST", 2).setText("7");
    c("INP_COM_CFG_LST", 3).setText("2");
    c("SW_DTR").setValue(0);
    clock.advance(2.5);
    c("INP_COMMPORT").setText("1");

    EXPECT_EQ(comm.settings(), "9600,S,7,2");
    EXPECT_EQ(c("AFF_COMM_PAUSE").text(), "999.5");
    EXPECT_EQ(c("AFF_COMM_ETX").text(), "13");
    EXPECT_DOUBLE_EQ(state.LAST_RX_TIME, clock.secondsSinceMidnight());
    EXPECT_EQ(c("TIM_RX_COMM").interval(), 1);
    EXPECT_EQ(c("INP_COMMPORT").backColor(), kGreen);
    EXPECT_FALSE(c("FLECHE_SERIAL").visible());
    EXPECT_EQ(c("FLECHE_SERIAL").tag(), "0");
    QCoreApplication::sendPostedEvents(); // the sequence's end runs from the event loop
    EXPECT_FALSE(comm.dtr);               // the switches are applied to the new port
    EXPECT_TRUE(comm.rts);
}

TEST_F(SerialPortTest, APortThatCannotOpenTakesTheFaultPath) {
    comm.existing = {1};
    comm.busy = {2};
    c("INP_COMMPORT").setText("1");
    c("TIM_RX_COMM").setTag("rest");
    for (const char* text : {"5", "2", "", "abc"}) {
        c("INP_COMMPORT").setText("1");
        ASSERT_FALSE(faultMarked());
        c("INP_COMMPORT").setText(text);
        EXPECT_TRUE(faultMarked()) << text;
        EXPECT_TRUE(c("FLECHE_SERIAL").visible());
        EXPECT_EQ(c("TIM_RX_COMM").interval(), 0);
        EXPECT_EQ(c("INP_COMMPORT").backColor(), c("ROUGE").backColor());
        EXPECT_FALSE(comm.isOpen());
        EXPECT_EQ(c("TIM_RX_COMM").tag(), "rest"); // the pending text stays
    }
}

// The user learns why the port does not open (the debug log), once per reason, not at each
// retry; a new reason after an open is told again.
TEST_F(SerialPortTest, TheReasonOfAFaultIsToldOncePerReason) {
    std::vector<std::string> told;
    port.setFaultReport([&](const std::string& reason) { told.push_back(reason); });
    comm.existing = {1};
    comm.busy = {2};
    c("INP_COMMPORT").setText("2");
    tickWarning(6); // three retries
    c("INP_COMMPORT").setText("7");
    c("INP_COMMPORT").setText("1");
    c("INP_COMMPORT").setText("2");
    EXPECT_EQ(told, (std::vector<std::string>{"port 2: busy", "port 7: no such device", "port 2: busy"}));
}

// The start-up opens the design port "0" and then the saved one: held reports tell nothing
// until the saved settings are in place, and the release tells only the fault that stands then.
TEST_F(SerialPortTest, HeldFaultReportsTellOnlyTheFaultThatStandsAtTheRelease) {
    struct Case {
        const char* saved;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"1", {}},                         // the saved port opens: no line at all
        {"2", {"port 2: busy"}},           // the saved port fails: its reason, once
        {"0", {"port 0: no such device"}}, // no port saved: said once, after the load
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.saved);
        MainControls controls;
        FakeSerialDevice device, probe;
        SerialPort p{controls, state, clock, device, probe};
        p.install();
        std::vector<std::string> told;
        p.setFaultReport([&](const std::string& reason) { told.push_back(reason); });
        device.existing = {1, 2};
        device.busy = {2};
        p.holdFaultReports(true);
        p.INIT_SERIAL_LISTS(); // the design port "0" fails here
        controls.get("INP_COMMPORT").setText(k.saved);
        EXPECT_TRUE(told.empty());
        p.holdFaultReports(false);
        for (int i = 0; i < 4; ++i)
            p.TIM_WARNING_Timer(); // retries tell nothing new
        EXPECT_EQ(told, k.told);
    }
}

// The red port box and the blinking mark say why the port failed, after their own tooltips (the
// design's or a skin's, which stay theirs: a skin saved meanwhile carries no reason); every way
// out of the fault takes the reason off, every way into it puts the reason that stands.
TEST_F(SerialPortTest, TheFaultTooltipsCarryTheReasonThatStandsOverTheControlsOwnTips) {
    const MainControls design;
    const std::string portTip = design.get("INP_COMMPORT").toolTip();
    const std::string markTip = design.get("FLECHE_SERIAL").toolTip();
    comm.existing = {1};
    comm.busy = {2};
    auto expectTips = [&](const std::string& port, const std::string& mark, const std::string& reason) {
        EXPECT_EQ(c("INP_COMMPORT").toolTip(), port);
        EXPECT_EQ(c("FLECHE_SERIAL").toolTip(), mark);
        EXPECT_EQ(c("INP_COMMPORT").shownToolTip(), reason.empty() ? port : port + " - " + reason);
        EXPECT_EQ(c("FLECHE_SERIAL").shownToolTip(), reason.empty() ? mark : mark + " - " + reason);
    };
    c("INP_COMMPORT").setText("2");
    expectTips(portTip, markTip, "port 2: busy");
    // A settings text the port refuses: its own reason, not the last open's.
    c("INP_COM_CFG_LST", 0).setText("96,00");
    {
        SCOPED_TRACE("settings refused");
        expectTips(portTip, markTip, "the settings 96,00,N,8,1 are refused");
    }
    c("INP_COM_CFG_LST", 0).setText("9600");
    // The USB scale leaves the serial port: no reason stays.
    c("INP_COMMPORT").setText("USBSCALE");
    {
        SCOPED_TRACE("USB scale");
        expectTips(portTip, markTip, "");
    }
    // A skin's own tips, given while a fault stands, stay the controls' tips under the reason and
    // after the open.
    c("INP_COMMPORT").setText("2");
    c("INP_COMMPORT").setToolTip("Till port");
    c("FLECHE_SERIAL").setToolTip("Till port fault");
    {
        SCOPED_TRACE("skin during the fault");
        expectTips("Till port", "Till port fault", "port 2: busy");
    }
    c("INP_COMMPORT").setText("1");
    {
        SCOPED_TRACE("opened");
        expectTips("Till port", "Till port fault", "");
    }
    // A device that vanishes, and lines the port refuses, say so too.
    port.markFault();
    {
        SCOPED_TRACE("device gone");
        expectTips("Till port", "Till port fault", "the device is gone");
    }
}

TEST_F(SerialPortTest, RefusedSettingsAndRefusedLinesAreFaults) {
    c("INP_COMMPORT").setText("1");
    comm.refuseSettings = true;
    c("INP_COM_CFG_LST", 0).setText("19200");
    EXPECT_TRUE(faultMarked());

    comm.refuseSettings = false;
    c("INP_COM_CFG_LST", 0).setText("9600");
    ASSERT_FALSE(faultMarked());
    comm.failLines = true;
    c("SW_RTS").setValue(0);
    EXPECT_TRUE(faultMarked());
    EXPECT_EQ(c("TIM_RX_COMM").interval(), 0);
}

TEST_F(SerialPortTest, AnEndCharacterOutsideOneByteIsRefused) {
    c("INP_COM_CFG_ETX").setText("300");
    c("INP_COMMPORT").setText("1");
    EXPECT_EQ(c("AFF_COMM_ETX").text(), "");
    port.INP_COM_CFG_ETX_LostFocus();
    EXPECT_EQ(c("INP_COM_CFG_ETX").text(), "");
}

TEST_F(SerialPortTest, TheFaultMarkBlinksAndRetriesOnceASecond) {
    comm.existing = {};
    c("INP_COMMPORT").setText("3");
    ASSERT_TRUE(faultMarked());
    const int opensBefore = comm.opens;
    std::vector<bool> visible;
    for (int i = 0; i < 6; ++i) {
        port.TIM_WARNING_Timer();
        visible.push_back(c("FLECHE_SERIAL").visible());
    }
    EXPECT_EQ(visible, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(comm.opens - opensBefore, 3); // one open sequence per visible phase

    comm.existing = {3}; // the device is back
    tickWarning(2);
    EXPECT_TRUE(comm.isOpen());
    EXPECT_FALSE(faultMarked());
    EXPECT_EQ(c("TIM_RX_COMM").interval(), 1);
    const int opensAfter = comm.opens;
    tickWarning(4);
    EXPECT_EQ(comm.opens, opensAfter); // no retry once the mark is clear
}

// While the pointer rests on the mark it stays shown (its tooltip needs longer than a blink);
// the retries go on at the same pace.
TEST_F(SerialPortTest, TheFaultMarkStaysShownWhileThePointerRestsOnIt) {
    bool pointerOnMark = false;
    port.setPointerOnMark([&] { return pointerOnMark; });
    comm.existing = {};
    c("INP_COMMPORT").setText("3");
    ASSERT_TRUE(faultMarked());
    const int opensBefore = comm.opens;
    std::vector<bool> visible;
    for (bool on : {false, true, true, true, false, false}) {
        pointerOnMark = on;
        port.TIM_WARNING_Timer();
        visible.push_back(c("FLECHE_SERIAL").visible());
    }
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(comm.opens - opensBefore, 3);
}

TEST_F(SerialPortTest, ThePortListHoldsTheExistingNumbersWithTheirDevices) {
    c("INP_COMMPORT").setText("1");
    commx.existing = {40, 3, 1};
    port.INP_COMMPORT_DropDown();
    EXPECT_FALSE(comm.isOpen());
    EXPECT_TRUE(faultMarked());
    EXPECT_EQ(c("INP_COMMPORT").items(),
              (std::vector<std::string>{"1 (/dev/fake1)", "3 (/dev/fake3)", "40 (/dev/fake40)"}));

    comm.existing = {3};
    c("INP_COMMPORT").setListIndex(1);
    EXPECT_EQ(c("INP_COMMPORT").text(), "3");
    EXPECT_EQ(comm.openedPorts.back(), 3);
    EXPECT_FALSE(faultMarked());
}

TEST_F(SerialPortTest, TheBoxesFilterTheirKeysAndTheirTextWhenLeft) {
    struct KeyCase {
        const char* box;
        int index;
        int key;
        int typed; // 0: refused
    } keys[] = {
        {"INP_COM_CFG_LST", 0, ',', 0},        {"INP_COM_CFG_LST", 0, '9', '9'},      {"INP_COM_CFG_LST", 0, 8, 8},
        {"INP_COM_CFG_LST", 1, 'E', 0},        {"INP_COM_CFG_LST", 2, '7', 0},        {"INP_COM_CFG_LST", 3, '2', 0},
        {"INP_COM_CFG_TIMEOUT", -1, ',', '.'}, {"INP_COM_CFG_TIMEOUT", -1, '5', '5'}, {"INP_COM_CFG_ETX", -1, ',', 0},
        {"INP_COM_CFG_ETX", -1, '1', '1'},     {"INP_COM_CFG_ETX", -1, 0xE9, 0xE9},   {"LST_HANDSHAKING", -1, 'R', 0},
        {"INP_COMMPORT", -1, ',', ','},
    };
    for (const KeyCase& k : keys)
        EXPECT_EQ(c(k.box, k.index).keyPress(k.key), k.typed) << k.box << "(" << k.index << ") key " << k.key;

    struct LeaveCase {
        const char* box;
        const char* typed;
        const char* kept;
    } leaves[] = {
        {"INP_COMMPORT", "COM12", "12"},        {"INP_COMMPORT", "usb scale", "usb scale"},
        {"INP_COM_CFG_TIMEOUT", " .5 s", ".5"}, {"INP_COM_CFG_ETX", "x13", "13"},
        {"INP_COM_CFG_ETX", "300", ""},
    };
    comm.existing = {12};
    for (const LeaveCase& l : leaves) {
        c(l.box).setText(l.typed);
        c(l.box).fire(Control::Event::LostFocus);
        EXPECT_EQ(c(l.box).text(), l.kept) << l.box << " " << l.typed;
    }
    c("INP_COMMPORT").setText("12");
    EXPECT_EQ(comm.openedPorts.back(), 12);
}

TEST_F(SerialPortTest, DroppingThePortBoxDownRebuildsItsList) {
    c("INP_COMMPORT").setText("1");
    commx.existing = {2};
    c("INP_COMMPORT").fire(Control::Event::DropDown);
    EXPECT_FALSE(comm.isOpen());
    EXPECT_TRUE(faultMarked());
    EXPECT_EQ(c("INP_COMMPORT").items(), (std::vector<std::string>{"2 (/dev/fake2)"}));
}

TEST_F(SerialPortTest, UsbScaleTextSwitchesToTheScaleAndLeavesThePortAlone) {
    c("INP_COMMPORT").setText("1");
    const int opens = comm.opens, closes = comm.closes;
    std::vector<bool> usbCalls;
    port.setUsbScaleInput([&](bool on) { usbCalls.push_back(on); });
    c("INP_COMMPORT").setText("my UsbScale");
    EXPECT_EQ(c("SW_USB_SCALE").value(), 1);
    EXPECT_FALSE(c("INP_COMMPORT").enabled());
    EXPECT_TRUE(c("FR_USB_IN").visible());
    EXPECT_FALSE(c("FR_SERIAL_IN").visible());
    EXPECT_EQ(usbCalls, (std::vector<bool>{true}));
    EXPECT_TRUE(comm.isOpen());
    EXPECT_EQ(comm.opens, opens);
    EXPECT_EQ(comm.closes, closes);

    port.INP_COMMPORT_LostFocus(); // a text with "USB" is kept
    EXPECT_EQ(c("INP_COMMPORT").text(), "my UsbScale");

    c("INP_COMMPORT").setText("1");
    EXPECT_TRUE(c("INP_COMMPORT").enabled());
    EXPECT_FALSE(c("FR_USB_IN").visible());
    EXPECT_TRUE(c("FR_SERIAL_IN").visible());
    EXPECT_EQ(usbCalls, (std::vector<bool>{true, false}));
}

TEST_F(SerialPortTest, HandshakingFollowsTheListAndAnUnknownNameBecomesNone) {
    c("LST_HANDSHAKING").setText("RtsXonXoff");
    EXPECT_EQ(comm.handshaking(), 3);
    c("LST_HANDSHAKING").setText("Xon");
    EXPECT_EQ(c("LST_HANDSHAKING").text(), "None");
    EXPECT_EQ(comm.handshaking(), 0);
}

TEST_F(SerialPortTest, TheInitialisationIsSentAtOpenUnlessManual) {
    int sent = 0;
    port.setInitSerial([&] { ++sent; });
    c("INP_COMMPORT").setText("1");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sent, 1);
    c("INP_INIT_DELAY").setText("{manual}");
    c("INP_COM_CFG_LST", 0).setText("4800");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(comm.isOpen());
}

// The open sequence never runs the event loop itself: its end (the initialisation file, which
// may yield, DTR and RTS) runs from the loop once the handler that set a box has returned, for
// the port that sequence opened. A later run that reopens the port first sends its own once;
// one that leaves the port closed sends nothing.
TEST_F(SerialPortTest, TheSequencesEndRunsFromTheLoopForThePortItOpened) {
    comm.existing = {1, 2};
    std::vector<int> sentTo;
    port.setInitSerial([&] { sentTo.push_back(comm.openedPorts.back()); });
    const long yields = yieldCount();
    c("INP_COMMPORT").setText("1");
    c("INP_COM_CFG_LST", 0).setText("4800"); // each box set before the loop runs again
    c("INP_COMMPORT").setText("2");
    EXPECT_EQ(yieldCount(), yields);
    EXPECT_TRUE(sentTo.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sentTo, std::vector<int>{2});
    EXPECT_EQ(comm.settings(), "4800,N,8,1");

    c("INP_COMMPORT").setText("1");
    c("INP_COMMPORT").setText("7"); // no such port: closed, marked
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sentTo, std::vector<int>{2});
    EXPECT_TRUE(faultMarked());
}

TEST_F(SerialPortTest, ASleepGapReopensThePortSixSecondsLater) {
    c("INP_COMMPORT").setText("1");
    struct Case {
        double gap;
        bool scheduled;
    } cases[] = {{1.0, false}, {4.9, false}, {5.0, true}, {60.0, true}};
    for (const Case& k : cases) {
        port.TIM_DETECT_Timer();
        c("TIM_INIT_SERIAL").setInterval(0);
        clock.advance(k.gap);
        port.TIM_DETECT_Timer();
        EXPECT_EQ(c("TIM_INIT_SERIAL").interval() == 1000, k.scheduled) << k.gap;
    }

    const int opens = comm.opens;
    for (int i = 0; i < 5; ++i)
        port.TIM_INIT_SERIAL_Timer();
    EXPECT_EQ(comm.opens, opens);
    port.TIM_INIT_SERIAL_Timer();
    EXPECT_EQ(comm.opens, opens + 1);
    EXPECT_EQ(c("TIM_INIT_SERIAL").interval(), 0);
    EXPECT_EQ(c("TIM_INIT_SERIAL").tag(), "0");
    port.TIM_INIT_SERIAL_Timer();
    EXPECT_EQ(comm.opens, opens + 1);
}

TEST_F(SerialPortTest, AGapAcrossMidnightIsNotASleep) {
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58)));
    port.TIM_DETECT_Timer();
    c("TIM_INIT_SERIAL").setInterval(0);
    clock.advance(30);
    port.TIM_DETECT_Timer();
    EXPECT_EQ(c("TIM_INIT_SERIAL").interval(), 0);
}

TEST_F(SerialPortTest, TheSavedUsbScaleIsSelectedOnTheThirdDetectorTick) {
    state.USB_SCALE_START = 1;
    port.TIM_DETECT_Timer();
    port.TIM_DETECT_Timer();
    EXPECT_EQ(c("SW_USB_SCALE").value(), 0);
    port.TIM_DETECT_Timer();
    EXPECT_EQ(c("SW_USB_SCALE").value(), 1);
    EXPECT_EQ(state.USB_SCALE_START, 0);
}

TEST_F(SerialPortTest, OutputGoesToTheOpenPortOnly) {
    EXPECT_FALSE(port.output("x"));
    c("INP_COMMPORT").setText("1");
    EXPECT_TRUE(port.output(std::string("A\0B\r", 4)));
    EXPECT_EQ(comm.sent, std::string("A\0B\r", 4));
}

// A device slower than what is sent to it: the port keeps at most kMaxUnsent unsent. A line that
// would pass it is dropped whole and told in the debugger list; a line longer than the bound
// itself goes once nothing else waits. The room and the count of what left follow the device.
TEST_F(SerialPortTest, AFullOutputDropsWholeLinesAndSaysSo) {
    DebugLog debug{main, state, clock};
    port.setDebugLog(&debug);
    EXPECT_EQ(port.room("BUT"), std::numeric_limits<size_t>::max()) << "no port chosen: nothing is held back";
    c("INP_COMMPORT").setText("1");
    comm.holdsOutput = true;
    const std::string line(1000, 'L');
    size_t taken = 0;
    // A sender that waits for room stops a headroom short of the bound.
    constexpr size_t roomy = SerialPort::kMaxUnsent - SerialPort::kRoomHeadroom;
    while (port.room("BUT") >= line.size()) {
        ASSERT_TRUE(port.output(line));
        taken += line.size();
    }
    EXPECT_EQ(taken, roomy / line.size() * line.size());
    EXPECT_EQ(port.room("BUT"), roomy - taken);
    // Others fill it up to the bound itself.
    while (taken + line.size() <= SerialPort::kMaxUnsent) {
        ASSERT_TRUE(port.output(line));
        taken += line.size();
    }
    EXPECT_EQ(port.room("BUT"), 0u);
    const Control& list = main.get("LST_DEBUG");
    const int logged = list.listCount();
    EXPECT_FALSE(port.output(line));
    EXPECT_EQ(comm.sent.size(), taken) << "nothing of the dropped line is sent";
    ASSERT_EQ(list.listCount(), logged + 1);
    EXPECT_NE(list.item(logged).find("SERIAL ERROR:"), std::string::npos) << list.item(logged);
    EXPECT_EQ(port.queued(), taken);
    EXPECT_EQ(port.left(), 0u);

    comm.unsent -= 3000; // the device took three lines
    EXPECT_EQ(port.left(), 3000u);
    EXPECT_TRUE(port.output(line));
    comm.unsent = 0;
    EXPECT_EQ(port.left(), port.queued());
    const std::string huge(SerialPort::kMaxUnsent + 10, 'H');
    EXPECT_TRUE(port.output(huge)) << "a line longer than the bound goes when nothing waits";
    EXPECT_EQ(port.room("BUT"), 0u);
    EXPECT_FALSE(port.output("x"));
    EXPECT_FALSE(port.finishWriting(std::chrono::steady_clock::now()));
    EXPECT_EQ(comm.finishes, 1);
}

// Only a chosen port that is closed holds lines back (room 0): no port (0 or empty) and the USB
// scale input hold nothing back, and an open port has its bound.
TEST_F(SerialPortTest, OnlyAChosenPortThatIsClosedHoldsLinesBack) {
    constexpr size_t none = std::numeric_limits<size_t>::max();
    constexpr size_t open = SerialPort::kMaxUnsent - SerialPort::kRoomHeadroom;
    comm.existing = {1};
    struct Case {
        const char* port;
        size_t room;
    } cases[] = {
        {"1", open}, {"7", 0}, {"0", none}, {"", none}, {"1", open}, {"2", 0}, {"USBSCALE", none},
    };
    for (const Case& c : cases) {
        main.get("INP_COMMPORT").setText(c.port);
        for (const std::string source : {"FIL", "TCP"}) {
            // An open port: the watched file within its share, the others within the bound.
            EXPECT_EQ(port.room(source), c.room == open && source == "FIL" ? port.fileShare() : c.room)
                << c.port << " " << source;
        }
    }
}

// A chosen port that is closed holds the lines back for 30 s from when it closed; lines routed to
// it meanwhile are dropped, told once a burst, and counted in the tooltips. Past the bound nothing
// is held back and what waited for the port is dropped and told; when it opens, the count stays,
// the mark shown, until the user looks (a click on the mark, or the debugger list opened).
TEST_F(SerialPortTest, AClosedPortHoldsLinesBackThirtySecondsThenDropsThemTold) {
    DebugLog debug{main, state, clock};
    port.setDebugLog(&debug);
    const Control& list = main.get("LST_DEBUG");
    c("INP_COMMPORT").setText("1");
    comm.holdsOutput = true;
    ASSERT_TRUE(port.route("abc\r", "FIL"));
    comm.vanish();
    port.markFault(); // the reader's notice of a vanished device
    EXPECT_EQ(port.room("FIL"), 0u);
    clock.advance(29);
    EXPECT_EQ(port.room("FIL"), 0u);
    EXPECT_EQ(port.room("TCP"), 0u);
    const int logged = list.listCount();
    EXPECT_FALSE(port.route("scan1\r", "TCP"));
    EXPECT_FALSE(port.route("scan2\r", "TCP"));
    ASSERT_EQ(list.listCount(), logged + 1) << "one line a burst";
    EXPECT_NE(list.item(logged).find("SERIAL ERROR:"), std::string::npos) << list.item(logged);
    for (const char* control : {"FLECHE_SERIAL", "INP_COMMPORT"})
        EXPECT_NE(c(control).shownToolTip().find("2 line(s)"), std::string::npos) << c(control).shownToolTip();
    EXPECT_EQ(port.queued(), 4u + 6u + 6u);
    EXPECT_EQ(port.left(), 12u) << "the dropped scans have left, told; the file's line waits";

    clock.advance(2);
    EXPECT_EQ(port.room("FIL"), std::numeric_limits<size_t>::max());
    EXPECT_EQ(comm.dropped, 4u) << "what waited for the port";
    EXPECT_EQ(port.left(), port.queued());
    EXPECT_EQ(list.listCount(), logged + 2);
    EXPECT_NE(list.item(logged + 1).find("stayed closed"), std::string::npos) << list.item(logged + 1);
    EXPECT_FALSE(port.route("line\r", "FIL"));
    EXPECT_NE(c("FLECHE_SERIAL").shownToolTip().find("3 line(s)"), std::string::npos)
        << c("FLECHE_SERIAL").shownToolTip();
    EXPECT_EQ(list.listCount(), logged + 2);

    // The device is back: lines go to it, and the count stays seen until the user looks.
    port.INP_COMMPORT_Change();
    ASSERT_TRUE(comm.isOpen());
    EXPECT_TRUE(port.route("again\r", "TCP"));
    tickWarning(4);
    for (const char* control : {"FLECHE_SERIAL", "INP_COMMPORT"})
        EXPECT_NE(c(control).shownToolTip().find("3 line(s)"), std::string::npos) << c(control).shownToolTip();
    EXPECT_TRUE(c("FLECHE_SERIAL").visible()) << "the mark shows the count";
    c("FR_CFG_DEBUGGER").setVisible(true);
    EXPECT_EQ(c("INP_COMMPORT").shownToolTip().find("line(s)"), std::string::npos) << c("INP_COMMPORT").shownToolTip();
    EXPECT_FALSE(c("FLECHE_SERIAL").visible());
    // A later closing counts afresh.
    comm.vanish();
    port.markFault();
    EXPECT_EQ(port.room("FIL"), 0u) << "a new closing counts its own 30 s";
    EXPECT_FALSE(port.route("x\r", "TCP"));
    EXPECT_EQ(list.listCount(), logged + 3);
}

// Lines routed to a full output are dropped whole: one debugger line a burst and their count in
// the tooltips; the mark shows (steady: the port is not retried), also once the output has room
// again, until the user clicks it.
TEST_F(SerialPortTest, LinesDroppedAtAFullOutputAreToldOnceABurstAndCountedUntilThereIsRoom) {
    DebugLog debug{main, state, clock};
    port.setDebugLog(&debug);
    const Control& list = main.get("LST_DEBUG");
    c("INP_COMMPORT").setText("1");
    comm.holdsOutput = true;
    const std::string line(1000, 'L');
    const auto fill = [&] {
        while (static_cast<size_t>(comm.unsent) + line.size() <= SerialPort::kMaxUnsent)
            ASSERT_TRUE(port.route(line, "BUT"));
    };
    fill();
    const int logged = list.listCount();
    const int opens = comm.opens;
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(port.route(line, "TCP"));
    ASSERT_EQ(list.listCount(), logged + 1);
    EXPECT_NE(list.item(logged).find("full"), std::string::npos) << list.item(logged);
    EXPECT_NE(c("FLECHE_SERIAL").shownToolTip().find("3 line(s)"), std::string::npos)
        << c("FLECHE_SERIAL").shownToolTip();
    EXPECT_TRUE(c("FLECHE_SERIAL").visible());
    EXPECT_EQ(c("FLECHE_SERIAL").tag(), "0");
    tickWarning(4);
    EXPECT_EQ(comm.opens, opens) << "a full output is not a port fault";

    comm.unsent = 0; // the device took everything
    EXPECT_TRUE(port.route(line, "TCP"));
    EXPECT_NE(c("FLECHE_SERIAL").shownToolTip().find("3 line(s)"), std::string::npos)
        << c("FLECHE_SERIAL").shownToolTip();
    EXPECT_TRUE(c("FLECHE_SERIAL").visible());
    c("FLECHE_SERIAL").fire(Control::Event::Click);
    EXPECT_EQ(c("FLECHE_SERIAL").shownToolTip().find("line(s)"), std::string::npos);
    EXPECT_FALSE(c("FLECHE_SERIAL").visible());
    fill();
    EXPECT_FALSE(port.route(line, "TCP"));
    EXPECT_EQ(list.listCount(), logged + 2) << "a new burst is told again";
}

// The watched file has at most 3 s of the port's speed waiting (at least 4 KiB), so the other
// inputs' lines find room at once and reach the device within seconds; its room comes back as
// the device takes its lines.
TEST_F(SerialPortTest, TheWatchedFilesShareIsThreeSecondsAtThePortsSpeed) {
    struct Case {
        const char* baud;
        size_t share;
    } cases[] = {{"9600", 4096}, {"115200", 34560}, {"300", 4096}, {"57600", 17280}};
    comm.holdsOutput = true;
    c("INP_COMMPORT").setText("1");
    const std::string line(100, 'F');
    for (const Case& k : cases) {
        c("INP_COM_CFG_LST", 0).setText(k.baud);
        ASSERT_TRUE(comm.isOpen());
        EXPECT_EQ(port.fileShare(), k.share) << k.baud;
        size_t sent = 0;
        while (port.room("FIL") >= line.size()) {
            ASSERT_TRUE(port.route(line, "FIL"));
            sent += line.size();
        }
        EXPECT_GT(sent + line.size(), k.share) << k.baud;
        EXPECT_LE(sent, k.share) << k.baud;
        EXPECT_EQ(port.room("TCP"), SerialPort::kMaxUnsent - SerialPort::kRoomHeadroom - sent)
            << "a scan finds room at once";
        ASSERT_TRUE(port.route("scan\r", "TCP"));
        comm.unsent = 0; // the device took it all
        EXPECT_EQ(port.room("FIL"), k.share) << k.baud;
    }
}

// A port opened on another device dropped what waited for the first one: the debugger list and
// stderr say so.
TEST_F(SerialPortTest, WhatAnOpenOnAnotherDeviceDroppedIsTold) {
    DebugLog debug{main, state, clock};
    port.setDebugLog(&debug);
    c("INP_COMMPORT").setText("1");
    comm.holdsOutput = true;
    ASSERT_TRUE(port.route(std::string(500, 'x'), "FIL"));
    const Control& list = main.get("LST_DEBUG");
    const int logged = list.listCount();
    testing::internal::CaptureStderr();
    comm.dropForOtherPort();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.listCount(), logged + 1);
    EXPECT_NE(list.item(logged).find("500 byte(s)"), std::string::npos) << list.item(logged);
    // Also on stderr: the lines that go on soon push it out of the debugger list.
    EXPECT_NE(errors.find("500 byte(s) that waited for the previous serial device"), std::string::npos) << errors;
    EXPECT_EQ(port.left(), port.queued());
}

} // namespace
