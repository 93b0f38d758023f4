/*
 * Checks CRYPT_TXT both ways: kScramble adds 17 to each byte modulo 256 and writes it as two
 * upper-case hex digits, while directions 0 and 5 read such pairs back, adding nothing for a pair
 * that is not upper-case hex or for a lone last digit.
 */
#include "pipeline/LineScrambler.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(LineScrambler, EveryByteComesBack) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string scrambled = CRYPT_TXT(all, kScramble);
    // Each input byte becomes two digits, so 256 bytes give 512 characters.
    EXPECT_EQ(scrambled.size(), 512u);
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(CRYPT_TXT(scrambled, 0), all);
}

TEST(LineScrambler, KnownFormsAndBadPairs) {
    struct Case {
        const char* text;
        int direction;
        std::string expected;
    };
    const Case cases[] = {
        {"", kScramble, ""},
        {"", 0, ""},
        {"A", kScramble, "52"},    // 65 + 17 = 82
        {"\xFF", kScramble, "10"}, // 255 + 17 wraps to 16
        {"52", 0, "A"},
        {"5253", 5, "AB"}, // any direction but -1 unscrambles
        {"52a3", 0, "A"},  // lower case adds nothing
        {"52G3", 0, "A"},
        {"525", 0, "A"}, // a lone last character adds nothing
        {"10", 0, "\xFF"},
        {"00", 0, std::string(1, static_cast<char>(256 - 17))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRYPT_TXT(c.text, c.direction), c.expected) << c.text << " " << c.direction;
}
