// A channel may run a whole GEST_RX_DATA while another call yields; each call keeps its own
// line and per-call values, and sees what the other left in the shared ones.
#include "tests/support/PipelineFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct ReentrancyTest : PipelineFixture {
    std::vector<std::string> seen; // what the yielding keyword saw after its yield
    ReentrancyTest() {
        addKeyword("{YIELD[", [this](KeywordCall& k) {
            k.yield();
            seen.push_back(k.lineText());
            k.replace(k.params());
        });
        addKeyword("{APP[", [](KeywordCall& k) {
            k.call().APP_RAN = true;
            k.replace("");
        });
        addKeyword("{SERIALINIT[", [](KeywordCall& k) {
            k.call().SERIALINIT_COUNT = std::stoi(k.params());
            k.replace("");
        });
        addKeyword("{TX_LSTCMD[", [](KeywordCall& k) {
            k.call().lastTxCmdCandidate = k.paramsLine();
            k.replace("");
        });
    }
    // Runs the line once, at the next yield only.
    void nestAtNextYield(std::string line, std::string source) {
        setYieldHook([this, line, source] {
            setYieldHook({});
            std::string nested = line;
            pipeline.GEST_RX_DATA(nested, source);
        });
    }
};

TEST_F(ReentrancyTest, ANestedCallAtAKeywordYieldRunsToItsEnd) {
    controls.setText("INP_TARGET_WIN", "Target");
    windows.titles = {"Target"};
    nestAtNextYield("{TX_LSTCMD[inner]}{SERIALINIT[7]}in", "TCP");
    EXPECT_EQ(runConfig("{APP[x]}{YIELD[out]}{CURTIME}", "BUT"), "out{CURTIME}");
    // The nested call ran before the outer one resumed, and on its own line.
    ASSERT_EQ(pipeline.routed.size(), 2u);
    EXPECT_EQ(pipeline.routed[0].line, "in");
    EXPECT_EQ(pipeline.routed[0].idFrom, "TCP");
    EXPECT_EQ(seen, std::vector<std::string>{"{YIELD[out]}{CURTIME}"});
    // The outer call's APP_RAN skipped its own target window; the nested call had its own
    // (false) and activated it.
    EXPECT_EQ(windows.activations, std::vector<std::string>{"Target"});
    // Shared values: INIT_COUNT from the nested call stays (the outer gave none); LAST_TX_CMD
    // is the outer call's, which ended last.
    EXPECT_EQ(state.INIT_COUNT, 7);
    EXPECT_EQ(state.LAST_TX_CMD.text(), "{APP[x]}{YIELD[out]}{CURTIME}");
}

TEST_F(ReentrancyTest, ANestedCallAtTheTargetWindowWait) {
    controls.setText("INP_TARGET_WIN", "Target");
    windows.titles = {"Target"};
    nestAtNextYield("second", "COM");
    EXPECT_EQ(run("first", "COM"), "first");
    ASSERT_EQ(pipeline.routed.size(), 2u);
    EXPECT_EQ(pipeline.routed[0].line, "second");
    EXPECT_EQ(keyboard.engine, (std::vector<std::string>{"second", "first"}));
}

TEST_F(ReentrancyTest, ANestedLineHasItsOwnEscapes) {
    // The outer line holds an escaped token when it yields; the nested call's loop and
    // epilogue must not touch it, and the outer restores it itself.
    nestAtNextYield("{inner}", "TCP");
    EXPECT_EQ(runConfig("{outer}{YIELD[x]}", "BUT"), "{outer}x");
    EXPECT_EQ(pipeline.routed.front().line, "{inner}");
}

} // namespace
