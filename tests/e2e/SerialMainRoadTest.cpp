// The main road end to end: a device on a serial port (a pseudo-terminal behind a symbolic link
// that CORVANE_COM1 names) sends a line, the real program types it into the focused target
// window; the device goes away and comes back as another pseudo-terminal, and lines arrive again.
#include "bench/RoadMeasure.h"
#include "platform/Ansi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>

using namespace corvane;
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

// Scans at a scanner's pace into a window that answers pings (as Qt and GTK windows do) and takes
// a little time for each key, as applications do: each line is typed as it comes, none waits for
// the pacing of the keys before it (whose answer comes after the line's typing call has ended).
TEST(SerialMainRoad, ScansAtAScannersPaceArriveInOrderAndOnTime) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR));
    road.setTargetOptions({QStringLiteral("--key-time"), QStringLiteral("2")});
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("1\r"));
    ASSERT_EQ(road.target().waitForText(QStringLiteral("1\n"), 30000), QStringLiteral("1\n"));
    // 60 lines of 13 digits, 125 ms apart: 840 keys, past three pace marks.
    const corvane::bench::RoadResult r = corvane::bench::roadResult(
        road.target(), [&](const std::string& line) { road.device().write(line); }, 60, 125'000'000,
        corvane::bench::RoadTail{5000, 30000});
    EXPECT_EQ(r.arrived, 60);
    EXPECT_EQ(r.lost, 0);
    EXPECT_EQ(r.duplicated, 0);
    EXPECT_EQ(r.outOfOrder, 0);
    // A stalled program holds a line back for the whole bound of a pace wait (seconds).
    EXPECT_LT(r.worstMs, 2000.0) << "median " << r.medianMs << " ms";
}

// The target stops (SIGSTOP) while a long line is typed into it: the program waits for it once,
// a bounded time, then types the rest without waiting again, so its own window answers again
// within seconds; once the target goes on, every key arrives.
TEST(SerialMainRoad, ATargetThatStopsDoesNotFreezeTheProgramAndLosesNothing) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    std::string line;
    for (int k = 0; k < 4000; ++k)
        line += static_cast<char>('a' + k % 26);
    ASSERT_TRUE(road.device().write(line + "\r"));
    road.target().waitForLength(50, 30000);
    ASSERT_GE(road.target().text().size(), 50);
    const pid_t target = static_cast<pid_t>(road.target().pid());
    ASSERT_EQ(::kill(target, SIGSTOP), 0);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    QElapsedTimer t;
    t.start();
    const bool answered = syncWithClient(d, road.mainWindow(), std::chrono::seconds(60)) == ClientSync::Answered;
    const qint64 tookMs = t.elapsed();
    XCloseDisplay(d);
    ::kill(target, SIGCONT);
    EXPECT_TRUE(answered);
    // One bounded wait for the stopped target (5 s), not one per batch of keys (minutes).
    EXPECT_LT(tookMs, 15000) << "the program's window answered " << tookMs << " ms after the target stopped";

    const QString expected = QString::fromStdString(line + "\n");
    EXPECT_EQ(road.target().waitForText(expected, 60000).size(), expected.size());
    EXPECT_EQ(road.target().text(), expected);
}

// A rule asks for the lot number ("Scan the lot number") when the scanner sends LOT; the same
// scanner's next scan answers it: the line that asked goes on with the answer, and the scan is
// not typed again as a line of its own.
TEST(SerialMainRoad, TheSameScannerAnswersTheQuestionItsLineAsked) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [](ConfigFiles& files) {
        files.rules = {{"LOT", "LOT:{INPUT_BOX[Scan the lot number,Lot]}"}};
    });
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("LOT\r"));
    const unsigned long prompt = waitForViewableWindow("Lot", 30000);
    ASSERT_NE(prompt, 0u) << "no question was asked";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == prompt; }, 10000)) << "the question has no focus";
    ASSERT_TRUE(road.device().write("L4711\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("LOT:L4711\n"), 30000), QStringLiteral("LOT:L4711\n"));
    road.target().poll(1500);
    EXPECT_EQ(road.target().text(), QStringLiteral("LOT:L4711\n"));
    EXPECT_FALSE(windowViewable(prompt)) << "the question is still open";
}

// 1,000 characters a US keymap lacks (drawn from 40, so borrowed keycodes are rebound again and
// again), typed into a target that answers pings and stops 0.3 s in for 12 s: once the target has
// let one wait for its answer run out, no keycode whose keys it has not read is rebound (it would
// read them later with the new meaning); the rest of the text waits in the keyboard queue, so the
// program's window answers meanwhile, and goes on as soon as the target answers again. The stop
// outlasts the one bounded wait (5 s) by far, so that a busy machine answers within it too.
TEST(SerialMainRoad, OffKeymapTextIntoATargetThatStopsArrivesUnchanged) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    const std::string line = offKeymapText(1000, 40, 777);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(road.device().write(line + "\r"));
    while (t.elapsed() < 300)
        road.target().poll(10);
    const pid_t target = static_cast<pid_t>(road.target().pid());
    ASSERT_EQ(::kill(target, SIGSTOP), 0);

    // The program's window answers while the target is still stopped: after the one bounded
    // wait for it (5 s), nothing holds the program (a second such wait would hold it 5 s more).
    constexpr qint64 kStopEndMs = 12300;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const bool answered =
        syncWithClient(d, road.mainWindow(), std::chrono::milliseconds(kStopEndMs - 2500 - t.elapsed())) ==
        ClientSync::Answered;
    const qint64 answeredAt = t.elapsed();
    const bool answeredAgain = syncWithClient(d, road.mainWindow(), std::chrono::seconds(2)) == ClientSync::Answered;
    XCloseDisplay(d);
    while (t.elapsed() < kStopEndMs)
        road.target().poll(10);
    ::kill(target, SIGCONT);
    EXPECT_TRUE(answered) << "the program's window did not answer while the target was stopped";
    EXPECT_TRUE(answeredAgain) << "the program's window was held again, " << answeredAt << " ms in";

    const QString expected = ansiToQString(line) + QLatin1Char('\n');
    EXPECT_EQ(road.target().waitForText(expected, 30000).toStdString(), expected.toStdString());
    EXPECT_LT(t.elapsed(), kStopEndMs + 9000) << "the text took " << t.elapsed() << " ms";
}
