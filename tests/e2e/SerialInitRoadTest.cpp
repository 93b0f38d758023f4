// The serial initialisation file in the running program: at the open of its port the lines of
// INIT_SERIAL.TXT arrive at the device end, a brace line running its keyword.
#include "tests/support/SerialRoad.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace corvane::test;

TEST(SerialInitRoad, TheFileIsSentAtTheOpenAndItsBraceLineRuns) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    // LF line ends, as an editor here writes them.
    road.drive().write(QStringLiteral("CorvaneProduction.CFG/INIT_SERIAL.TXT"),
                       "MODE 2{ASCII:13}\n{TX_SERIAL[SPEED 9{ASCII:13}]}\nEND{ASCII:13}\n");
    ASSERT_TRUE(road.start());
    const std::string expected = "MODE 2\rSPEED 9\rEND\r";
    std::string got;
    QElapsedTimer t;
    t.start();
    while (got.size() < expected.size() && t.elapsed() < 30000)
        got += road.device().read(200);
    EXPECT_EQ(got.substr(0, expected.size()), expected);
}
