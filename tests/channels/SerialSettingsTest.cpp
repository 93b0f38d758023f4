// The rules of the serial settings boxes and how the timeout and end-character texts are read.
#include "channels/SerialSettings.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SerialSettings, SettingsTextTakesTheFirstLetterOfTheParity) {
    EXPECT_EQ(serialSettingsText("9600", "None", "8", "1"), "9600,N,8,1");
    EXPECT_EQ(serialSettingsText("9600", "Space", "7", "2"), "9600,S,7,2");
    EXPECT_EQ(serialSettingsText("115200", "Mark", "5", "1"), "115200,M,5,1");
}

// Each case pairs a box's leave filter with a typed text and the text the box keeps: "COM12" keeps
// "12", "usbscale" stays whole, and an end-character code above 255 or not a number leaves the box
// empty.
TEST(SerialSettings, BoxesKeepOnlyTheirCharactersWhenLeft) {
    struct Case {
        std::string (*filter)(std::string_view);
        const char* text;
        const char* kept;
    } cases[] = {
        {portTextOnLeave, "COM12", "12"},
        {portTextOnLeave, " 3 ", "3"},
        {portTextOnLeave, "usbscale", "usbscale"},
        {portTextOnLeave, "my USB port 4", "my USB port 4"},
        {timeoutTextOnLeave, " 999.5s", "999.5"},
        {timeoutTextOnLeave, "0,2", "02"},
        {etxTextOnLeave, "13", "13"},
        {etxTextOnLeave, "#255", "255"},
        {etxTextOnLeave, "256", ""}, // no such character: refused
        {etxTextOnLeave, "abc", ""},
    };
    // Streaming the input text names the failing case, since every case runs through the same
    // assertion.
    for (const Case& c : cases)
        EXPECT_EQ(c.filter(c.text), c.kept) << c.text;
}

TEST(SerialSettings, KeysTypedIntoTheBoxes) {
    // A comma typed into the timeout box becomes a decimal point; the end-character and baud boxes
    // answer 0 for a key they refuse.
    EXPECT_EQ(timeoutKey(','), '.');
    EXPECT_EQ(timeoutKey('5'), '5');
    EXPECT_EQ(etxKey(','), 0);
    EXPECT_EQ(etxKey('1'), '1');
    EXPECT_EQ(baudKey(','), 0);
    EXPECT_EQ(baudKey('9'), '9');
}

// Names match case-sensitively: "rts" and the empty text both give -1.
TEST(SerialSettings, HandshakingNames) {
    EXPECT_EQ(handshakingMode("None"), 0);
    EXPECT_EQ(handshakingMode("XonXoff"), 1);
    EXPECT_EQ(handshakingMode("Rts"), 2);
    EXPECT_EQ(handshakingMode("RtsXonXoff"), 3);
    EXPECT_EQ(handshakingMode("rts"), -1);
    EXPECT_EQ(handshakingMode(""), -1);
}

// endCharacterText trims spaces and empties codes past 255; endCharacter gives -1 for empty, over
// 255 or negative text.
TEST(SerialSettings, EndCharacterCodesOutsideOneByteAreRefused) {
    EXPECT_EQ(endCharacterText(" 13 "), "13");
    EXPECT_EQ(endCharacterText(""), "");
    EXPECT_EQ(endCharacterText("0"), "0");
    EXPECT_EQ(endCharacterText("256"), "");
    EXPECT_EQ(endCharacter("13"), 13);
    EXPECT_EQ(endCharacter(" 3 "), 3);
    EXPECT_EQ(endCharacter("255"), 255);
    EXPECT_EQ(endCharacter(""), -1);
    EXPECT_EQ(endCharacter("300"), -1);
    EXPECT_EQ(endCharacter("-1"), -1);
}

// f follows the digits written after the point, not the fraction's value: ".5" gives 5 and ".50"
// gives 50, while ".05" and ".005" both give 0.5.
TEST(SerialSettings, TimeoutModesAreReadFromTheText) {
    struct Case {
        const char* text;
        double p, m, f;
    } cases[] = {
        {".2", 0.2, 0, 2},
        {"1.5", 1.5, 1, 5},
        {"", 0, 0, 0},
        {"0", 0, 0, 0},
        {"999", 999, 999, 0},
        {"999.0", 999, 999, 0},
        {"999.5", 999.5, 999, 5},
        {"999.05", 999.05, 999, 0.5},
        {"999.005", 999.005, 999, 0.5},
        {"999.03", 999.03, 999, 0.3},
        {"999.50", 999.5, 999, 50},
        {"888.2", 888.2, 888, 2},
        {"888", 888, 888, 0},
    };
    for (const Case& c : cases) {
        const SerialTimeout t = readSerialTimeout(c.text);
        // EXPECT_DOUBLE_EQ allows a few units of rounding, so values such as 0.2 and 999.05
        // compare equal.
        EXPECT_DOUBLE_EQ(t.p, c.p) << c.text;
        EXPECT_DOUBLE_EQ(t.m, c.m) << c.text;
        EXPECT_DOUBLE_EQ(t.f, c.f) << c.text;
    }
}
