// GEST_RX_DATA: the steps around the token loop, the token loop, the epilogue, REP_ASCII.
#include "pipeline/RepAscii.h"
#include "tests/support/PipelineFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct PipelineTest : PipelineFixture {
    std::vector<std::string> sent; // what the stand-in "{TX_SERIAL[" was given

    PipelineTest() {
        addKeyword("{CURTIME}", [](KeywordCall& k) { k.replace("14:07:09"); });
        addKeyword("{TX_SERIAL[", [this](KeywordCall& k) {
            // debugCmd is what gives the CMD: entry checked in
            // CommandEntriesShowEscapedBracesAsMarkers.
            k.debugCmd();
            sent.push_back(k.params());
            k.replace("");
        });
        // A stand-in for "{SERIALINIT[": its two values are applied by the epilogue.
        addKeyword("{SERIALINIT[", [](KeywordCall& k) {
            // Field 1 is stored as text and field 2 goes through std::stoi, which throws on a
            // non-number, so these tests pass digits only: "{SERIALINIT[5,3]}" stores "5" and 3.
            k.call().SERIALINIT_DELAY = k.field(1);
            k.call().SERIALINIT_COUNT = std::stoi(k.field(2));
            k.replace("");
        });
        addKeyword("{APP[", [](KeywordCall& k) {
            // A set APP_RAN is what makes the target window step skip the "{APP[x]}abc" line in
            // TargetWindowStepIsSkipped.
            k.call().APP_RAN = true;
            k.replace("");
        });
    }
};

TEST_F(PipelineTest, PassesAPlainLineToTheKeyboard) {
    EXPECT_EQ(run("123", "COM"), "123");
    ASSERT_EQ(keyboard.engine.size(), 1u);
    EXPECT_EQ(keyboard.engine[0], "123");
    EXPECT_EQ(debugEntries("RX SERIAL:"), std::vector<std::string>{"123"});
    EXPECT_EQ(debugEntries("TX KB:"), std::vector<std::string>{"123"});
}

TEST_F(PipelineTest, LabelsTheReceivedLineBySource) {
    struct Case {
        const char* id;
        const char* label;
    } cases[] = {{"COM", "RX SERIAL:"}, {"TCP", "RX TCP:"},  {"TCPVSP", "RX PLUGIN:"},
                 {"USB", "RX USB:"},    {"FIL", "RX FILE:"}, {"BUT", "RX BUTTON:"},
                 {"KB", "RX KB:"},      {"ALL", "RX ALL:"},  {"XCOMBUT", "RX XSERIALBUTTON:"}};
    for (const Case& c : cases)
        EXPECT_EQ(Pipeline::sourceLabel(c.id), c.label) << c.id;
}

// Each prefix command puts its text in front of what is already there, so
// "{PREFIX[a]}{PREFIX[b]}X" ends as "baX", while suffixes append in order; a brace pair that is
// not a keyword, as in "x{A{CURTIME}}", stays, and the keyword inside it is still replaced.
TEST_F(PipelineTest, TokenLoopExamples) {
    struct Case {
        const char* line;
        const char* routed;
    } cases[] = {
        {"{curtime}", "{curtime}"}, // not a keyword: escaped and restored
        {"{CURTIME}", "14:07:09"},
        {"A{ENTER}", "A{ENTER}"}, // key tokens reach the router as written
        {"{PREFIX[a]}{PREFIX[b]}X", "baX"},
        {"X{SUFIX[a]}{SUFIX[b]}", "Xab"},
        {"{PREFIX[a]}{CURTIME}", "a{CURTIME}"}, // the prefix command holds up the loop
        {"{CURTIME}{PREFIX[a]}", "a14:07:09"},
        {"a{b", "a{b"},
        {"ab{", "ab{"},
        {"{ASCII:65}{ASCII:66}", "AB"},
        {"{ASCII:300}{ASCII:65}", "{ASCII:300}{ASCII:65}"},
        {"{NOT_FOUND}{CURTIME}", "{NOT_FOUND}{CURTIME}"},
        {"x{A{CURTIME}}", "x{A14:07:09}"},
        {"{ENTER}{CURTIME}{enter}", "{ENTER}14:07:09{enter}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.routed) << c.line;
}

// Only "{CURTIME}" and the escaped "{curtime}" finish in one pass; a "{" that is the last
// character, or a token still in the line, is found again at every pass, and both such cases stop
// at 500.
TEST_F(PipelineTest, CountsPassesAsTheLoopDefinesThem) {
    struct Case {
        const char* line;
        int passes;
    } cases[] = {
        {"a{b", 4},                    // the only "{" is not the last character
        {"ab{", 500},                  // it is: found again at every pass
        {"{PREFIX[a]}{CURTIME}", 500}, // a token left in the line
        {"{curtime}", 1},              // escaped, then no "{" is left
        {"{CURTIME}", 1},
    };
    for (const Case& c : cases) {
        runConfig(c.line);
        EXPECT_EQ(pipeline.lastPassCount(), c.passes) << c.line;
    }
}

// The inner "{CURTIME}" is replaced before "{TX_SERIAL[" reads its parameters, while the key token
// "{ENTER}" reaches it as written.
TEST_F(PipelineTest, NestedCommandsRunInsideOut) {
    runConfig("{TX_SERIAL[{CURTIME}]}");
    runConfig("{TX_SERIAL[A{ENTER}B]}");
    EXPECT_EQ(sent, (std::vector<std::string>{"14:07:09", "A{ENTER}B"}));
}

// When the command is logged, the "{ENTER}" meant for the router is still in its escaped form, so
// the CMD: entry shows it framed by the \xFD markers instead of braces.
TEST_F(PipelineTest, CommandEntriesShowEscapedBracesAsMarkers) {
    runConfig("{ENTER}{TX_SERIAL[x]}");
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"\xFD"
                                                             "P_OUV\xFD"
                                                             "ENTER\xFD"
                                                             "P_FER\xFD"
                                                             "{TX_SERIAL[x]}"});
}

// The suffix setting "{ASCII:62}" is expanded like the line and gives ">"; a "{PREFIX[...]}"
// command takes the place of the prefix setting only, so "px>" still gets the suffix, and
// "{SUFIX[...]}" likewise keeps "<".
TEST_F(PipelineTest, PrefixAndSuffixSettingsOnlyOnANonEmptyLineWithoutCommands) {
    controls.setText("INP_PREFIX", "<");
    controls.setText("INP_SUFFIX", "{ASCII:62}");
    EXPECT_EQ(run("abc"), "<abc>");
    EXPECT_EQ(runConfig("{PREFIX[p]}x"), "px>");
    EXPECT_EQ(runConfig("x{SUFIX[s]}"), "<xs");
    // Neither the empty line nor the line whose only command removes itself adds to routed, so no
    // prefix or suffix made either of them non-empty.
    const size_t before = pipeline.routed.size();
    run("");
    run("{TX_SERIAL[abc]}", "BUT", Origin::Config);
    EXPECT_EQ(pipeline.routed.size(), before); // both empty: no prefix, no suffix, nothing sent
}

TEST_F(PipelineTest, ACommandWithoutItsCloseStaysAsWrittenAndHoldsNothingUp) {
    struct Case {
        const char* line;
        const char* routed;
    } cases[] = {
        {"{TX_SERIAL[abc}{CURTIME}", "{TX_SERIAL[abc}14:07:09"},
        {"{PREFIX[abc", "{PREFIX[abc"},
        {"x{SUFIX[abc", "x{SUFIX[abc"},
        {"{ASCII:65", "{ASCII:65"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.routed) << c.line;
    // Without its closing "]}" the command never runs, so its handler records nothing.
    EXPECT_TRUE(sent.empty());
}

TEST_F(PipelineTest, DataThatLooksLikeTheEscapesIsNeverChanged) {
    const std::string marker = std::string("\xFD") + "P_OUV" + "\xFD" + "{x}" + "\xFD" + "P_FER" + "\xFD";
    EXPECT_EQ(run(marker), marker);
    // The length 7 keeps the trailing NUL, which the char-pointer constructor would cut off.
    const std::string bytes = std::string("\xFD\xFE\xFF{A}\x00", 7);
    EXPECT_EQ(run(bytes), bytes);
}

TEST_F(PipelineTest, ReplacesThePlaceholdersFromTheReceivedLine) {
    addRule("{ALL_RX}", "ORI_DATA|HEX_DATA|HEXR_DATA|LST_TXCMD");
    // HEX_DATA is the line as upper-case hex ("A\x01" gives 4101) and HEXR_DATA is the same bytes
    // in reverse order (0141); LST_TXCMD is empty on the first call.
    EXPECT_EQ(run("A\x01", "TCP"), "A\x01|4101|0141|");
    // LST_TXCMD: the previous call's line before its token loop.
    EXPECT_EQ(run("z", "TCP"), "z|7A|7A|A\x01|4101|0141|");
}

// A keyword may set lastTxCmdCandidate, and then that value, not the line, becomes LAST_TX_CMD.
TEST_F(PipelineTest, LastTxCmdIsTheLineBeforeTheTokenLoop) {
    runConfig("{CURTIME}x");
    EXPECT_EQ(state.LAST_TX_CMD.text(), "{CURTIME}x");
    addKeyword("{TX_LSTCMD[", [](KeywordCall& k) {
        k.call().lastTxCmdCandidate = k.paramsLine();
        k.replace("");
    });
    runConfig("{TX_LSTCMD[kept]}y");
    EXPECT_EQ(state.LAST_TX_CMD.text(), "kept");
}

TEST_F(PipelineTest, RemovesTheSerialInitialisationEndMarker) {
    EXPECT_EQ(runConfig("a{SER_NB_END}b{SER_NB_END}", "BUT"), "ab");
}

TEST_F(PipelineTest, AnEmptyLineIsLoggedAndNotSent) {
    run("", "ALL");
    EXPECT_EQ(debugEntries("RX ALL:"), std::vector<std::string>{""});
    EXPECT_FALSE(routed());
}

// The values reach INP_INIT_DELAY and INIT_COUNT even though the command empties the line and
// nothing is routed.
TEST_F(PipelineTest, SerialInitialisationValuesApplyAtTheEndEvenForAnEmptiedLine) {
    runConfig("{SERIALINIT[5,3]}", "BUT");
    EXPECT_FALSE(routed());
    EXPECT_EQ(controls.get("INP_INIT_DELAY").tag(), "5");
    EXPECT_EQ(state.INIT_COUNT, 3);
    // A call without the command leaves them.
    runConfig("x", "BUT");
    EXPECT_EQ(controls.get("INP_INIT_DELAY").tag(), "5");
    EXPECT_EQ(state.INIT_COUNT, 3);
}

TEST_F(PipelineTest, TargetWindowIsActivatedAndWaitedFor) {
    controls.setText("INP_TARGET_WIN", "Notes ");
    windows.titles = {"Notes "};
    const int reads = clock.reads();
    EXPECT_EQ(run("abc", "COM"), "abc");
    EXPECT_EQ(windows.activations, std::vector<std::string>{"Notes "}); // as typed, not trimmed
    EXPECT_GE(clock.reads() - reads, 6);                                // 0.05 s at 10 ms per read
}

// Activation and its wait are both skipped for a line from key capture, for a line that ran
// "{APP[", and for a window title made only of blanks.
TEST_F(PipelineTest, TargetWindowStepIsSkipped) {
    controls.setText("INP_TARGET_WIN", "Notes");
    const int reads = clock.reads();
    EXPECT_EQ(run("abc", "KB"), "abc");
    EXPECT_EQ(runConfig("{APP[x]}abc", "BUT"), "abc");
    controls.setText("INP_TARGET_WIN", "   ");
    EXPECT_EQ(run("abc", "COM"), "abc");
    EXPECT_TRUE(windows.activations.empty());
    EXPECT_EQ(clock.reads(), reads); // no wait either
}

// With SW_TARGET_ONLY set, a title that matches no window stops the line before routing, yet the
// wait still happens and the epilogue still applies the serial init values.
TEST_F(PipelineTest, AMissingTargetWindowWithTargetOnlySendsNothing) {
    controls.setText("INP_TARGET_WIN", "Missing");
    controls.setValue("SW_TARGET_ONLY", 1);
    const int reads = clock.reads();
    runConfig("{SERIALINIT[2,7]}abc", "BUT");
    EXPECT_FALSE(routed());
    EXPECT_TRUE(keyboard.engine.empty());
    EXPECT_GE(clock.reads() - reads, 6);
    EXPECT_EQ(controls.get("INP_INIT_DELAY").tag(), "2");
    EXPECT_EQ(state.INIT_COUNT, 7);
    // Without "Sent data only in this window" the failure is ignored.
    controls.setValue("SW_TARGET_ONLY", 0);
    EXPECT_EQ(run("abc", "COM"), "abc");
}

// With the keyboard output (index 3) off, no window is activated, and the missing window does not
// stop routing even with SW_TARGET_ONLY set.
TEST_F(PipelineTest, KeyboardOffSkipsActivationButStillWaits) {
    controls.setText("INP_TARGET_WIN", "Missing");
    controls.setValue("SW_TARGET_ONLY", 1);
    controls.setValue("SW_OUTPUT", 0, 3);
    const int reads = clock.reads();
    EXPECT_EQ(run("abc", "COM"), "abc");
    EXPECT_TRUE(windows.activations.empty());
    EXPECT_GE(clock.reads() - reads, 6);
}

// One device line cannot take the memory: placeholders, rules and commands stop expanding
// at the bound, say so once in the debug log, and the next line is handled as usual.
TEST_F(PipelineTest, ALineStopsGrowingAtItsBound) {
    const std::string over = "CMD:Line longer than 1048576 characters: not expanded further";
    // The 4096 "HEX_DATA" placeholders each become the hex form of the 32768-character line, 65536
    // characters apiece, about 268 million characters in all and far past the bound.
    std::string hexLine;
    while (hexLine.size() < 32 * 1024)
        hexLine += "HEX_DATA";
    struct Case {
        const char* name;
        std::string line;
        int rules; // rules "{ALL_RX}" -> "RX_DATARX_DATA" before the line
        int repeats;
    } cases[] = {
        {"hex form", hexLine, 0, 1},
        {"last command", "LST_TXCMDLST_TXCMDLST_TXCMD", 0, 16},
        {"rules", "abcdefgh", 40, 1},
        {"command results", "{TX_LSTCMD[LST_TXCMD LST_TXCMD]}", 0, 24},
    };
    addKeyword("{TX_LSTCMD[", [](KeywordCall& k) {
        k.call().lastTxCmdCandidate = k.paramsLine();
        k.replace(k.paramsLine());
    });
    for (const Case& c : cases) {
        controls.get("LST_TOUCHES", 0).clear();
        controls.get("LST_TOUCHES", 1).clear();
        // Rules are only ever added, so the cases after "rules" also run with its 40 rules.
        for (int r = 0; r < c.rules; ++r)
            addRule("{ALL_RX}", "RX_DATARX_DATA");
        // Reseeding LAST_TX_CMD stops one case's grown last command from starting the next case.
        state.LAST_TX_CMD = Line("seed", Origin::Config);
        controls.get("LST_DEBUG").clear();
        for (int r = 0; r < c.repeats; ++r) {
            const std::string out = run(c.line, "COM");
            EXPECT_LE(out.size(), Line::kMaxCells) << c.name;
            EXPECT_LE(state.LAST_TX_CMD.size(), Line::kMaxCells) << c.name;
        }
        size_t logged = 0;
        for (const std::string& e : debugList())
            logged += e.starts_with(over) ? 1 : 0;
        EXPECT_GE(logged, 1u) << c.name;
        EXPECT_LE(logged, static_cast<size_t>(c.repeats)) << c.name; // once per line at most
    }
    // The next line goes its way.
    controls.get("LST_TOUCHES", 0).clear();
    controls.get("LST_TOUCHES", 1).clear();
    EXPECT_EQ(run("next"), "next");
}

// A half goes to the even neighbour (64.5 gives 64, "@"), &H marks hex and blanks inside the code
// are dropped; a code such as 300 or -1 is kept and so are the escapes after it, while 123 makes
// "{", which forms "{ASCII:65}" and becomes "A" on the next repetition.
TEST(RepAscii, ExpandsCodesAndKeepsWhatItCannot) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"{ASCII:65}{ASCII:66}", "AB"}, {"{ASCII:300}{ASCII:65}", "{ASCII:300}{ASCII:65}"},
        {"x{ASCII: 6 5 }y", "xAy"},     {"{ASCII:64.5}", "@"}, // a half goes to the even neighbour
        {"{ASCII:&H41}", "A"},          {"{ASCII:65", "{ASCII:65"},
        {"{ASCII:-1}", "{ASCII:-1}"},   {"{ASCII:123}ASCII:65}", "A"}, // each repetition looks again from the start
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(REP_ASCII(s), c.out) << c.in;
    }
}

// The cells "6" and "5" are Outside, so the "A" made from the first escape is Outside, while "B",
// made from Config cells only, stays Config.
TEST(RepAscii, AMadeCharacterIsOutsideWhenAnyCellOfItsEscapeIs) {
    Line line("{ASCII:", Origin::Config);
    line.append("65", Origin::Outside);
    line.append("}{ASCII:66}", Origin::Config);
    REP_ASCII(line);
    ASSERT_EQ(line.text(), "AB");
    EXPECT_EQ(line[0].origin, Origin::Outside);
    EXPECT_EQ(line[1].origin, Origin::Config);
}

} // namespace
