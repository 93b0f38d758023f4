#include "platform/PasswordHash.h"
#include "platform/Ansi.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>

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
    } cases[] = {{"QOX", true},   {"qox", true},   {"QoX", true}, {"QO", false},
                 {"QOXX", false}, {" QOX", false}, {"", false}};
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
        "$pbkdf2-sha256$1000001$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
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

// A value with the hash's mark that this version cannot read (a file of a newer version, a damaged
// line) is no plain password: not even its own text matches it, and it is never hashed anew as
// a word.
TEST(PasswordHash, UnreadableHashesAreNeverTakenForPlainPasswords) {
    const std::string good =
        "$pbkdf2-sha256$200000$AQIDBAUGBwgJCgsMDQ4PEA==$Z6FQkgitVIBZA5yNkUKHF6lO9JpUbk4QJLnXSFvwR9I=";
    ASSERT_TRUE(isPasswordHash(good));
    const struct Case {
        const char* what;
        std::string stored;
    } cases[] = {
        {"rounds past the bound",
         "$pbkdf2-sha256$1000001$AQIDBAUGBwgJCgsMDQ4PEA==$Z6FQkgitVIBZA5yNkUKHF6lO9JpUbk4QJLnXSFvwR9I="},
        {"bad base64", "$pbkdf2-sha256$200000$AQIDBAUGBwgJCgsMDQ4PEA==$Z6FQkgitVIBZA5yN!UKHF6lO9JpUbk4QJLnXSFvwR9I="},
        {"a short salt", "$pbkdf2-sha256$200000$AQIDBAUGBwg=$Z6FQkgitVIBZA5yNkUKHF6lO9JpUbk4QJLnXSFvwR9I="},
        {"cut short", good.substr(0, 40)},
        {"the mark alone", "$pbkdf2-sha256$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(isPasswordHash(c.stored));
        EXPECT_TRUE(isUnreadablePasswordHash(c.stored));
        EXPECT_FALSE(isPlainPassword(c.stored));
        EXPECT_FALSE(verifyPassword(c.stored, c.stored));
        EXPECT_FALSE(verifyPassword("SECRET", c.stored));
        EXPECT_FALSE(needsRehash(c.stored));
        EXPECT_FALSE(storesPublicWord(c.stored, c.stored));
    }
    EXPECT_FALSE(isUnreadablePasswordHash(good));
    EXPECT_FALSE(isUnreadablePasswordHash("SECRET"));
    EXPECT_FALSE(isUnreadablePasswordHash(""));
    EXPECT_TRUE(isPlainPassword("SECRET"));
    EXPECT_FALSE(isPlainPassword(""));
}

// Hashes written by an older version (2,000 rounds) and by this one (the rounds in each hash),
// computed outside the program: both verify, the older one asks to be hashed anew, and a new hash
// takes at least 100,000 rounds.
TEST(PasswordHash, OlderAndCurrentHashesVerifyAndTheOlderAsksToBeHashedAnew) {
    const std::string older =
        "$pbkdf2-sha256$2000$AQIDBAUGBwgJCgsMDQ4PEA==$OwivI+Dfcxq0IheJp2Pju4O6PbaUeso8lnOcRKrznAU=";
    const std::string current =
        "$pbkdf2-sha256$200000$AQIDBAUGBwgJCgsMDQ4PEA==$Z6FQkgitVIBZA5yNkUKHF6lO9JpUbk4QJLnXSFvwR9I=";
    const std::string fresh = hashPassword("secret");
    struct Case {
        const std::string* stored;
        const char* typed;
        bool match;
        bool rehash;
    } cases[] = {
        {&older, "secret", true, true},    {&older, "SECRET", true, true},      {&older, "secre", false, true},
        {&current, "Secret", true, false}, {&current, "secrets", false, false}, {&fresh, "SECRET", true, false},
        {&fresh, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.stored + " / " + c.typed);
        EXPECT_TRUE(isPasswordHash(*c.stored));
        EXPECT_EQ(verifyPassword(c.typed, *c.stored), c.match);
        EXPECT_EQ(needsRehash(*c.stored), c.rehash);
    }
    EXPECT_GE(passwordHashRounds(), 100000);
    EXPECT_EQ(fresh.rfind("$pbkdf2-sha256$" + std::to_string(passwordHashRounds()) + "$", 0), 0u) << fresh;
    // A plain value of an older file asks to be hashed; an empty one is nothing to hash.
    EXPECT_TRUE(needsRehash("SECRET"));
    EXPECT_FALSE(needsRehash(""));
}

// A default word is no secret: whether a stored value holds it is answered (and remembered)
// for hashes old and new and for plain values; a stored secret is never taken for it.
TEST(PasswordHash, StoredPublicWordsAreToldApartFromSecrets) {
    const std::string olderQox =
        "$pbkdf2-sha256$2000$AQIDBAUGBwgJCgsMDQ4PEA==$HJ6m/jOOs5FLPZNIbARvp4Jbkdlsqrmu90RIrZrzpO0=";
    const std::string newQox = hashPassword("QOX");
    const std::string secret = hashPassword("LEAVE");
    struct Case {
        std::string stored;
        bool holds;
    } cases[] = {{olderQox, true}, {newQox, true}, {secret, false}, {"qox", true}, {" qox", false}, {"", false}};
    for (int round = 0; round < 2; ++round) // the second time from memory
        for (const Case& c : cases)
            EXPECT_EQ(storesPublicWord(c.stored, "QOX"), c.holds) << c.stored << " round " << round;
    // A default word hashed as one: a hash like any other, known to hold its word.
    const std::string known = hashPublicWord("qox");
    EXPECT_TRUE(isPasswordHash(known));
    EXPECT_TRUE(verifyPassword("QOX", known));
    EXPECT_TRUE(storesPublicWord(known, "QOX"));
    EXPECT_FALSE(storesPublicWord(known, "LEAVE"));
}

// The derivation is the standard PBKDF2-HMAC-SHA256 of the upper-case password: a hash made by
// Qt's own derivation verifies, for short and long passwords (a key longer than SHA-256's block
// is hashed first), one round and many.
TEST(PasswordHash, DerivationIsTheStandardOne) {
    const QByteArray salt = QByteArrayLiteral("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10");
    const std::string accented = "caf\xe9";
    for (const std::string& password :
         {std::string(""), std::string("secret"), std::string(64, 'k'), std::string(100, 'x') + "y", accented}) {
        for (const int iterations : {1, 2, 2000}) {
            const std::string upper = upperCaseAnsi(password);
            const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
                QCryptographicHash::Sha256, QByteArray(upper.data(), static_cast<qsizetype>(upper.size())), salt,
                iterations, 32);
            const std::string stored = "$pbkdf2-sha256$" + std::to_string(iterations) + "$" +
                                       salt.toBase64().toStdString() + "$" + hash.toBase64().toStdString();
            SCOPED_TRACE(password + " / " + std::to_string(iterations));
            if (!password.empty()) {
                EXPECT_TRUE(verifyPassword(password, stored));
            }
            EXPECT_FALSE(verifyPassword(password + "z", stored));
        }
    }
}

} // namespace
} // namespace corvane
