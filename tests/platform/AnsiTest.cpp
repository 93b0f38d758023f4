/*
 * Checks the conversion between the single-byte Windows code and Unicode: all 256 codes survive
 * both round trips, and a character without a code is refused.
 */
#include "platform/Ansi.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Ansi, EveryCodeSurvivesTheRoundTripThroughUnicode) {
    std::string all;
    // Every byte value from 0 to 255 goes in once, so any code that maps wrongly either way breaks
    // the equality.
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    EXPECT_EQ(qStringToAnsi(ansiToQString(all)), all);
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(all)), all);
}

TEST(Ansi, MapsTheWindowsRangeAndRefusesWhatHasNoCode) {
    EXPECT_EQ(ansiToUnicode(0x80), U'\u20AC'); // euro
    EXPECT_EQ(ansiToUnicode(0xE9), U'\u00E9'); // é
    EXPECT_EQ(ansiToUnicode(0x9C), U'\u0153'); // œ
    EXPECT_EQ(unicodeToAnsi(U'\u20AC'), 0x80);
    EXPECT_EQ(unicodeToAnsi(U'\u4E2D'), -1);
    EXPECT_EQ(utf8ToAnsi("\xE4\xB8\xAD"
                         "a"),
              "?a");
    EXPECT_EQ(utf8ToAnsi("\xE2\x82\xAC"
                         "5"),
              "\x80"
              "5");
}
