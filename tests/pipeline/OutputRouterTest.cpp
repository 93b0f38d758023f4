// GEST_TX_DATA: the outputs in their order, the skip of the source's own channel, the window
// words and the debug entries.
#include "tests/support/PipelineFixture.h"

#include <limits>

using namespace corvane;
using namespace corvane::test;

namespace {

struct OutputRouterTest : PipelineFixture {
    void allOutputsOn() {
        for (int i = 0; i < 4; ++i)
            controls.setValue("SW_OUTPUT", 1, i);
        controls.get("VSP_IN_STATUS").setTag("1");
        channels.tcpState = 7;
    }
    std::string route(std::string line, const std::string& source) {
        pipeline.GEST_TX_DATA(line, true, source);
        return line;
    }
    // The labels of the router's entries, in order.
    std::vector<std::string> txLabels() const {
        std::vector<std::string> out;
        for (const std::string& e : debugList())
            if (e.starts_with("TX "))
                out.push_back(e.substr(0, e.find(':') + 1));
        return out;
    }
};

TEST_F(OutputRouterTest, EveryOutputButTheSourcesOwn) {
    struct Case {
        const char* source;
        std::vector<std::string> labels;
    } cases[] = {
        {"COM", {"TX FILE:", "TX TCP:", "TX PLUGIN:", "TX KB:"}},
        {"FIL", {"TX SERIAL:", "TX TCP:", "TX PLUGIN:", "TX KB:"}},
        {"TCP", {"TX SERIAL:", "TX FILE:", "TX PLUGIN:", "TX KB:"}},
        {"TCPVSP", {"TX SERIAL:", "TX FILE:", "TX TCP:", "TX KB:"}},
        {"KB", {"TX SERIAL:", "TX FILE:", "TX TCP:", "TX PLUGIN:"}},
        {"BUT", {"TX SERIAL:", "TX FILE:", "TX TCP:", "TX PLUGIN:", "TX KB:"}},
        {"USB", {"TX SERIAL:", "TX FILE:", "TX TCP:", "TX PLUGIN:", "TX KB:"}},
        {"ALL", {"TX SERIAL:", "TX FILE:", "TX TCP:", "TX PLUGIN:", "TX KB:"}},
    };
    allOutputsOn();
    for (const Case& c : cases) {
        controls.get("LST_DEBUG").clear();
        route("123{ENTER}", c.source);
        EXPECT_EQ(txLabels(), c.labels) << c.source;
    }
    // Key tokens go out as written, with no line end added.
    EXPECT_EQ(channels.comm.front(), "123{ENTER}");
    EXPECT_EQ(channels.plugin.front(), "123{ENTER}");
    EXPECT_EQ(channels.tcp.front(), "123{ENTER}");
}

TEST_F(OutputRouterTest, ALineFromKeyCaptureIsNeverTyped) {
    route("a", "KB");
    EXPECT_TRUE(keyboard.engine.empty());
    EXPECT_TRUE(keyboard.sender.empty());
    EXPECT_EQ(controls.get("TIM_INPUT_KB").tag(), "0"); // no pause asked: the design value stays
}

TEST_F(OutputRouterTest, FileOutputAppendsWithNothingBetween) {
    controls.setValue("SW_OUTPUT", 1, 1);
    route("ab", "COM");
    route("cd", "COM");
    EXPECT_EQ(controls.get("TIM_FILE_OUT").tag(), "abcd");
}

// While the file cannot be written its output is kept up to 16 MiB: past that its oldest lines
// go, whole (cut after a line end, never inside a line), with one debugger line per drop, and the
// file section's status counts them; a line longer than the bound goes itself.
TEST_F(OutputRouterTest, FileOutputKeptWhileUnwrittenDropsWholeLines) {
    controls.setValue("SW_OUTPUT", 1, 1);
    constexpr size_t kMiB = 1024 * 1024;
    constexpr size_t kBound = 16 * kMiB;
    const std::string line = std::string(kMiB - 1, 'x') + "\r";
    for (int i = 0; i < 16; ++i)
        route(line, "COM");
    const std::string& kept = controls.get("TIM_FILE_OUT").tag();
    EXPECT_EQ(kept.size(), kBound);
    const auto drops = [&] {
        size_t n = 0;
        for (const std::string& e : debugList())
            n += e.find("dropped") != std::string::npos;
        return n;
    };
    const Control& status = controls.get("AFF_FILE_STATUS");
    EXPECT_EQ(drops(), 0u);
    EXPECT_EQ(status.tag(), "");
    route("LAST\r", "COM");
    // A quarter of the bound and the new line's room: the first five lines, whole.
    EXPECT_EQ(kept.size(), 11 * kMiB + 5);
    EXPECT_EQ(kept.substr(0, kMiB), line);
    EXPECT_TRUE(kept.ends_with(line + "LAST\r"));
    EXPECT_EQ(drops(), 1u);
    EXPECT_EQ(status.tag(), "5");
    EXPECT_NE(status.toolTipNote().find("5 line(s)"), std::string::npos) << status.toolTipNote();
    route("MORE\r", "COM");
    EXPECT_EQ(drops(), 1u) << "a drop makes room for more than one line";
    const std::string before = kept;
    route(std::string(kBound + 1, 'y'), "COM");
    EXPECT_EQ(kept, before) << "a line longer than the bound is not kept in part";
    EXPECT_EQ(drops(), 2u);
    EXPECT_EQ(status.tag(), "6");
}

// Output without line ends (commands without {ENTER}) has no line to cut at: the kept output
// goes whole, and the new line stays.
TEST_F(OutputRouterTest, FileOutputWithoutLineEndsIsDroppedWhole) {
    controls.setValue("SW_OUTPUT", 1, 1);
    const std::string part(4 * 1024 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        route(part, "COM");
    route("NEXT", "COM");
    EXPECT_EQ(controls.get("TIM_FILE_OUT").tag(), "NEXT");
    EXPECT_EQ(controls.get("AFF_FILE_STATUS").tag(), "1");
}

// The router hands the line to the channel's one send rule, connected or not, and logs it; which
// socket takes it (client, every connected peer in server mode, none) is the rule's and is pinned
// in the TCP channel's tests on real sockets.
TEST_F(OutputRouterTest, TcpOutputGoesThroughTheChannelsSendRuleOnce) {
    struct Case {
        int tcpState;
        bool serverMode;
    } cases[] = {{0, false}, {7, false}, {0, true}};
    controls.setValue("SW_OUTPUT", 1, 2);
    for (const Case& c : cases) {
        channels.tcp.clear();
        controls.get("LST_DEBUG").clear();
        channels.tcpState = c.tcpState;
        controls.setValue("SW_IP_CL_SE", c.serverMode ? Control::True : Control::False, 1);
        route("x", "COM");
        EXPECT_EQ(debugEntries("TX TCP:"), std::vector<std::string>{"x"}) << c.tcpState << c.serverMode;
        EXPECT_EQ(channels.tcp, std::vector<std::string>{"x"}) << c.tcpState << c.serverMode;
        EXPECT_TRUE(channels.listenSent.empty()); // the router reaches no socket by itself
    }
    route("y", "TCP"); // never back to its own channel
    EXPECT_EQ(channels.tcp, std::vector<std::string>{"x"});
    controls.setValue("SW_OUTPUT", 0, 2);
    route("z", "COM");
    EXPECT_EQ(channels.tcp, std::vector<std::string>{"x"});
}

TEST_F(OutputRouterTest, AClosedSerialPortDoesNotStopTheOthers) {
    allOutputsOn();
    channels.commOpen = false;
    route("x", "BUT");
    EXPECT_EQ(keyboard.engine, std::vector<std::string>{"x"});
    EXPECT_EQ(channels.plugin, std::vector<std::string>{"x"});
}

TEST_F(OutputRouterTest, WindowWordsChooseTheKeystrokeEngine) {
    controls.setValue("SW_API_KB", 0);
    route("{StartWin}", "BUT");
    EXPECT_EQ(keyboard.engine, std::vector<std::string>{"{CTRL}{ESC}"});
    route("a", "BUT"); // the Tag "API" outlives the line
    EXPECT_EQ(keyboard.engine.back(), "a");
    route("abc{WinCur}", "BUT");
    EXPECT_EQ(controls.get("SW_API_KB").tag(), "CUR");
    EXPECT_EQ(keyboard.sender, std::vector<std::string>{"abc"});
    route("x{WinDesk}y{WinCur}", "BUT"); // the first branch wins; "{WinCur}" stays
    EXPECT_EQ(controls.get("SW_API_KB").tag(), "API");
    EXPECT_EQ(keyboard.engine.back(), "xy{WinCur}");
    EXPECT_EQ(debugEntries("TX KB VB:"), std::vector<std::string>{"abc"});
}

TEST_F(OutputRouterTest, UpperCaseOnTheKeySenderPath) {
    controls.setValue("SW_API_KB", 0);
    controls.setValue("SW_UPPER", 1);
    route("ab\xE9", "BUT");
    EXPECT_EQ(keyboard.events, (std::vector<std::array<int, 3>>{{16, 0, 2}}));
    EXPECT_EQ(keyboard.sender, std::vector<std::string>{"AB\xC9"});
    EXPECT_EQ(debugEntries("TX KB VB:"), std::vector<std::string>{"ab\xE9"});
}

TEST_F(OutputRouterTest, KeyboardOutputStartsTheKeyCapturePause) {
    // Whichever way the line is typed: the engine or the key sender.
    for (int api : {1, 0}) {
        controls.setValue("SW_API_KB", api);
        controls.get("TIM_INPUT_KB").setTag("0");
        state.KB_TX_SECOND.clear();
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)));
        route("a", "BUT");
        EXPECT_EQ(controls.get("TIM_INPUT_KB").tag(), "2") << api;
        EXPECT_EQ(state.KB_TX_SECOND, "07") << api;
    }
}

// What the outputs a line would go to take now: the least room of the outputs switched on for
// its source, never an output the line would not go to; and each output's account of what it was
// handed and what has left.
TEST_F(OutputRouterTest, RoomAndProgressCoverOnlyTheOutputsALineGoesTo) {
    constexpr size_t none = std::numeric_limits<size_t>::max();
    channels.serialRoom = 100;
    channels.tcpRoomLeft = 300;
    channels.pluginRoomLeft = 200;
    controls.setValue("SW_OUTPUT", 0, 3);
    struct Case {
        bool serial, tcp, plugin;
        const char* source;
        size_t room;
    } cases[] = {
        {true, true, true, "FIL", 100},       {true, true, false, "COM", 300},  {true, true, true, "TCP", 100},
        {false, true, true, "FIL", 200},      {false, true, false, "FIL", 300}, {false, false, false, "FIL", none},
        {false, false, true, "TCPVSP", none},
    };
    for (const Case& c : cases) {
        controls.setValue("SW_OUTPUT", c.serial ? 1 : 0, 0);
        controls.setValue("SW_OUTPUT", c.tcp ? 1 : 0, 2);
        controls.get("VSP_IN_STATUS").setTag(c.plugin ? "1" : "0");
        EXPECT_EQ(pipeline.outputRoom(c.source), c.room) << c.source << c.serial << c.tcp << c.plugin;
    }
    channels.queued = {1000, 5000, 70};
    channels.gone = {999, 5000, 70};
    OutputAccount* serial = pipeline.outputAccount(Output::Serial);
    OutputAccount* tcp = pipeline.outputAccount(Output::Tcp);
    OutputAccount* plugin = pipeline.outputAccount(Output::Plugin);
    ASSERT_TRUE(serial && tcp && plugin);
    EXPECT_EQ(serial->mark(1), 1000u);
    EXPECT_EQ(tcp->mark(1), 5000u);
    EXPECT_EQ(plugin->mark(1), 70u);
    EXPECT_FALSE(serial->arrived(1000));
    EXPECT_TRUE(serial->arrived(999));
    EXPECT_TRUE(tcp->arrived(5000));
    EXPECT_TRUE(plugin->arrived(70));
    EXPECT_TRUE(serial->arrived(0)) << "0: nothing was handed";
}

// A counted line goes only to the outputs it allows (a line some outputs had before a restart
// goes to the others), and each output it was handed to is noted with its marks just before and
// right after; the file output counts what left its buffer (written, or dropped and told).
TEST_F(OutputRouterTest, ACountedLineGoesOnlyWhereItIsAllowedAndNotesEachOutputsMarks) {
    allOutputsOn();
    channels.queued = {10, 20, 30};
    LineHanding handing;
    handing.outputs = OutputSet();
    handing.outputs.add(Output::Serial);
    handing.outputs.add(Output::Keyboard);
    std::string line = "4006381333931";
    pipeline.handOnCounted(line, "FIL", handing);
    EXPECT_FALSE(handing.refused);
    EXPECT_EQ(channels.comm, std::vector<std::string>{"4006381333931"});
    EXPECT_TRUE(channels.tcp.empty());
    EXPECT_TRUE(channels.plugin.empty());
    OutputSet handed;
    handed.add(Output::Serial);
    handed.add(Output::Keyboard);
    EXPECT_EQ(handing.handed, handed);
    const auto at = static_cast<size_t>(indexOf(Output::Serial));
    EXPECT_EQ(handing.before[at], 10u);
    EXPECT_EQ(handing.after[at], 23u);
    EXPECT_NE(handing.call, 0u);

    // The file output: what is still in its buffer has not arrived.
    OutputAccount* file = pipeline.outputAccount(Output::File);
    ASSERT_NE(file, nullptr);
    route("ABC", "COM");
    const std::uint64_t mark = file->mark(0);
    EXPECT_EQ(mark, 3u);
    EXPECT_FALSE(file->arrived(mark));
    controls.get("TIM_FILE_OUT").setTag("");
    EXPECT_TRUE(file->arrived(mark));
}

// Once the program is ending the pipeline takes no line: a counted line says it went nowhere.
TEST_F(OutputRouterTest, ACountedLineAtTheEndIsRefused) {
    allOutputsOn();
    state.programEnding = true;
    LineHanding handing;
    std::string line = "1";
    pipeline.handOnCounted(line, "FIL", handing);
    EXPECT_TRUE(handing.refused);
    EXPECT_TRUE(handing.handed.empty());
    EXPECT_TRUE(channels.comm.empty());
}

} // namespace

namespace {

// The keyboard's account: a line of the watched file has arrived only once the queue reports it
// typed (or dropped and told). While the program's own window has the focus its lines wait, the
// account says a click into the target window helps, and the file is given room for a few lines
// only; a line handed back untyped at the end has not arrived.
TEST_F(OutputRouterTest, TheKeyboardCountsAFileLineOnlyOnceTyped) {
    controls.setValue("SW_OUTPUT", 1, 3);
    const auto at = static_cast<size_t>(indexOf(Output::Keyboard));
    OutputAccount* keys = pipeline.outputAccount(Output::Keyboard);
    ASSERT_NE(keys, nullptr);
    keyboard.ownFront = true;
    std::vector<LineHanding> handings(5);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(keys->room("FIL"), OutputAccount::kNoBound) << i;
        std::string line = "L" + std::to_string(i);
        pipeline.handOnCounted(line, "FIL", handings[i]);
        ASSERT_TRUE(handings[i].handed.has(Output::Keyboard));
        EXPECT_FALSE(keys->arrived(handings[i].after[at])) << i;
    }
    EXPECT_EQ(keys->room("FIL"), 0u) << "a few lines ahead of the typing at most";
    EXPECT_EQ(keys->room("COM"), OutputAccount::kNoBound);
    EXPECT_EQ(keys->holdUp(), "click the target window");
    EXPECT_TRUE(keyboard.engine.empty());

    keyboard.ownFront = false;
    keyboardQueue.TIM_KB_WAIT_Timer();
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"L0", "L1", "L2", "L3"}));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(keys->arrived(handings[i].after[at])) << i;
    EXPECT_EQ(keys->room("FIL"), OutputAccount::kNoBound);
    EXPECT_EQ(keys->holdUp(), "");

    keyboard.ownFront = true;
    std::string last = "L4";
    pipeline.handOnCounted(last, "FIL", handings[4]);
    keyboardQueue.programEnds();
    EXPECT_FALSE(keys->arrived(handings[4].after[at])) << "handed back untyped: kept for the next start";
}

} // namespace
