// The value, string, arithmetic and conversion keywords in the running program: a device line
// carrying commands is typed into the target window with the commands' results.
#include "tests/support/SerialRoad.h"

#include <gtest/gtest.h>

using namespace corvane::test;

TEST(KeywordRoad, CommandsInADeviceLineAreTypedAsTheirResults) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("W{DIVIDE[1250,1000,0.000]}{STRING_RIGHT[ABCDEF,2]}{CNV_TOBASE[255,16]}\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("W1.250EFFF\n"), 30000), QStringLiteral("W1.250EFFF\n"));
}
