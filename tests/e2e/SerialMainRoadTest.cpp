// The main road end to end: a device on a serial port (a pseudo-terminal behind a symbolic link
// that CORVANE_COM1 names) sends a line, the real program types it into the focused target
// window; the device goes away and comes back as another pseudo-terminal, and lines arrive again.
#include "tests/support/SerialRoad.h"

#include <gtest/gtest.h>

using namespace corvane::test;

TEST(SerialMainRoad, ALineFromTheDeviceIsTypedAndTheDeviceMayComeBack) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    ASSERT_TRUE(road.start());

    // The port opens as the program loads its configuration; a line written before that waits
    // in the device and is read at the open.
    ASSERT_TRUE(road.device().write("4006381333931\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931\n"), 30000), QStringLiteral("4006381333931\n"));

    ASSERT_TRUE(road.replug());
    // Written while the program still retries the port: it waits in the new device.
    ASSERT_TRUE(road.device().write("5012345678900\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931\n5012345678900\n"), 30000),
              QStringLiteral("4006381333931\n5012345678900\n"));
}
