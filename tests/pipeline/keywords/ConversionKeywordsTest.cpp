/*
 * Checks the number-base, hex, byte-order, rounding, postage-value and card-reader conversion
 * keywords as whole configuration lines. frame() builds fixed-length byte strings so that each
 * reader format gets its bytes at exact positions. The tests also show that a rejected reader
 * frame empties the whole line while still being logged, that CNV_ULTSHIPU2 reads a frame kept in
 * the fixture state instead of its argument, and how many cooperative yields each keyword adds.
 */
#include "tests/pipeline/keywords/ValueStringNumberFixture.h"

#include <algorithm>
#include <initializer_list>

using namespace corvane;
using namespace corvane::test;

namespace {

struct ConversionKeywords : ValueStringNumberFixture {};

struct Case {
    std::string line;
    std::string expected;
};

// A frame of the given byte codes; positions not given are filled with "A".
std::string frame(size_t length, std::initializer_list<std::pair<size_t, int>> at) {
    // Positions are 1-based, so frame(4, {{2, 66}}) puts byte 66 at index 1 and "A" in the other
    // three places.
    std::string f(length, 'A');
    for (const auto& [pos, code] : at)
        f[pos - 1] = static_cast<char>(code);
    return f;
}

// CNV_FROMBASE is case-sensitive up to base 42 and gives 0 for any digit outside the base, as "ff"
// in base 16 and "19" in base 8 show. CNV_HEXTOASCII writes each hex pair as a three-digit decimal
// code and reads a lone last digit by itself. ROUND_USPS rounds any fraction up. CNV_PITNBOW reads
// only the digits, divides by 3200 and cuts to two decimals: 12345 / 3200 = 3.857 gives "3.85".
TEST_F(ConversionKeywords, NumbersAndHexTexts) {
    const Case cases[] = {
        {"{CNV_TOBASE[255,16]}", "FF"},
        {"{CNV_TOBASE[10]}", "1010"}, // base 2
        {"{CNV_TOBASE[5,1]}", "101"}, // a base below 2 is 2
        {"{CNV_TOBASE[12abc,10]}", "12"},
        {"{CNV_TOBASE[]}", "0"},
        {"{CNV_TOBASE[35,99]}", "Z"},
        // Beyond base 36 the digits go on with the characters after "Z" (code 55 + d).
        {"{CNV_TOBASE[100,40]}", "2K"},
        {"{CNV_TOBASE[36,37]}", "["},
        {"{CNV_TOBASE[200,201]}", "\xFF"},
        {"{CNV_TOBASE[201,201]}", "10"},
        {"{CNV_FROMBASE[2K,40]}", "100"},
        {"{CNV_FROMBASE[\xFF,201]}", "200"},
        {"{CNV_FROMBASE[a,43]}", "42"}, // a lower-case letter is a digit of a large base
        {"{CNV_FROMBASE[a,42]}", "0"},
        // No character is a digit of a base above 201: both give the empty text.
        {"{CNV_TOBASE[100,202]}", ""},
        {"{CNV_FROMBASE[2K,202]}", ""},
        {"{CNV_TOBASE[100,1e9]}", ""},
        {"{CNV_FROMBASE[FF,16]}", "255"},
        {"{CNV_FROMBASE[ff,16]}", "0"},
        {"{CNV_FROMBASE[101]}", "5"},
        {"{CNV_FROMBASE[19,8]}", "0"},
        {"{CNV_FROMBASE[FFFFFFFFFFFFFF,16]}", "72057594037927936"}, // whole digits, no exponent
        {"{CNV_HEXTOASCII[414243]}", "065066067"},
        {"{CNV_HEXTOASCII[41F]}", "065015"},
        {"{CNV_HEXTOASCII[]}", ""},
        {"{CNV_BYTE[0,AB]}", "4142"},
        {"{CNV_BYTE[1,AB]}", "4241"},
        {"{CNV_BYTE[0,A,B]}", "412C42"},
        {"{CNV_BYTE[0,\n]}", "0A"},
        {"{CNV_BYTE[]}", ""},
        {"{ROUND_USPS[2.1]}", "3"},
        {"{ROUND_USPS[2.0]}", "2"},
        {"{ROUND_USPS[2.]}", "2"},
        {"{ROUND_USPS[.5]}", "1"},
        {"{ROUND_USPS[2]}", "2"},
        {"[{ROUND_USPS[ 2 ]}]", "[ 2 ]"},
        {"{ROUND_USPS[-2.5]}", "-1"},
        {"{CNV_PITNBOW[3200]}", "1.00"},
        {"{CNV_PITNBOW[12345]}", "3.85"},
        {"{CNV_PITNBOW[W 100000 g]}", "31.25"},
        {"{CNV_PITNBOW[31]}", "0.00"},
        {"{CNV_PITNBOW[]}", "0.00"},
        {"{CNV_AWID[3DD9370,1]}", "12345678"},
        {"{CNV_AWID[3dd9370]}", "45678"},
        {"{CNV_AWID[3D-D9 370,1]}", "12345678"}, // other characters are skipped
        {"{CNV_AWID[]}", "00000"},
        {"{CNV_AWID[3D,1]}", "06100000"}, // bits missing at the end: shorter slices
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig(c.line), c.expected) << c.line;
}

// Under separator ";", CNV_BYTE still splits only at its first comma, so its text field is "B",
// while CNV_TOBASE splits on ";" as usual.
TEST_F(ConversionKeywords, ByteSplitsAtTheFirstCommaWhateverTheSeparator) {
    controls.setText("AFF_SEP", ";");
    EXPECT_EQ(runConfig("{CNV_BYTE[1;A,B]}"), "42");
    EXPECT_EQ(runConfig("{CNV_TOBASE[255;16]}"), "FF");
}

// The "ID:" prefix shows that the text around the keyword survives. CNV_BIOSCRYPT reads bytes 13
// to 16 lowest first: 57 + 48 × 256 = 12345, and 1 + 1 × 16777216 = 16777217. CNV_SCHLAGE reads
// packed decimal digits from byte 16, where 0x12 0x34 0x56 give 123456.
TEST_F(ConversionKeywords, ReaderFrames) {
    const Case cases[] = {
        {"{CNV_BIOSCRYPT[" + frame(16, {{13, 57}, {14, 48}, {15, 0}, {16, 0}}) + "]}", "12345"},
        {"{CNV_BIOSCRYPT[" + frame(20, {{13, 1}, {14, 0}, {15, 0}, {16, 1}}) + "]}", "16777217"},
        {"{CNV_BIOSCRYPT[" + frame(14, {{13, 57}, {14, 48}}) + "]}", "12345"}, // short: absent bytes are 0
        {"{CNV_BLUEPRINT[" +
             frame(13,
                   {{1, 64}, {2, 17}, {3, 57}, {4, 48}, {5, 0}, {6, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 97}, {13, 10}}) +
             "]}",
         "12345"},
        {"{CNV_SCHLAGE[" +
             frame(23, {{16, 0}, {17, 18}, {18, 52}, {19, 86}, {20, 255}, {21, 255}, {22, 255}, {23, 255}}) + "]}",
         "123456"},
        // Sixteen packed digits: more than a double holds exactly.
        {"{CNV_SCHLAGE[" +
             frame(23,
                   {{16, 0x99}, {17, 0x99}, {18, 0x99}, {19, 0x99}, {20, 0x99}, {21, 0x99}, {22, 0x99}, {23, 0x99}}) +
             "]}",
         "9999999999999999"},
        {"{CNV_SCHLAGE[" +
             frame(23,
                   {{16, 0x98}, {17, 0x76}, {18, 0x54}, {19, 0x32}, {20, 0x10}, {21, 0x98}, {22, 0x76}, {23, 0x55}}) +
             "]}",
         "9876543210987655"},
        {"{CNV_SCHLAGE[" + frame(18, {{16, 0x12}, {17, 0x34}, {18, 0x56}}) + "]}", "123456"}, // short frame
        {"{CNV_SCHLAGE[" +
             frame(23, {{16, 0x12}, {17, 0xE5}, {18, 255}, {19, 255}, {20, 255}, {21, 255}, {22, 255}, {23, 255}}) +
             "]}",
         "1200000"}, // "12E5" reads with its exponent
    };
    for (const Case& c : cases)
        EXPECT_EQ(runConfig("ID:" + c.line), "ID:" + c.expected) << c.expected;
}

// The rejected cases are a zero BIOSCRYPT id, a frame that is too short, a changed second
// BLUEPRINT byte, zero id bytes, and all-zero SCHLAGE digits. Each leaves an empty line that is
// never routed.
TEST_F(ConversionKeywords, RejectedFramesEmptyTheWholeLine) {
    const std::string blueprint =
        frame(13, {{1, 64}, {2, 17}, {3, 57}, {4, 48}, {5, 0}, {6, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 97}, {13, 10}});
    std::string wrongSecond = blueprint;
    wrongSecond[1] = 18;
    std::string noId = blueprint;
    noId[2] = noId[3] = 0;
    const std::string lines[] = {
        "ID:{CNV_BIOSCRYPT[" + frame(16, {{13, 0}, {14, 0}, {15, 0}, {16, 0}}) + "]}",
        "ID:{CNV_BIOSCRYPT[short]}",
        "ID:{CNV_BLUEPRINT[" + wrongSecond + "]}",
        "ID:{CNV_BLUEPRINT[" + noId + "]}",
        "ID:{CNV_BLUEPRINT[" + blueprint.substr(0, 12) + "]}", // fewer than 13 characters
        "ID:{CNV_SCHLAGE[" +
            frame(23, {{16, 0}, {17, 0}, {18, 255}, {19, 255}, {20, 255}, {21, 255}, {22, 255}, {23, 255}}) + "]}",
        "ID:{CNV_SCHLAGE[short]}",
    };
    for (const std::string& line : lines) {
        // Routing and the debug list are cleared so each line's checks see only its own entries.
        pipeline.routed.clear();
        controls.get("LST_DEBUG").clear();
        EXPECT_EQ(runConfig(line), "") << line;
        EXPECT_FALSE(routed()) << line;
        // The debug log still shows the rejected frame (code 0 as "?").
        std::string shown = line;
        std::replace(shown.begin(), shown.end(), '\0', '?');
        EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{shown});
    }
}

// The argument is ignored and the frame comes from state.ORI_STR_ULTRASHIP. When that state is
// empty, the keyword gives nothing.
TEST_F(ConversionKeywords, ScaleFrameKeptByTheRulePhase) {
    state.ORI_STR_ULTRASHIP = frame(12, {{2, 22}, {6, 1}, {7, 2}, {8, 0}, {9, 3}, {10, 4}, {11, 5}});
    EXPECT_EQ(runConfig("W{CNV_ULTSHIPU2[anything]}kg"), "W12.345kg");
    state.ORI_STR_ULTRASHIP.clear();
    EXPECT_EQ(runConfig("W{CNV_ULTSHIPU2[]}kg"), "Wkg");
}

TEST_F(ConversionKeywords, DebugEntryAndYields) {
    int yields = 0;
    setYieldHook([&] { ++yields; });
    EXPECT_EQ(runConfig("W:{CNV_TOBASE[10,2]}kg"), "W:1010kg");
    EXPECT_EQ(debugEntries("CMD:"), std::vector<std::string>{"W:{CNV_TOBASE[10,2]}kg"});
    // CNV_TOBASE yields once itself, so subtracting 1 leaves the yields the pipeline makes for any
    // line.
    const int base = yields - 1; // the pipeline's own yields
    // Five of the conversion keywords yield once each; the others not at all.
    yields = 0;
    runConfig("{CNV_FROMBASE[1]}{CNV_HEXTOASCII[41]}{CNV_BYTE[0,A]}{ROUND_USPS[1.5]}{CNV_TOBASE[1]}");
    EXPECT_EQ(yields, base + 5);
    yields = 0;
    runConfig("{CNV_PITNBOW[1]}{CNV_AWID[1]}{CNV_ULTSHIPU2[]}");
    EXPECT_EQ(yields, base);
}

} // namespace
