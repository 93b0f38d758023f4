// The main road end to end: a device on a serial port (a pseudo-terminal behind a symbolic link
// that CORVANE_COM1 names) sends a line, the real program types it into the focused target
// window; the device goes away and comes back as another pseudo-terminal, and lines arrive again.
#include "bench/RoadMeasure.h"
#include "pipeline/KeyboardQueue.h"
#include "platform/Ansi.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <unistd.h>
// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// The program's mark while keys wait for a target that does not answer (pipeline/KeyboardQueue.h).
const std::string kNotAnswering = KeyboardQueue::kNotAnsweringMark;

} // namespace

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
// a little time for each key, as applications do: every line arrives, once, in order. How long
// each waits (none should wait for the pacing of the keys before it, whose answer comes after the
// line's typing call has ended) is measured by bench_serial_main_road scanner-pace.
TEST(SerialMainRoad, ScansAtAScannersPaceArriveInOrder) {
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
}

// The target stops (SIGSTOP) while a long line is typed into it: the rest of the line waits in
// the keyboard queue, never inside a typing call, so the program's window answers pings while the
// target stays stopped, until the program shows that its keys wait for the target; once the
// target goes on, every key arrives. The target keeps its text unshown: a shown field lays its
// whole paragraph out again at each key, and a busy machine then takes minutes over the last
// thousand keys of one 4,000-character line. How fast the program's window answers meanwhile is
// measured by bench_serial_main_road stopped-target.
TEST(SerialMainRoad, ATargetThatStopsDoesNotFreezeTheProgramAndLosesNothing) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    road.setTargetOptions({QStringLiteral("--unshown")});
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    std::string line;
    for (int k = 0; k < 4000; ++k)
        line += static_cast<char>('a' + k % 26);
    ASSERT_TRUE(road.device().write(line + "\r"));
    road.target().waitForLength(50, 30000);
    ASSERT_GE(road.target().text().size(), 50);
    StoppedProcess stopped(road.target().pid());
    ASSERT_TRUE(stopped.ok());
    QElapsedTimer t;
    t.start();
    // Stopped for 8 s (the scenario), and until the program shows that the rest waits.
    bool held = false;
    const long long slowest = slowestAnswerUntil(
        road.mainWindow(), [&] { return held && t.elapsed() > 8000; },
        [&] { held = held || road.shows(kNotAnswering); });
    EXPECT_GE(slowest, 0) << "the program's window did not answer while the target was stopped";
    EXPECT_TRUE(held) << "the rest is not held for the stopped target";
    stopped.resume();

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
// again), typed into a target that answers pings and stops 0.3 s in for 6 s: no keycode whose keys
// it has not read is rebound (it would read them later with the new meaning); the rest of the text
// waits in the keyboard queue, so the program's window answers pings while the target stays
// stopped, and the program shows that its keys wait for the target; the text goes on once the
// target answers again, and arrives unchanged. How long it takes is measured by
// bench_serial_main_road off-keymap-40.
TEST(SerialMainRoad, OffKeymapTextIntoATargetThatStopsArrivesUnchanged) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200");
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    const std::string line = offKeymapText(1000, 40, 777);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(road.device().write(line + "\r"));
    // The scenario's moment of the stop, not a wait for a state.
    while (t.elapsed() < 300)
        road.target().poll(10);
    StoppedProcess stopped(road.target().pid());
    ASSERT_TRUE(stopped.ok());
    // Stopped until 6 s after the line was written (the scenario), and until the program shows
    // that the rest waits.
    bool held = false;
    const long long slowest = slowestAnswerUntil(
        road.mainWindow(), [&] { return held && t.elapsed() > 6000; },
        [&] { held = held || road.shows(kNotAnswering); });
    stopped.resume();
    EXPECT_GE(slowest, 0) << "the program's window did not answer while the target was stopped";
    EXPECT_TRUE(held) << "the rest is not held for the stopped target";

    const QString expected = ansiToQString(line) + QLatin1Char('\n');
    EXPECT_EQ(road.target().waitForText(expected, 60000).toStdString(), expected.toStdString());
}
