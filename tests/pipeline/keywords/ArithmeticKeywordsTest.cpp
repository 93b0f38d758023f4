#include "tests/pipeline/keywords/ValueStringNumberFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct ArithmeticKeywords : ValueStringNumberFixture {};

struct Case {
    const char* line;
    const char* expected;
};

TEST_F(ArithmeticKeywords, ComputeAndFormat) {
    const Case cases[] = {
        {"{DIVIDE[10,3]}", "3.33333333333333"}, // the general form: 15 significant digits
        {"{DIVIDE[6,2,0.]}", "3"},              // "3." loses its point
        {"{DIVIDE[1250,1000,0.000]}", "1.250"},
        {"{DIVIDE[-9,2]}", "-4.5"},
        {"{DIVIDE[1234.5,1,#,##0.0]}", "1235"}, // the separator ends the format at "#"
        {"{MULTIPLY[12kg,2]}", "24"},
        {"{MULTIPLY[-1.5,2]}", "-3"},
        {"{MULTIPLY[,3]}", "0"}, // an empty operand: "0"
        {"{MULTIPLY[3,]}", "0"},
        {"{ADD[1.5,2.25,0.00]}", "3.75"},
        {"{SUM[1.5,2.25,0.00]}", "3.75"},
        {"{ADD[5,-2]}", "3"},
        {"{SUB[-5,3]}", "2"}, // the first operand loses its minus sign
        {"{SUB[1,3]}", "-2"},
        {"[{ADD[,3]}]", "[]"},      // an empty operand: nothing
        {"{ADD[1 000,1]}", "1001"}, // the blank is not in the set
        {"{ADD[abc,1]}", "1"},      // nothing left reads as 0
        {"{ADD[1,2,\"total \"0]}", "total 3"},
        {"{ADD[1,2,  0  ]}", "3"}, // blanks around the result are removed
        {"{MULTIPLY[0.5,1,0%]}", "50%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.expected) << c.line;
}

TEST_F(ArithmeticKeywords, GroupingNeedsAnotherSeparator) {
    controls.setText("AFF_SEP", ";");
    const Case cases[] = {
        {"{DIVIDE[1234.5;1;#,##0.0]}", "1.234.5"}, // the group comma becomes a point too
        {"{ADD[1234.5;1;#,##0.0]}", "1,235.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.expected) << c.line;
}

TEST_F(ArithmeticKeywords, NonFiniteResultsGiveTheFilteredOperand) {
    const Case cases[] = {
        {"{DIVIDE[10,0,0.00]}", "10"},
        {"{DIVIDE[0,0]}", "0"},
        {"{DIVIDE[abc,0]}", "0"},
        {"{DIVIDE[-3kg,0]}", "-3"},
        {"{MULTIPLY[99999kg,1e308]}", "99999"}, // beyond the double range
        {"{ADD[7,1e308,0%]}", "7"},             // the format overflows
    };
    for (const Case& c : cases) {
        const std::string out = runConfig(c.line);
        EXPECT_EQ(out, c.expected) << c.line;
        EXPECT_EQ(out.find("inf"), std::string::npos);
        EXPECT_EQ(out.find("nan"), std::string::npos);
    }
    // A first operand beyond the double range.
    const std::string huge(309, '9');
    EXPECT_EQ(runConfig("{ADD[" + huge + ",1,0.00]}"), huge);
}

TEST_F(ArithmeticKeywords, DecimalCommaLocale) {
    locale.decimalSeparator = ",";
    locale.groupSeparator = ".";
    const Case cases[] = {
        {"{ADD[1.5,2.25,0.00]}", "3,75"},     // as the platform wrote it
        {"{MULTIPLY[1.5,2.5,0.00]}", "3.75"}, // divide and multiply write "."
        {"{DIVIDE[10,4]}", "2.5"},
        {"{DIVIDE[6,2,0.]}", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.expected) << c.line;
}

TEST_F(ArithmeticKeywords, RuleScalesADeviceValueAndEachYieldsOnce) {
    addRule("{SERIAL_RX}", "{DIVIDE[RX_DATA,1000,0.000]}");
    int yields = 0;
    setYieldHook([&] { ++yields; });
    EXPECT_EQ(run("1250", "COM"), "1.250");
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"{DIVIDE[1250,1000,0.000]}"});
    const int one = yields;
    yields = 0;
    EXPECT_EQ(run("1250{ADD[1,1]}{SUB[3,1]}", "BUT"), "125022");
    EXPECT_EQ(yields, one + 1);
}

} // namespace
