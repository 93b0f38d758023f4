// The serial-line and initialisation keywords through the real pipeline.
#include "tests/pipeline/keywords/DeviceKeywordsFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Records each click of the RTS and DTR boxes so the tests can tell whether a keyword ran the
// box's handler.
struct SerialLineKeywords : DeviceKeywordsFixture {
    std::vector<std::string> clicks; // "SW_RTS=1" ... as the boxes' handlers saw them
    SerialLineKeywords() {
        for (const char* box : {"SW_RTS", "SW_DTR"}) {
            Control& c = controls.get(box);
            // Reads the value inside the handler, so the entry shows the value after the change.
            c.setHandler([this, &c] { clicks.push_back(c.name() + "=" + std::to_string(c.value())); });
        }
    }
};

TEST_F(SerialLineKeywords, LineSwitchesRunTheBoxHandlersAndLeaveTheirPlace) {
    struct Case {
        const char* line;
        const char* box;
        int before;
        const char* click;
        const char* routed;
    } cases[] = {
        {"A{RTS_ON}B", "SW_RTS", 0, "SW_RTS=1", "AB"},
        {"{RTS_OFF}", "SW_RTS", 1, "SW_RTS=0", ""},
        {"x{DTR_ON}", "SW_DTR", 0, "SW_DTR=1", "x"},
        {"{DTR_OFF}y", "SW_DTR", 1, "SW_DTR=0", "y"},
    };
    for (const Case& c : cases) {
        // The box is first set to the opposite value, so the keyword makes a change and its
        // handler runs exactly once.
        controls.get(c.box).setValue(c.before);
        clicks.clear();
        EXPECT_EQ(run(c.line, "COM"), c.routed) << c.line;
        EXPECT_EQ(clicks, std::vector<std::string>{c.click}) << c.line;
        EXPECT_EQ(debugEntries("CMD:").back(), c.line);
    }
    // From a device's own line too: these keywords are not of the refused kind.
    EXPECT_TRUE(debugEntries("CMD:Refused (outside data): ").empty());
}

TEST_F(SerialLineKeywords, PulsesSwitchTheLineOnAndSetOrReplaceTheirEnd) {
    controls.get("SW_RTS").setValue(0);
    // Pulse ends are kept in seconds since midnight; the bounds allow a small clock step either
    // way.
    const double start = clock.secondsSinceMidnight();
    EXPECT_EQ(run("{RTS_PULSE[0.5]}", "COM"), "");
    EXPECT_EQ(controls.get("SW_RTS").value(), 1);
    EXPECT_GE(state.RTS_PULSE_END, start + 0.5 - 0.01);
    EXPECT_LT(state.RTS_PULSE_END, start + 0.5 + 1.0);
    // The DTR end stays at -1, untouched by an RTS pulse.
    EXPECT_EQ(state.DTR_PULSE_END, -1);

    // The debug list has one entry per keyword met, each holding the line as it stood, so the
    // second entry lacks the first pulse.
    run("{DTR_PULSE[2]}{DTR_PULSE[5,9]}x", "COM"); // the second end wins; commas are ignored
    EXPECT_GE(state.DTR_PULSE_END, start + 5 - 0.01);
    EXPECT_LT(state.DTR_PULSE_END, start + 6);
    EXPECT_EQ(debugEntries("CMD:"),
              (std::vector<std::string>{"{RTS_PULSE[0.5]}", "{DTR_PULSE[2]}{DTR_PULSE[5,9]}x", "{DTR_PULSE[5,9]}x"}));
    // Each pulse starts the channels' pulse timer with its length.
    using L = ChannelServices::ModemLine;
    // The channels' pulse timer gets one start per pulse keyword, even when a later one replaces
    // the end.
    EXPECT_EQ(channels.pulses, (std::vector<std::pair<L, double>>{{L::RTS, 0.5}, {L::DTR, 2}, {L::DTR, 5}}));
}

TEST_F(SerialLineKeywords, SerialPortNumberWritesThePortBoxAsANumber) {
    std::vector<std::string> changes;
    Control& port = controls.get("INP_COMMPORT");
    port.setHandler([&] { changes.push_back(port.text()); });
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"{SERIALPORTNUMBER[3]}", "3"},
        {"{SERIALPORTNUMBER[0.5]}", ".5"},
        {"{SERIALPORTNUMBER[COM3]}", "0"}, // no leading number
        {"{SERIALPORTNUMBER[ 12,5]}", "12"},
    };
    // Only the leading number counts: " 12,5" gives "12", "COM3" gives "0", and 0.5 is written
    // ".5". The handler runs on every write.
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line, "BUT"), "") << c.line;
    EXPECT_EQ(changes, (std::vector<std::string>{"3", ".5", "0", "12"}));
    expectGuarded("{SERIALPORTNUMBER[7]}", [&] { return port.text() == "7"; });
}

// The text is set untrimmed. Only in the 999 and 999.3 modes does LAST_SERIAL_DATA take the whole
// received line, keyword included.
TEST_F(SerialLineKeywords, SerialTimeoutSetsTheActiveTimeoutAndTheLastPieceInThe999Modes) {
    state.LAST_SERIAL_DATA = "old";
    EXPECT_EQ(run("{SERIAL_TIMEOUT[ .5 ]}ab", "COM"), "ab");
    EXPECT_EQ(controls.get("AFF_COMM_PAUSE").text(), " .5 "); // untrimmed
    EXPECT_EQ(state.LAST_SERIAL_DATA, "old");
    for (const char* mode : {"999", "999.3"}) {
        const std::string line = std::string("W12{SERIAL_TIMEOUT[") + mode + "]}";
        run(line, "COM");
        EXPECT_EQ(controls.get("AFF_COMM_PAUSE").text(), mode);
        EXPECT_EQ(state.LAST_SERIAL_DATA, line); // the line as received
    }
}

TEST_F(SerialLineKeywords, SerialInitIsAppliedAtTheEndOfItsCall) {
    struct Case {
        const char* line;
        const char* tag; // INP_INIT_DELAY's Tag afterwards
        int count;       // INIT_COUNT afterwards
    } cases[] = {
        {"{SERIALINIT[]}", "0.001", 1},
        {"{SERIALINIT[10]}", "10", 1},                 // the count stays
        {"{SERIALINIT[,3]}", "10", 3},                 // the interval stays
        {"{SERIALINIT[5,2.5]}", "5", 2},               // half to even
        {"{SERIALINIT[7,99999]}", "7", 2},             // beyond 16 bits: unchanged
        {"{SERIALINIT[1,4]}{SERIALINIT[,6]}", "1", 6}, // each field: the last that gave it
    };
    // State carries from case to case. An empty field keeps its last value, 2.5 rounds to 2, and
    // 99999 leaves the count unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line, "COM"), "") << c.line;
        EXPECT_EQ(controls.get("INP_INIT_DELAY").tag(), c.tag) << c.line;
        EXPECT_EQ(state.INIT_COUNT, c.count) << c.line;
    }
}

TEST_F(SerialLineKeywords, SerialInitTakesEffectWhenTheTargetWindowStepEmptiesTheLine) {
    controls.get("INP_TARGET_WIN").setText("No such window");
    controls.get("SW_TARGET_ONLY").setValue(1);
    // The target-window step empties the line, yet the values from SERIALINIT still take effect.
    EXPECT_EQ(run("abc{SERIALINIT[2,4]}", "COM"), "");
    EXPECT_FALSE(routed());
    EXPECT_EQ(controls.get("INP_INIT_DELAY").tag(), "2");
    EXPECT_EQ(state.INIT_COUNT, 4);
}

TEST_F(SerialLineKeywords, RemainingCountGoesIntoTheLineWithoutADebugEntry) {
    // 9999 is the count before any test sets INIT_COUNT.
    EXPECT_EQ(run("Left {SER_NB_INIT} runs", "COM"), "Left 9999 runs");
    state.INIT_COUNT = 3;
    EXPECT_EQ(run("{SER_NB_INIT}/{SER_NB_INIT}", "COM"), "3/3");
    EXPECT_TRUE(debugEntries("CMD:").empty());
}

TEST_F(SerialLineKeywords, InitPluginSetsWhatIsGivenAndReconnects) {
    Control& ip = controls.get("AFF_VSP_IP");
    Control& port = controls.get("AFF_VSP_PORT");
    ip.setText("127.0.0.1");
    port.setText("20296");
    struct Case {
        const char* line;
        const char* ip;
        const char* port;
    } cases[] = {
        {"{INITPLUGIN[,2025]}", "127.0.0.1", "2025"},
        {"{INITPLUGIN[ 10.0.0.5 ]}", " 10.0.0.5 ", "2025"}, // set untrimmed
        {"{INITPLUGIN[ , ]}", " 10.0.0.5 ", "2025"},        // blank fields keep both
    };
    // Only non-blank fields are written, untrimmed. Every call closes and reconnects the plugin
    // link, even when nothing changed.
    for (const Case& c : cases) {
        channels.pluginLink.clear();
        // The tag is reset before each case, so "MANUAL_INIT" shows that this call set it.
        ip.setTag("CONNECT");
        EXPECT_EQ(runConfig(c.line, "BUT"), "") << c.line;
        EXPECT_EQ(ip.text(), c.ip) << c.line;
        EXPECT_EQ(port.text(), c.port) << c.line;
        EXPECT_EQ(ip.tag(), "MANUAL_INIT");
        EXPECT_EQ(channels.pluginLink, (std::vector<std::string>{"close", "connect"})) << c.line;
    }
    channels.pluginLink.clear();
    expectGuarded("{INITPLUGIN[1.2.3.4,99]}", [&] { return !channels.pluginLink.empty(); });
    EXPECT_EQ(ip.text(), "1.2.3.4");
}

TEST_F(SerialLineKeywords, OutsideDataInsideAConfigurationCommandPicksNoPortOrAddress) {
    addRule("{TCP_RX}", "{SERIALPORTNUMBER[RX_DATA]}{INITPLUGIN[RX_DATA,RX_DATA]}");
    controls.get("AFF_VSP_IP").setText("127.0.0.1");
    // The port box falls to "0" and the address stays, but the reconnect still happens.
    run("9", "TCP");
    EXPECT_EQ(controls.get("INP_COMMPORT").text(), "0");
    EXPECT_EQ(controls.get("AFF_VSP_IP").text(), "127.0.0.1");
    EXPECT_EQ(channels.pluginLink, (std::vector<std::string>{"close", "connect"})); // still reconnects
}

} // namespace
