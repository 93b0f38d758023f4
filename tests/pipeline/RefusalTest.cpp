// Data is data: keywords of the Guarded class run only from configuration text.
#include "tests/support/PipelineFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct RefusalTest : PipelineFixture {
    std::vector<std::vector<std::string>> ran; // fields 1..3 of each run of "{RUN_TEST["
    std::vector<std::string> open;             // fields 1..2 of the Open stand-in, joined by "|"

    RefusalTest() {
        addKeyword(
            "{RUN_TEST[",
            [this](KeywordCall& k) {
                k.debugCmd();
                ran.push_back({k.field(1), k.field(2), k.field(3)});
                k.replace("");
            },
            KeywordClass::Guarded);
        addKeyword(
            "{GUARDED}",
            [this](KeywordCall& k) {
                ran.push_back({"GUARDED"});
                k.replace("");
            },
            KeywordClass::Guarded);
        addKeyword("{OPEN_TEST[", [this](KeywordCall& k) {
            open.push_back(k.field(1) + "|" + k.field(2));
            k.replace("");
        });
    }
    size_t refusals() const { return debugEntries("CMD:Refused (outside data): ").size(); }
};

TEST_F(RefusalTest, OutsideTokensDoNotRunAndReachTheOutputsAsWritten) {
    struct Case {
        const char* line;
        const char* routed;
    } cases[] = {
        {"{RUN_TEST[calc]}", "{RUN_TEST[calc]}"},
        {"{ASCII:123}RUN_TEST[calc]}", "{RUN_TEST[calc]}"}, // built by an escape of outside text
        {"{GUARDED}x", "{GUARDED}x"},
        {"{RUN_TEST[a]}{OPEN_TEST[b]}", "{RUN_TEST[a]}"}, // the refused token holds nothing up
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.line, "TCP"), c.routed) << c.line;
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(open, std::vector<std::string>{"b|"});
    EXPECT_EQ(debugEntries("CMD:Refused (outside data): "),
              (std::vector<std::string>{"{RUN_TEST[", "{RUN_TEST[", "{GUARDED}", "{RUN_TEST["}));
}

TEST_F(RefusalTest, OutsideTextBroughtInByARuleIsRefused) {
    addRule("{TCP_RX}", "RX_DATA");
    EXPECT_EQ(run("{RUN_TEST[calc]}", "TCP"), "{RUN_TEST[calc]}");
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(refusals(), 1u);
}

TEST_F(RefusalTest, TheSameCommandFromARuleReplacementRuns) {
    addRule("{TCP_RX}", "{RUN_TEST[calc,RX_DATA]}{ASCII:123}GUARDED}");
    EXPECT_EQ(run("x,y z", "TCP"), "");
    ASSERT_EQ(ran.size(), 2u);
    // Outside commas inside a configuration command add no field.
    EXPECT_EQ(ran[0], (std::vector<std::string>{"calc", "x,y z", ""}));
    EXPECT_EQ(ran[1], std::vector<std::string>{"GUARDED"});
    EXPECT_EQ(refusals(), 0u);
}

TEST_F(RefusalTest, OutsideSeparatorsStillSplitTheFieldsOfOpenKeywords) {
    addRule("{TCP_RX}", "{OPEN_TEST[RX_DATA]}");
    run("a,b", "TCP");
    EXPECT_EQ(open, std::vector<std::string>{"a|b"});
}

TEST_F(RefusalTest, ConfigurationSourcesRunGuardedKeywords) {
    EXPECT_EQ(run("{RUN_TEST[a,b]}", "BUT", Origin::Config), "");
    std::string plain = "{RUN_TEST[c]}";
    pipeline.GEST_RX_DATA(plain, "ALL"); // plain text from a configuration source
    std::string channel = "{RUN_TEST[d]}";
    pipeline.GEST_RX_DATA(channel, "COM"); // plain text from a channel
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0][0], "a");
    EXPECT_EQ(ran[1][0], "c");
    EXPECT_EQ(channel, "{RUN_TEST[d]}");
}

TEST_F(RefusalTest, AConfigurationCommandBehindARefusedCopyStillRuns) {
    Line line("{RUN_TEST[x]}", Origin::Outside);
    line.append("{RUN_TEST[y]}", Origin::Config);
    EXPECT_EQ(runLine(line, "USB"), "{RUN_TEST[x]}");
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0][0], "y");
}

TEST_F(RefusalTest, OneOutsideCellInTheTokenIsEnough) {
    Line line("{RUN_", Origin::Config);
    line.append("T", Origin::Outside);
    line.append("EST[x]}", Origin::Config);
    EXPECT_EQ(runLine(line, "BUT"), "{RUN_TEST[x]}");
    EXPECT_TRUE(ran.empty());
    // Outside parameters alone do not refuse: they are data of the command.
    Line params("{RUN_TEST[", Origin::Config);
    params.append("a,b", Origin::Outside);
    params.append("]}", Origin::Config);
    runLine(params, "BUT");
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0][0], "a,b");
}

TEST_F(RefusalTest, KeywordResultsTakeTheOriginOfTheirCommand) {
    addKeyword("{MAKE_TOKEN[", [](KeywordCall& k) { k.replace("{" + k.params() + "}"); });
    // From configuration the made token runs; from outside it is refused.
    runConfig("{MAKE_TOKEN[GUARDED]}");
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(run("{MAKE_TOKEN[GUARDED]}", "TCP"), "{GUARDED}");
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(refusals(), 1u);
}

// A placeholder written by outside text stands for outside text, whatever it names: a device
// cannot replay the last configuration command, nor copy configuration cells into its line.
TEST_F(RefusalTest, PlaceholdersWrittenByOutsideTextGiveOutsideText) {
    // A command of the configuration ran once and became LAST_TX_CMD; the device names it.
    runConfig("{RUN_TEST[cfg]}");
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_FALSE(state.LAST_TX_CMD.anyOutside());
    // One outside cell of the placeholder is enough.
    Line mixed("LST_TX", Origin::Config);
    mixed.append("CMD", Origin::Outside);
    EXPECT_EQ(runLine(mixed, "BUT"), "{RUN_TEST[cfg]}");
    EXPECT_EQ(ran.size(), 1u);
    runConfig("{RUN_TEST[cfg]}");
    ran.clear();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(run("LST_TXCMD", "COM"), "{RUN_TEST[cfg]}");
    EXPECT_TRUE(ran.empty());

    // The line as received, named by outside text behind a configuration command.
    ran.clear();
    Line withCopy("{RUN_TEST[button]}", Origin::Config);
    withCopy.append("ORI_DATA", Origin::Outside);
    EXPECT_EQ(runLine(withCopy, "BUT"), "{RUN_TEST[button]}ORI_DATA");
    EXPECT_EQ(ran.size(), 1u);

    // Written by configuration text, the placeholder keeps what it stands for as it is.
    runConfig("{RUN_TEST[last]}");
    ran.clear();
    runConfig("LST_TXCMD");
    EXPECT_EQ(ran.size(), 1u);
}

// "RX_DATA" stands in a rule's replacement, configuration text: it brings the line's own cells.
TEST_F(RefusalTest, RxDataKeepsTheLinesOwnOrigin) {
    addRule("{SERIAL_RX}", "<RX_DATA>");
    Line line("{GUARDED}", Origin::Outside);
    EXPECT_EQ(runLine(line, "COM"), "<{GUARDED}>");
    EXPECT_TRUE(ran.empty());
    Line config("{GUARDED}", Origin::Config);
    runLine(config, "COM");
    EXPECT_EQ(ran.size(), 1u);
}

// Inside a command outside text may not form, an outside "]}" closes nothing: the device line
// "x]}" cannot cut the command short and leave its last parameters behind.
TEST_F(RefusalTest, AnOutsideCloseDoesNotEndAGuardedCommand) {
    addRule("{SERIAL_RX}", "{RUN_TEST[tool --input RX_DATA --read-only]}");
    struct Case {
        const char* device;
        const char* field;
    } cases[] = {
        {"x]}", "tool --input x]} --read-only"},
        {"]}]}", "tool --input ]}]} --read-only"},
        {"a,b]}c", "tool --input a,b]}c --read-only"},
    };
    for (const Case& c : cases) {
        ran.clear();
        EXPECT_EQ(run(c.device, "COM"), "") << c.device;
        ASSERT_EQ(ran.size(), 1u) << c.device;
        EXPECT_EQ(ran[0][0], c.field) << c.device;
    }
    // Open keywords still end at the first "]}", outside or not.
    addRule("{TCP_RX}", "{OPEN_TEST[RX_DATA,z]}");
    EXPECT_EQ(run("x]}", "TCP"), ",z]}");
    EXPECT_EQ(open.back(), "x|");
    // A guarded command closed only by outside cells stays as written.
    Line unclosed("{RUN_TEST[a", Origin::Config);
    unclosed.append("]}", Origin::Outside);
    ran.clear();
    EXPECT_EQ(runLine(unclosed, "BUT"), "{RUN_TEST[a]}");
    EXPECT_TRUE(ran.empty());
}

} // namespace
