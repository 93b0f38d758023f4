// The main road end to end: a device on a serial port (a pseudo-terminal behind a symbolic link
// that CORVANE_COM1 names) sends a line, the real program types it into the focused target
// window; the device goes away and comes back as another pseudo-terminal, and lines arrive again.
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <unistd.h>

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

// A device without end character that sends faster than the target window takes keys: the
// program types at the target's pace and reads the port no faster, so the device is held back at
// the port (its kernel buffer fills) instead of the text piling up unread in the display's queues.
TEST(SerialMainRoad, ADeviceFasterThanTheTargetIsHeldBackAtThePort) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200",
                    [](ConfigFiles& files) { files.controls.setText("INP_COM_CFG_ETX", ""); });
    ASSERT_TRUE(road.start());
    const int fd = road.device().masterFd();
    const std::string part(4096, '7');
    qint64 took = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const ssize_t n = ::write(fd, part.data(), part.size());
        if (n > 0) {
            took += n;
            continue;
        }
        road.target().poll(50);
    }
    const qint64 typed = road.target().text().size();
    EXPECT_GT(typed, 0);
    // What the port may hold ahead of the typing: the piece being typed and the port's read
    // buffer (64 KiB each), the pseudo-terminal's own buffer and two batches of keys in flight.
    EXPECT_LT(took - typed, 3 * 64 * 1024) << "the port took " << took << " bytes, " << typed << " were typed";
}
