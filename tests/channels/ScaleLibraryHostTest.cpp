// The scale library host: the synthetic reports, the connect sequence, the weight poll and the
// label mirror, on a scripted scale object (and failing ones: no library, failure statuses).
#include "channels/ScaleLibraryHost.h"
#include "app/MainControls.h"
#include "channels/UsbLog.h"
#include "channels/UsbScaleDecoder.h"
#include "channels/UsbScaleThread.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineScrambler.h"
#include "pipeline/ProgramState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedScale.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace pimvelle;

namespace {

// Tests the scale library host against one scripted scale object handed out by a factory the host
// calls on the USB scale thread, with switches in the fixture for a missing library or failing
// calls. The fixture wires the decoder, main controls, program state, a USB log on a temporary
// drive, a debug log and the thread into one host, and the tests drive its timers and buttons by
// hand instead of letting them fire. After each such call, settle waits for the library calls to
// be answered. Results are then read from the window's controls, the main controls, the decrypted
// USB log lines and the lines the receiver got.
class ScaleLibraryHostTest : public ::testing::Test {
protected:
    ScaleLibraryHostTest() {
        // The decoder is installed and given the recording receiver, so a weight the host passes
        // on shows up in receiver.lines().
        decoder.install();
        decoder.setReceiver(&receiver);
        main.get("LST_USB_OUTPUT").setText("{g}");
        main.get("LST_USB_MODE").setText("Continuous");
        main.get("LST_USB_OUTPUT_FORMAT").setText("#");
        // Tests that switch the input off set this to 0.
        state.ORBEK_BT_FOUND = -1;
        host.setDebugLog(&debug);
    }
    // Runs on the USB scale thread.
    ScaleLibraryHost::Factory factory() {
        // Each creation is counted. Without the library it returns only the library path and
        // error, with no object. Otherwise it hands out the same scripted scale every time, so its
        // counters add up across creations.
        return [this]() {
            ++creations;
            CreateResult made;
            if (!withLibrary) {
                made.library = missingLibrary;
                made.error = missingError;
                return made;
            }
            scale->AddRef();
            made.object = PvPtr<_OrbekUSBScale>(scale, nullptr);
            return made;
        };
    }
    // Until the library calls on their way have been answered (and the ticks that came meanwhile
    // have run).
    void settle() {
        // Both conditions are needed: the host can be idle while ticks that came during a call
        // still wait on the thread. The bound turns a hang into a failed assertion instead of a
        // stuck run.
        ASSERT_TRUE(waitUntil([&] { return !host.busy() && thread.pending() == 0; }, 20000));
    }
    void connectTicks(int n) {
        // Settling after every tick makes each step of the connect sequence finish before the next
        // tick starts.
        for (int i = 0; i < n; ++i) {
            host.TIM_START_ORBEK_Timer();
            settle();
        }
    }
    Control& w(const char* name) { return host.window().get(name); }
    std::vector<std::string> logLines() {
        QFile file(drive.root() + "/CorvaneP_USB_LOG.TXT");
        std::vector<std::string> out;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    out.push_back(CRYPT_TXT(line.trimmed().toStdString(), 0).substr(20));
        return out;
    }
    bool logged(const std::string& text) {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    long timesLogged(const std::string& text) {
        const auto lines = logLines();
        return std::count(lines.begin(), lines.end(), text);
    }
    long debugEntriesWith(const std::string& text) {
        const auto items = main.get("LST_DEBUG").items();
        return std::count_if(items.begin(), items.end(),
                             [&](const std::string& item) { return item.find(text) != std::string::npos; });
    }

    TempDrive drive;
    Drive localDrive = drive.drive();
    FakeClock clock;
    UsbLog log{&localDrive, clock};
    MainControls main;
    ProgramState state;
    RecordingLineReceiver receiver;
    UsbScaleDecoder decoder{main, state};
    ScriptedScale* scale = new ScriptedScale;
    // Holds the scripted scale for the fixture's whole life, whatever the host does with the
    // objects it was given.
    PvPtr<_OrbekUSBScale> keep{scale, nullptr};
    bool withLibrary = true;
    // The factory reads these at each creation, so a test can change the reason for a missing
    // library partway through.
    std::string missingLibrary = "/opt/scales/libpimvelle.so";
    std::string missingError = "/opt/scales/libpimvelle.so: cannot open shared object file: No such file or directory";
    std::atomic<int> creations{0};
    DebugLog debug{main, state, clock};
    UsbScaleThread thread;
    // Members are built in declaration order, so the host comes after everything it refers to,
    // including this fixture, which factory() captures. It is also destroyed first.
    ScaleLibraryHost host{main, state, log, factory(), thread};
};

TEST(ScaleReport, WeightTextsToReports) {
    struct Case {
        const char* text;
        const char* report; // nullptr: none
    } cases[] = {
        {"0", "0402000000"},   {"1234", "040200D204"}, {"255.5", "0402000001"}, {"254.5", "040200FE00"},
        {"-5", nullptr},       {"E", nullptr},         {"U", nullptr},          {"65535", "040200FFFF"},
        {"65536", nullptr},    {"-10", nullptr},       {"70000", nullptr},      {"12abc", "0402000C00"},
        {"0.4", "0402000000"},
    };
    for (const auto& c : cases) {
        // syntheticReport is static, so these cases need neither the fixture nor a scale.
        const auto report = ScaleLibraryHost::syntheticReport(c.text);
        if (c.report)
            EXPECT_EQ(report.value_or("none"), c.report) << c.text;
        else
            EXPECT_FALSE(report.has_value()) << c.text;
    }
}

TEST_F(ScaleLibraryHostTest, ConnectSequenceFindsPollsAndStops) {
    scale->weights = {"1234"};
    // arm sets the connect timer's interval to 500. The first tick creates no scale object, and
    // the second runs B_GO, which connects and starts the 10-interval weight poll.
    host.arm();
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    connectTicks(1);
    EXPECT_EQ(creations, 0);
    connectTicks(1); // B_GO
    EXPECT_TRUE(host.connected());
    EXPECT_EQ(host.scaleText(), "Scale found - BT Adapter");
    EXPECT_TRUE(w("Timer1").enabled());
    EXPECT_EQ(w("Timer1").interval(), 10);
    connectTicks(2); // connect again, continuous weights
    EXPECT_EQ(scale->continuousRequests, 1);
    host.Timer1_Timer();
    settle();
    // The poll asked for unit 1 exactly once, then showed the weight on the label, the status and
    // the make and model fields, and passed "1234" to the receiver.
    EXPECT_EQ(scale->units, std::vector<int>{1});
    EXPECT_EQ(w("lblWeight").text(), "1234 g");
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), "Scale weight stable: 1234");
    EXPECT_EQ(main.text("AFF_MANUFAC"), "Orbek");
    EXPECT_EQ(main.text("AFF_MODEL"), "ZELM BT USB Orbek");
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"1234"});
    connectTicks(2); // connect 2, then the weight is seen: the sequence stops
    // An interval of 0 with tag "0" means the sequence stopped after seeing the weight. The scale
    // was created only once and searched three times.
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 0);
    EXPECT_EQ(w("TIM_START_ORBEK").tag(), "0");
    EXPECT_EQ(creations, 1);
    EXPECT_EQ(scale->searches, 3);
    EXPECT_TRUE(logged("Orbek: Scale Found: Scale found - BT Adapter"));
    EXPECT_TRUE(logged("Orbek: Init"));
    EXPECT_TRUE(logged("Orbek: On continuous"));
    EXPECT_TRUE(logged("Orbek: Weight: 1234 g"));
    EXPECT_TRUE(logged("Orbek: weight ok:1234 g"));
}

TEST_F(ScaleLibraryHostTest, NoScaleStartsOver) {
    scale->found = false;
    host.arm();
    // Six ticks take the sequence through one full pass. It ends back at interval 500 with tag
    // "0", ready to start over, and never asks for continuous weights.
    connectTicks(6);
    EXPECT_FALSE(host.connected());
    EXPECT_EQ(scale->continuousRequests, 0);
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    EXPECT_EQ(w("TIM_START_ORBEK").tag(), "0");
    EXPECT_TRUE(logged("Orbek: Scale not found: Scale not found."));
    EXPECT_TRUE(logged("Orbek: Error"));
}

TEST_F(ScaleLibraryHostTest, FailingLibraryCountsAsNotFound) {
    for (bool library : {false, true}) {
        withLibrary = library;
        scale->fail = true;
        // The same host is armed again for the second pass. Whether the library is missing or
        // every call fails, the host neither connects nor polls.
        host.arm();
        connectTicks(6);
        EXPECT_FALSE(host.connected());
        EXPECT_FALSE(w("Timer1").enabled());
        EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    }
    // A poll on a failing object reads "no weight".
    w("TIM_START_ORBEK").setInterval(0);
    host.Timer1_Timer();
    settle();
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), "Scale not found.");
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
}

TEST_F(ScaleLibraryHostTest, LostScaleRestartsTheSequence) {
    scale->weights = {"500"};
    // B_GO_Click connects directly, without arming the timed sequence.
    host.B_GO_Click();
    settle();
    host.Timer1_Timer();
    settle();
    EXPECT_EQ(w("lblWeight").text(), "500 g");
    // The script holds one weight, so this second read gets empty text.
    host.Timer1_Timer(); // empty text: the scale is lost
    settle();
    EXPECT_FALSE(w("Timer1").enabled());
    EXPECT_FALSE(host.connected());
    EXPECT_EQ(w("lblWeight").text(), "");
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), ""); // the emptied label mirrors last
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    EXPECT_TRUE(logged("Orbek: Scale not found"));
    EXPECT_TRUE(logged("Orbek: Weight: "));
}

TEST_F(ScaleLibraryHostTest, OverloadAndWeightsOutsideTheReport) {
    struct Case {
        const char* text;
        const char* status;
        const char* log;
    } cases[] = {
        {"OL", "Scale is overloaded.", "Orbek: Scale is overloaded"},
        {"70000", "Scale is overloaded.", "Orbek: Scale is overloaded: 70000"},
        {"-10", "Scale is overloaded.", "Orbek: Scale is overloaded: -10"},
        {"-5", "-5 g", "Orbek: Weight: -5 g"},
    };
    host.B_GO_Click();
    settle();
    for (const auto& c : cases) {
        // None of 70000, -10 or -5 has a synthetic report in the ScaleReport cases, and the
        // receiver gets nothing for any of them, even though -5 is shown as a weight.
        scale->weights = {c.text};
        host.Timer1_Timer();
        settle();
        EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), c.status) << c.text;
        EXPECT_TRUE(logged(c.log)) << c.text;
    }
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(ScaleLibraryHostTest, StatusTextWithEStartsTheSequenceAgain) {
    host.B_GO_Click();
    settle();
    scale->weights = {"E"};
    host.Timer1_Timer();
    settle();
    // The "E" text is still shown as a weight before the sequence is restarted.
    EXPECT_EQ(w("lblWeight").text(), "E g");
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 500);
    EXPECT_TRUE(logged("Orbek: Error ... restart connect: E g"));
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(ScaleLibraryHostTest, InputSwitchedOffStopsPollAndSequence) {
    scale->weights = {"100", "200"};
    host.arm();
    connectTicks(2);
    // With the input switched off, the poll stops itself without calling the scale. The next
    // connect tick stops the sequence after only one search.
    state.ORBEK_BT_FOUND = 0;
    host.Timer1_Timer();
    settle();
    EXPECT_EQ(w("Timer1").interval(), 0);
    EXPECT_EQ(scale->weightCalls, 0);
    connectTicks(1);
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 0);
    EXPECT_EQ(scale->searches, 1);
    // stop right after arm leaves both timers off.
    host.arm();
    host.stop();
    EXPECT_EQ(w("TIM_START_ORBEK").interval(), 0);
    EXPECT_FALSE(w("Timer1").enabled());
}

TEST_F(ScaleLibraryHostTest, ContinuousRequestOnlyWhenConnected) {
    scale->found = false;
    host.B_GO_Click();
    settle();
    scale->found = true;
    // cmdConnect finds the scale, but the host is still not connected, so Command1 asks for no
    // continuous weights.
    host.cmdConnect_Click(); // found, but B_GO did not connect
    settle();
    host.Command1_Click();
    settle();
    EXPECT_EQ(scale->continuousRequests, 0);
    EXPECT_TRUE(w("Timer1").enabled());
}

// A silent scale makes the library's weight read wait (5 s for a real one): the window thread goes
// on meanwhile, and the weight is handled there once it comes.
TEST_F(ScaleLibraryHostTest, WindowThreadGoesOnWhileTheWeightIsRead) {
    host.B_GO_Click();
    settle();
    scale->weights = {"500"};
    scale->repeatLast = true;
    // Holds the first weight read for 1000 on the scale thread. The waitUntil below only confirms
    // that the read has begun.
    scale->weightWaitMs = 1000;
    host.Timer1_Timer();
    ASSERT_TRUE(waitUntil([&] { return scale->weightCalls > scale->weightCallsEnded; }, 500));
    int readingWhenRun = -1;
    // This runs from the window thread's event loop while the read is still under way, and records
    // how many reads were in progress at that moment.
    QTimer::singleShot(0, [&] { readingWhenRun = scale->weightCalls - scale->weightCallsEnded; });
    ASSERT_TRUE(waitUntil([&] { return readingWhenRun >= 0; }));
    EXPECT_EQ(readingWhenRun, 1);
    EXPECT_TRUE(host.busy());
    EXPECT_NE(w("lblWeight").text(), "500 g"); // not yet
    // Ticks that come meanwhile wait for the answer, once each.
    host.Timer1_Timer();
    host.Timer1_Timer();
    host.TIM_START_ORBEK_Timer();
    // The three ticks given during the read start no new weight call right away.
    EXPECT_EQ(scale->weightCalls, 1);
    scale->weightWaitMs = 0;
    settle();
    EXPECT_EQ(w("lblWeight").text(), "500 g");
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"500"});
    // Two calls in all: the ticks that waited led to only one more read once the first was
    // answered.
    EXPECT_EQ(scale->weightCalls, 2);
}

// Switched off while a weight is read: the weight that comes afterwards goes nowhere and leaves
// the status (and so the serial port's fault mark) alone.
TEST_F(ScaleLibraryHostTest, WeightReadWhenStoppedIsDropped) {
    host.B_GO_Click();
    settle();
    scale->weights = {"700"};
    // The read takes 300, so stop comes while the weight call is under way.
    scale->weightWaitMs = 300;
    host.Timer1_Timer();
    ASSERT_TRUE(waitUntil([&] { return scale->weightCalls > 0; }));
    main.get("AFF_USBSCALE_STATUS").setText("untouched");
    state.ORBEK_BT_FOUND = 0;
    host.stop();
    // stop lets the host go idle at once, without waiting for the read. The thread still drains,
    // and the read still ends once.
    EXPECT_FALSE(host.busy());
    ASSERT_TRUE(waitUntil([&] { return thread.pending() == 0; }));
    EXPECT_EQ(scale->weightCallsEnded, 1);
    // The label keeps its "-----", the status keeps the text set just before, and the receiver
    // gets nothing.
    EXPECT_EQ(w("lblWeight").text(), "-----"); // as it was
    EXPECT_EQ(main.text("AFF_USBSCALE_STATUS"), "untouched");
    EXPECT_TRUE(receiver.received.empty());
}

// Why the library did not load: told once per distinct reason in the debugger and the USB log,
// and shown in the scale status's tooltip until the library loads.
TEST_F(ScaleLibraryHostTest, WhyTheLibraryIsMissingIsToldOncePerReason) {
    withLibrary = false;
    host.arm();
    // Twelve ticks run two passes of the sequence, with six attempts to load the library, yet the
    // reason is told only once.
    connectTicks(12); // two passes of the sequence: six searches
    // The error names the library already.
    const std::string missing = "Scale library not loaded: " + missingError;
    EXPECT_EQ(timesLogged("Orbek: " + missing), 1);
    EXPECT_EQ(debugEntriesWith(missing), 1);
    EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").toolTip(), missing);
    EXPECT_TRUE(logged("Orbek: Scale not found: Scale not found."));

    // The registration now names a library without the class: a new reason, told once more.
    missingLibrary = "/usr/lib/pimvelle/libpimvelle.so";
    missingError = "the library has no class factory";
    connectTicks(6);
    const std::string stale =
        "Scale library not loaded: /usr/lib/pimvelle/libpimvelle.so: the library has no class factory";
    EXPECT_EQ(timesLogged("Orbek: " + stale), 1);
    EXPECT_EQ(debugEntriesWith(stale), 1);
    EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").toolTip(), stale);
    EXPECT_EQ(timesLogged("Orbek: " + missing), 1);

    // Loaded at last: the tooltip goes.
    withLibrary = true;
    // Once the factory hands out the scale again, the host connects and the tooltip is cleared.
    connectTicks(6);
    EXPECT_TRUE(host.connected());
    EXPECT_EQ(main.get("AFF_USBSCALE_STATUS").toolTip(), "");
}

} // namespace
