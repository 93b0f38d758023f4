// The end of the program under load of its outputs: a device that holds the line (handshaking),
// a TCP peer that reads nothing and a stopped target window; the program ends within the stop's
// one deadline, and the next start completes what the device was given only part of.
#include "tests/support/SerialOutputRoad.h"
#include "tests/support/SerialRoad.h"

#include <csignal>

using namespace corvane;
using namespace corvane::test;

// A device that holds the line (handshaking) when the program is asked to end: the program ends
// within the stop's one deadline, and after the restart the device's stream holds every line of
// the file once, whole: the line it had taken only part of is completed first, before any other.
// The device is released when the program has ended, while it is still finishing, or long after.
TEST(OutputStopRoad, ADeviceThatHoldsAtTheStopEndsTheProgramInTimeAndGetsEveryLineOnce) {
    for (const int releaseAt : {-1, 2000, 8000}) {
        SCOPED_TRACE("released " + std::to_string(releaseAt) + " ms into the stop");
        int releaseMs = releaseAt;
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice());
        const std::vector<std::string> lines = numberedLines(1000, 50);
        PacedDevice device(road.device().masterFd(), 4000);
        ASSERT_TRUE(road.start());
        const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
        putWhole(in, fileText(lines));
        ASSERT_TRUE(waitUntil([&] { return device.size() >= 10000; }, 60000));
        device.hold();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        QElapsedTimer stop;
        stop.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
        // When it ended, looked at every 50 ms; the device is released on its time meanwhile.
        qint64 endedAt = -1;
        while (stop.elapsed() < 15000 && (endedAt < 0 || stop.elapsed() < releaseMs)) {
            if (endedAt < 0 && (road.program().state() == QProcess::NotRunning || road.program().waitForFinished(50)))
                endedAt = stop.elapsed();
            if (releaseMs >= 0 && stop.elapsed() >= releaseMs) {
                device.release();
                releaseMs = -1;
            }
            if (endedAt >= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_GE(endedAt, 0) << "still running 15 s after SIGTERM";
        EXPECT_LE(endedAt, 5500) << "ended " << endedAt << " ms after SIGTERM";
        EXPECT_TRUE(QFile::exists(in)) << "deleted while its lines waited for the device";
        device.release();

        ASSERT_NE(road.relaunch(), 0u);
        EXPECT_TRUE(waitUntil([&] { return endsIn(device.received()) >= lines.size(); }, 120000));
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
        const std::vector<std::string> got = linesOf(device.received());
        EXPECT_EQ(got.size(), lines.size());
        EXPECT_TRUE(got == lines) << "first difference at line " << firstDifference(got, lines);
        road.program().terminate();
        road.program().waitForFinished(15000);
    }
}

// Everything that may hold at the end holds at once: a device that holds the line, a TCP peer
// that reads nothing and a stopped target window in the middle of a line. The program still ends
// within the stop's one deadline.
TEST(OutputStopRoad, ADeviceAPeerAndATargetThatAllHoldStillEndTheProgramInTime) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice([port](ConfigFiles& files) {
                        files.controls.setValue("SW_OUTPUT", 1, 3);
                        files.controls.setText("INP_SUFFIX", "{ENTER}");
                        tcpServer(files, port);
                        files.controls.setValue("SW_OUTPUT", 1, 2);
                    }));
    PacedDevice device(road.device().masterFd(), 4000);
    ASSERT_TRUE(road.start());
    SilentPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    const std::vector<std::string> lines = numberedLines(3000, 200);
    putWhole(road.drive().root() + QStringLiteral("/OUT_IN.TXT"), fileText(lines));
    ASSERT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return device.size() >= 4000 && road.target().text().size() >= 400;
        },
        60000))
        << device.size() << " byte(s) on the device, " << road.target().text().size() << " typed";
    ::kill(static_cast<pid_t>(road.target().pid()), SIGSTOP);
    device.hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    QElapsedTimer stop;
    stop.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
    road.program().waitForFinished(15000);
    EXPECT_EQ(road.program().state(), QProcess::NotRunning) << "still running 15 s after SIGTERM";
    EXPECT_LE(stop.elapsed(), 5500) << "ended " << stop.elapsed() << " ms after SIGTERM";
    ::kill(static_cast<pid_t>(road.target().pid()), SIGCONT);
}
