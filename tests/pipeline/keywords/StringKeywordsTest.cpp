#include "tests/pipeline/keywords/ValueStringNumberFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct StringKeywords : ValueStringNumberFixture {};

TEST_F(StringKeywords, ComputeTheirResults) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"{STRING_MID[ABCDEFG,2,3]}", "BCD"},
        {"{STRING_MID[ABCDEFG,2,-2]}", "BCDE"},
        {"{STRING_MID[ABCDEFG,3]}", "CDEFG"},
        {"{STRING_MID[ABCDEFG,9,2]}", ""},
        {"{STRING_MID[ABC,1,-5]}", "ABC"},    // a negative length that leaves nothing: the rest
        {"{STRING_MID[ABCDEFG,2.5,1]}", "B"}, // a half goes to the even neighbour
        {"{STRING_MID[ABCDEFG,3.5,1]}", "D"},
        {"{STRING_MID[ABCDEFG,2,99999999999]}", "BCDEFG"},
        {"{STRING_MID[ABCDEFG,2,-99999999999]}", "BCDEFG"},
        {"{STRING_LEN[Hello]}", "5"},
        {"{STRING_LEN[Hello,-1]}", "4"},
        {"{STRING_LEN[Hello,0.5]}", "5.5"},
        {"{STRING_LEN[,3]}", "3"},
        {"{STRING_LEN[a,b]}", "1"}, // the text cannot hold the separator
        {"{STRING_LEN[ab,-7]}", "-5"},
        {"{STRING_REPLACE[A-B-C,-,/]}", "A/B/C"},
        {"{STRING_REPLACE[A1B2C3,NOT:0123456789]}", "123"},
        {"{STRING_REPLACE[A1B2C3,NOT:0123456789,_]}", "_1_2_3"},
        {"{STRING_REPLACE[A1B2,NOT:]}", ""},         // an empty set removes everything
        {"{STRING_REPLACE[A1B2,12NOT:AB]}", "A1B2"}, // every "NOT:" is removed from the set
        {"{STRING_REPLACE[abc,,X]}", "abc"},         // empty search text
        {"{STRING_REPLACE[xnot:y,not:,-]}", "x-y"},  // lower case is plain text
        {"{STRING_REPLACE[aaa,aa,b]}", "ba"},        // left to right, no overlaps
        {"{STRING_NOSPACE[  A   B C  ,_]}", "A_B_C"},
        {"{STRING_NOSPACE[A B]}", "AB"},
        {"{STRING_NOSPACE[A\tB  C, ]}", "A\tB C"}, // blanks only, not tabs
        {"{STRING_NOSPACE[   ,_]}", ""},
        {"{STRING_RWPAR[A;B;C,59,2]}", "B"},
        {"{STRING_RWPAR[A;B;C,59,5]}", ""},
        {"{STRING_RWPAR[A;B;C,59,0]}", "A"},
        {"{STRING_RWPAR[A;B;C,59,3.9]}", "C"}, // only the whole part counts
        {"{STRING_RIGHT[ABCDEF,2]}", "EF"},
        {"{STRING_RIGHT[AB,5]}", "AB"},
        {"{STRING_RIGHT[AB,0]}", ""},
        {"{STRING_RIGHT[AB]}", ""},
        {"W{STRING_RIGHT[{STRING_MID[XABCX,2,3]},2]}kg", "WBCkg"}, // the inner command first
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.expected) << c.line;
}

TEST_F(StringKeywords, WorkOnDeviceDataThroughARule) {
    addRule("{SERIAL_RX}", "{STRING_MID[RX_DATA,3,5]}");
    EXPECT_EQ(run("ST12345678", "COM"), "12345");
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"{STRING_MID[ST12345678,3,5]}"});
}

TEST_F(StringKeywords, FailuresLeaveTheCommandInTheLine) {
    const char* lines[] = {
        "{STRING_MID[ABC,0,2]}",     "{STRING_MID[ABC,x]}",      "{STRING_RIGHT[AB,-1]}",
        "{STRING_RWPAR[A;B,256,1]}", "{STRING_RWPAR[A;B,-1,1]}",
    };
    for (const char* line : lines) {
        controls.get("LST_DEBUG").clear();
        EXPECT_EQ(runConfig(line), line);
        // Met again on every pass: one "CMD:" entry per pass, the list keeping its last 100.
        const auto cmds = debugEntries("CMD:");
        EXPECT_GE(cmds.size(), 95u) << line;
        for (const std::string& e : cmds)
            EXPECT_EQ(e, line);
    }
}

TEST_F(StringKeywords, NotFormAndNoSpaceStayBounded) {
    // Replacements holding characters outside the set are not replaced again.
    std::string expected;
    for (int i = 0; i < 36; ++i)
        expected += "ab";
    EXPECT_EQ(runConfig("{STRING_REPLACE[abcdefghijklmnopqrstuvwxyz0123456789,NOT:,ab]}"), expected);
    EXPECT_EQ(runConfig("{STRING_NOSPACE[a  b   c,  x  ]}"), "a  x  b  x  c");
}

TEST_F(StringKeywords, TxLastCommandSetsWhatLstTxCmdGives) {
    EXPECT_EQ(runConfig("A{TX_LSTCMD[hello,world]}B"), "AB");
    EXPECT_EQ(runConfig("[LST_TXCMD]"), "[hello,world]");
    EXPECT_EQ(runConfig("LST_TXCMD"), "[hello,world]"); // the line before the loop, placeholder replaced
    EXPECT_EQ(runConfig("{TX_LSTCMD[one]}{TX_LSTCMD[two]}"), "");
    EXPECT_EQ(runConfig("LST_TXCMD"), "two"); // the last one of a call wins
}

TEST_F(StringKeywords, StringMidYieldsOnceAndANestedLineRunsThere) {
    int yields = 0;
    bool nestedRan = false;
    setYieldHook([&] {
        ++yields;
        if (!nestedRan) {
            nestedRan = true;
            runConfig("{STRING_RIGHT[inner,3]}", "BUT");
        }
    });
    EXPECT_EQ(runConfig("{STRING_MID[outer,1,3]}"), "out");
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(pipeline.routed.front().line, "ner");
    setYieldHook({});
    yields = 0;
    setYieldHook([&] { ++yields; });
    runConfig("{STRING_LEN[abc]}{STRING_RIGHT[abc,1]}");
    const int withoutMid = yields;
    yields = 0;
    runConfig("{STRING_MID[abc,1,1]}");
    EXPECT_EQ(yields, withoutMid + 1);
}

} // namespace
