// The serial output end to end, where a watched file meets a device that goes away or is shared
// with other inputs' lines, and where a TCP peer stops reading: the real program, its port on a
// pseudo-terminal whose far end is a device read at a set pace by the test.
#include "tests/support/SerialOutputRoad.h"
#include "tests/support/Atspi.h"
#include "tests/support/SerialRoad.h"

#include <csignal>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {
const std::string kCaption = kMainCaption;
const std::string kPassword = kUnlockPassword;
} // namespace

// The device goes away in the middle of a watched file and comes back at the same name 5 s later:
// the file waits for it (its port is closed, so it has no room), is deleted only once the device
// has every line, and every line reaches the device once, whole, in order.
TEST(SerialOutputRoad, ADeviceThatComesBackWithinThirtySecondsGetsEveryLineOnce) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
    // Far more than the port's buffer and the file's share hold.
    const std::vector<std::string> lines = numberedLines(2000, 50);
    std::string received;
    auto device = std::make_unique<PacedDevice>(road.device().masterFd(), 4000);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    putWhole(in, fileText(lines));
    ASSERT_TRUE(waitUntil([&] { return device->size() >= 4000; }, 60000));

    // Switched off: the line held first, so what the port's buffer has is all the device had.
    device->hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    device->switchOff();
    received += device->received();
    device.reset();
    road.unplug();
    // Away for 5 s: the file stays.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(QFile::exists(in)) << "deleted while the device was away";
    EXPECT_LT(endsIn(received), lines.size());

    ASSERT_TRUE(road.plugIn());
    device = std::make_unique<PacedDevice>(road.device().masterFd(), 4000);
    EXPECT_TRUE(waitUntil([&] { return endsIn(received + device->received()) >= lines.size(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    const std::vector<std::string> got = linesOf(received + device->received());
    EXPECT_EQ(got.size(), lines.size());
    EXPECT_TRUE(got == lines) << "first difference at line " << firstDifference(got, lines);
}

// The device is gone for good: the watched file waits 30 s for it, then goes on for the keyboard
// (typed whole) and its lines for the port are dropped and counted in the serial mark's tooltip.
TEST(SerialOutputRoad, ADeviceGoneForGoodLetsTheFileGoOnAfterThirtySecondsAndCountsItsLines) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice([](ConfigFiles& files) {
                        files.controls.setValue("SW_OUTPUT", 1, 3);
                        files.controls.setText("INP_SUFFIX", "{ENTER}");
                        unlockable(files);
                    }));
    atspi_init();
    ASSERT_TRUE(road.start());
    road.unplug();
    const std::vector<std::string> lines = numberedLines(20, 12);
    QString typed;
    for (const std::string& line : lines)
        typed += QString::fromStdString(line) + QLatin1Char('\n');
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    QElapsedTimer since;
    since.start();
    putWhole(in, fileText(lines));
    EXPECT_EQ(road.target().waitForText(typed, 120000), typed);
    EXPECT_GE(since.elapsed(), 25000) << "typed before the port's bound";
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));

    XPerson person;
    ASSERT_TRUE(person.ok());
    ASSERT_NE(person.unlock(road.mainWindow(), kPassword), 0);
    EXPECT_TRUE(waitUntil(
        [&] { return holds(descriptionsOf(road.programPid(), kCaption), "20 line(s) for the device dropped"); }, 30000))
        << "the serial mark's tooltip counts the dropped lines";
}

// A TCP peer that connects and never reads, on a watched file sent to the device and to TCP: the
// peer is dropped once it took nothing for 10 s at its bound, and the device gets every line of
// the file, which then goes. (That the drop is told once is the TCP channel's own test: the
// debugger list, 100 entries, is soon full of the file's lines here.)
TEST(SerialOutputRoad, APeerThatNeverReadsIsDroppedAndTheDeviceGetsEveryLine) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", fileToDevice([port](ConfigFiles& files) {
                        tcpServer(files, port);
                        files.controls.setValue("SW_OUTPUT", 1, 2);
                    }));
    PacedDevice device(road.device().masterFd(), 2 * 1000 * 1000);
    ASSERT_TRUE(road.start());
    SilentPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    // Far more than the links' buffers and the peer's bound hold.
    const std::vector<std::string> lines = numberedLines(150, 60000);
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    QElapsedTimer since;
    since.start();
    putWhole(in, fileText(lines));
    EXPECT_TRUE(waitUntil([&] { return endsIn(device.received()) >= lines.size(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    EXPECT_GE(since.elapsed(), 10000) << "the peer held the file back until it was dropped";
    const std::vector<std::string> got = linesOf(device.received());
    EXPECT_TRUE(got == lines) << got.size() << " line(s), first difference at line " << firstDifference(got, lines);
    // The peer's side: once it reads what its link held, the connection is found closed.
    const long long read = peer.readToTheEnd(60000);
    EXPECT_GE(read, 0) << "the peer was not dropped";
    EXPECT_LT(read, static_cast<long long>(fileText(lines).size())) << "it was dropped before it had the file";
}

// A file keeps the device busy while a TCP peer sends scans for it at a scanner's pace: each scan
// reaches the device within seconds, not behind the whole file (the file's share of the output is
// bounded to 3 s at the port's speed, and the device reads at that speed).
TEST(SerialOutputRoad, ScansReachTheDeviceWithinSecondsWhileAFileKeepsItBusy) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", fileToDevice([port](ConfigFiles& files) {
                        tcpServer(files, port);
                        files.controls.setText("INP_TCP_ETX", "13");
                    }));
    PacedDevice device(road.device().masterFd(), 11520);
    ASSERT_TRUE(road.start());
    QTcpSocket scanner;
    ASSERT_TRUE(connectWhenListening(scanner, port));
    putWhole(road.drive().root() + QStringLiteral("/OUT_IN.TXT"), fileText(numberedLines(4000, 100)));
    ASSERT_TRUE(waitUntil([&] { return device.size() >= 40000; }, 60000));
    // When each scan was sent, on the device's clock.
    std::vector<std::pair<std::string, qint64>> scans;
    for (int k = 0; k < 8; ++k) {
        // It reaches the device with its end character and the suffix.
        const std::string scan = "SCAN" + std::to_string(100 + k) + "\r";
        scans.emplace_back(scan + "|", device.now());
        scanner.write(scan.c_str());
        scanner.waitForBytesWritten(2000);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // a scanner's pace
    }
    ASSERT_TRUE(waitUntil([&] { return device.received().find(scans.back().first) != std::string::npos; }, 120000));
    const std::string received = device.received();
    for (const auto& [scan, sentAt] : scans) {
        const size_t at = received.find(scan);
        ASSERT_NE(at, std::string::npos) << scan;
        const qint64 came = device.cameAt(at + scan.size() - 1);
        EXPECT_LE(came - sentAt, 8000) << scan << " came " << (came - sentAt) << " ms after it was sent";
    }
}
