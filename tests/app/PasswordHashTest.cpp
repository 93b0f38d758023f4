#include "platform/Ansi.h"
#include "platform/PasswordHash.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PasswordHash, HashHasTheRecognisableFormAndAFreshSalt) {
    const std::string a = hashPassword("ZQX.MOVRANTELLISEN.KPT");
    const std::string b = hashPassword("ZQX.MOVRANTELLISEN.KPT");
    EXPECT_EQ(a.rfind("$pbkdf2-sha256$", 0), 0u) << a;
    EXPECT_TRUE(isPasswordHash(a));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("ZQX"), std::string::npos);
    EXPECT_EQ(a.find_first_of("\r\n "), std::string::npos);
}

TEST(PasswordHash, VerifiesTypedTextAgainstHashWithoutRegardToCase) {
    const std::string stored = hashPassword("qox");
    struct Case {
        const char* typed;
        bool match;
    } cases[] = {{"QOX", true}, {"qox", true}, {"QoX", true}, {"QO", false}, {"QOXX", false}, {" QOX", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(verifyPassword(c.typed, stored), c.match) << c.typed;
}

TEST(PasswordHash, AccentedLettersFoldToTheirCapitals) {
    EXPECT_EQ(upperCaseAnsi("abc\xE9\xFF\x9C\xF7\xDF"), "ABC\xC9\x9F\x8C\xF7\xDF");
    EXPECT_TRUE(verifyPassword("caf\xE9", hashPassword("CAF\xC9")));
}

TEST(PasswordHash, LegacyPlainValueStillVerifies) {
    struct Case {
        const char* typed;
        const char* stored;
        bool match;
    } cases[] = {
        {"zqx.movrantellisen.kpt", "ZQX.MOVRANTELLISEN.KPT", true},
        {"ZQX.MOVRANTELLISEN.KPT", "zqx.movrantellisen.kpt", true},
        {"ZQX", "ZQX.MOVRANTELLISEN.KPT", false},
        {"", "", false},
        {"x", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(isPasswordHash(c.stored)) << c.stored;
        EXPECT_EQ(verifyPassword(c.typed, c.stored), c.match) << c.typed << " / " << c.stored;
    }
}

TEST(PasswordHash, MalformedHashesAreNotHashes) {
    const std::string good = hashPassword("A");
    const std::string salt = good.substr(good.find('$', 16) + 1);
    const char* bad[] = {
        "$pbkdf2-sha256$",
        "$pbkdf2-sha256$abc$AAAA$AAAA",
        "$pbkdf2-sha256$1000$AAAA",
        "$pbkdf2-sha256$0$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
        "$pbkdf2-sha256$99999999$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
        "$pbkdf2-sha256$1000$!!!!$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
        "$pbkdf2-sha256$1000$AAAAAAAAAAAAAAAAAAAAAA==$AAAA",
    };
    for (const char* b : bad)
        EXPECT_FALSE(isPasswordHash(b)) << b;
    // A hash whose digest was altered no longer verifies.
    std::string altered = good;
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(isPasswordHash(altered));
    EXPECT_FALSE(verifyPassword("A", altered));
    EXPECT_TRUE(verifyPassword("a", good));
}

} // namespace
} // namespace corvane
