// The rule table, the character removal and the scale frame decoder.
#include "pipeline/ScaleFrameDecoder.h"
#include "tests/support/PipelineFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Each test adds its own rules and runs lines through the real pipeline; what the router receives
// shows the rules' effect.
struct RulePhaseTest : PipelineFixture {
    RulePhaseTest() {
        // The rules' effect is read where the router gets the line.
        controls.setValue("SW_OUTPUT", 1, 3);
    }
    struct Rule {
        const char* pattern;
        const char* replacement;
    };
    // The rules are added in the order given before the line runs. A later rule sees the line as
    // the earlier ones left it, and routed is the line the router receives.
    struct Case {
        std::vector<Rule> rules;
        const char* line;
        const char* source;
        const char* routed;
    };
    // Both LST_TOUCHES columns are cleared before each case so that no rule from an earlier case
    // still applies. The failure message reads c.rules[0], so every case needs at least one rule.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            controls.get("LST_TOUCHES", 0).clear();
            controls.get("LST_TOUCHES", 1).clear();
            for (const Rule& r : c.rules)
                addRule(r.pattern, r.replacement);
            EXPECT_EQ(run(c.line, c.source), c.routed)
                << c.line << " from " << c.source << " with " << c.rules[0].pattern;
        }
    }
};

// A quoted pattern must match the whole line exactly, in the same letter case. A plain pattern or
// a {TCP_RX}-style prefix replaces every occurrence, so "banana" becomes "bbnbnb", but only for
// lines from that source. RX_DATA is the line before the rule: "xab" with "ab" → "RX_DATA!" gives
// "x" + "xab!". An _ELSE rule compares the line's text with the received line, so "a"→"b"→"a"
// still counts as unchanged.
TEST_F(RulePhaseTest, PatternKinds) {
    check({
        {{{"\"ABC\"", "X"}}, "ABC", "COM", "X"},
        {{{"\"ABC\"", "X"}}, "ABCD", "COM", "ABCD"},
        {{{"\"ABC\"", "X"}}, "abc", "COM", "abc"},
        {{{"{START_WITH}ID", "X"}, {"{ALL_RX_ELSE}", "Y"}}, "ID5", "COM", "X"},
        {{{"{START_WITH}ID", "X"}, {"{ALL_RX_ELSE}", "Y"}}, "Q", "COM", "Y"},
        {{{"{start_with}ID", "X"}}, "ID5", "COM", "X"}, // rule keywords in any letter case
        {{{"{START_WITH}{ASCII:2}", "S"}}, "\x02xy", "COM", "S"},
        {{{"{START_WITH}{ASCII:2}", "S"}}, "x\x02", "COM", "x\x02"},
        {{{"{IN_STRING}{ASCII:2}", "I"}}, "\x02xy", "COM", "\x02xy"},
        {{{"{IN_STRING}{ASCII:2}", "I"}}, "a{ASCII:2}b", "COM", "I"},
        {{{"{IN_STRING}GROSS", "[RX_DATA]"}}, "12 GROSS", "COM", "[12 GROSS]"},
        {{{"{LEN,5}", "L"}}, "abcde", "COM", "L"},
        {{{"{LEN,5}", "L"}}, "abcd", "COM", "abcd"},
        {{{"{LEN,123}", "L"}}, "abcdefghijkl", "COM", "L"},
        {{{"{TCP_RX}", "T:RX_DATA"}}, "abc", "TCP", "T:abc"},
        {{{"{TCP_RX}", "T:RX_DATA"}}, "abc", "COM", "abc"},
        {{{"{TCP_RX}a", "b"}}, "banana", "TCP", "bbnbnb"},
        {{{"{TCP_RX}a", "b"}}, "banana", "USB", "banana"},
        {{{"{tcp_rx}a", "b"}}, "banana", "TCP", "bbnbnb"},
        {{{"{IN_SARNOTH_001}7", "W=RX_DATA"}}, "ID 7 GROSS 1250 KG 3", "COM", "W=1250"},
        {{{"{IN_SARNOTH_001}7", "W=RX_DATA"}}, "ID 8 GROSS 1250 KG 3", "COM", "ID 8 GROSS 1250 KG 3"},
        {{{"{IN_SARNOTH_001}7", " RX_DATA "}}, "7 12.5 kg 1", "COM", "125"}, // the point is dropped; trimmed
        {{{"{ALL_RX}", "[RX_DATA]"}}, "abc", "KB", "[abc]"},
        {{{",", ";"}}, "a,b,c", "COM", "a;b;c"},
        {{{"{ASCII:44}", ";"}}, "a,b", "COM", "a;b"},
        {{{"ab", "RX_DATA!"}}, "xab", "COM", "xxab!"}, // RX_DATA: the line before this rule
        {{{"{SERIAL_RX}", "S(RX_DATA)"}, {"{SERIAL_RX_ELSE}", "E"}}, "v", "COM", "S(v)"},
        {{{"{SERIAL_RX_ELSE}", "E"}}, "v", "COM", "E"},
        {{{"{SERIAL_RX_ELSE}", "E"}}, "v", "TCP", "v"},
        {{{"{BUTTON_RX}", "B"}}, "v", "BUT", "B"},
        {{{"{FILE_RX}", "F"}}, "v", "FIL", "F"},
        {{{"{KB_RX}", "K"}}, "v", "KB", "K"},
        {{{"{USB_RX}", "U"}}, "v", "USB", "U"},
        {{{"{PLUGIN_RX}", "P"}}, "v", "TCPVSP", "P"},
        {{{"{PLUGIN_RX}", "P"}}, "v", "tcpvsp", "v"}, // source ids compare exactly
        // An _ELSE rule sees a line changed and changed back as unchanged.
        {{{"a", "b"}, {"b", "a"}, {"{ALL_RX_ELSE}", "E"}}, "a", "COM", "E"},
        {{{"a", "b"}, {"{ALL_RX_ELSE}", "E"}}, "a", "COM", "b"},
    });
}

// On an empty line no whole-line, substring or source rule fires, and nothing reaches the router
// (routed() is false).
TEST_F(RulePhaseTest, EmptyLinesStayEmpty) {
    addRule("{ALL_RX}", "[RX_DATA]");
    addRule(",", ";");
    addRule("{TCP_RX}", "T");
    run("", "TCP");
    EXPECT_FALSE(routed());
    // "{LEN,0}" is the one that fires on an empty line.
    addRule("{LEN,0}", "zero");
    EXPECT_EQ(run("", "TCP"), "zero");
}

TEST_F(RulePhaseTest, SarnothRuleWritesItsDebugEntry) {
    addRule("{in_sarnoth_001}7", "W=RX_DATA");
    run("ID 7 GROSS 1250 KG 3", "COM");
    // The debug entry spells the pattern's keyword in upper case, although the rule wrote it in
    // lower case.
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"{IN_SARNOTH_001}7"});
}

// "12.5\r\n" is six characters, so {LEN,6} matches before code 13 is removed. If removal ran
// first, the line would have five characters and the rule would not fire; the "\n" is kept.
TEST_F(RulePhaseTest, RemovalComesAfterTheRules) {
    controls.get("LST_REMOVE_CAR").addItem("13");
    addRule("{LEN,6}", "six:RX_DATA");
    EXPECT_EQ(run("12.5\r\n", "COM"), "six:12.5\n");
}

// Entries are read as numbers rounded half to even, so "66.5" removes 66. Non-numeric, empty and
// out-of-range entries remove nothing, not even NUL: "ABC\0," keeps C, NUL and the comma.
TEST_F(RulePhaseTest, RemovalListEntries) {
    Control& list = controls.get("LST_REMOVE_CAR");
    for (const char* e : {"65", "66.4", "66.5", "abc", "300", "-1", ""})
        list.addItem(e);
    // 65 and 66 (66.4 and the even neighbour of 66.5) go; the rest are no codes.
    EXPECT_EQ(run(std::string("ABC\x00\x2C", 5), "COM"), std::string("C\x00\x2C", 3));
}

// The frame is 12 bytes with key 0x16 at offset 1 and the digits 1,2,3,4,5 at offsets 5,6,8,9,10.
// RX_DATA already reads as the decoded weight, so the line becomes "W=12.345 12.345", while
// ORI_STR_ULTRASHIP holds the raw frame.
TEST_F(RulePhaseTest, ScaleFrameStepKeepsTheRawFrame) {
    const std::string frame = std::string("\x02\x16xyz\x01\x02.\x03\x04\x05\r", 12);
    addRule("{SERIAL_RX}", "W=RX_DATA {CNV_ULTSHIPU2[x]}");
    addKeyword("{CNV_ULTSHIPU2[", [this](KeywordCall& k) { k.replace(ULTSHIP_DECODE(state.ORI_STR_ULTRASHIP)); });
    EXPECT_EQ(run(frame, "COM"), "W=12.345 12.345");
    EXPECT_EQ(state.ORI_STR_ULTRASHIP, frame);
    // A serial whole-line rule without the decoder forgets the frame; other sources leave it.
    controls.get("LST_TOUCHES", 1).setItem(0, "RX_DATA");
    run("abc", "TCP");
    EXPECT_EQ(state.ORI_STR_ULTRASHIP, frame);
    run("abc", "COM");
    EXPECT_EQ(state.ORI_STR_ULTRASHIP, "");
}

// The lambda builds 12 'x' bytes with the key at offset 1 and the digits at 5,6,8,9,10, then cuts
// the frame to the given length. Shorter frames lose their tail digits: length 8 gives "12.". A
// byte not found in the key's row drops out: 200 gives "1.345". With key 0, row 0 puts
// 23,20,21,18,19 at indexes 1 to 5, which gives "12.345".
TEST(ScaleFrameDecoder, DecodesFrames) {
    auto frame = [](int key, std::vector<int> digits, size_t length = 12) {
        std::string f(12, 'x');
        f[1] = static_cast<char>(key);
        const size_t at[] = {5, 6, 8, 9, 10};
        for (size_t i = 0; i < digits.size(); ++i)
            f[at[i]] = static_cast<char>(digits[i]);
        f.resize(length);
        return f;
    };
    struct Case {
        std::string frame;
        const char* weight;
    } cases[] = {
        {frame(22, {1, 2, 3, 4, 5}), "12.345"},
        {frame(0, {23, 20, 21, 18, 19}), "12.345"},
        {frame(22, {1, 2, 3}, 9), "12.3"},
        {frame(22, {1, 2, 3}, 8), "12."},
        {frame(22, {1, 2}, 7), "12"},
        {frame(22, {1, 2}, 5), ""},
        {frame(22, {1, 200, 3, 4, 5}), "1.345"},
        {frame(255, {1 ^ 255 ^ 22, 9 ^ 255 ^ 22, 0 ^ 255 ^ 22, 0 ^ 255 ^ 22, 7 ^ 255 ^ 22}), "19.007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ULTSHIP_DECODE(c.frame), c.weight);
}

// A row lists ten byte values, and a digit is the index of the byte in the row. 31 is tenth in row
// 0, so it gives "9". 10 is not in row 22, so it gives "".
TEST(ScaleFrameDecoder, TableRows) {
    EXPECT_EQ(ultshipRow(0), "22,23,20,21,18,19,16,17,30,31,");
    EXPECT_EQ(ultshipRow(22), "0,1,2,3,4,5,6,7,8,9,");
    EXPECT_EQ(ULTSHIP_DIGIT(31, ultshipRow(0)), "9");
    EXPECT_EQ(ULTSHIP_DIGIT(10, ultshipRow(22)), "");
}

} // namespace
