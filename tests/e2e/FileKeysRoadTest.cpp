// The keyboard as an output of a watched file, end to end: the real program reading and deleting
// a file whose lines it types into the real target window. A line is gone only once it was typed
// (or cut and told): a stop in the middle of 4,000 lines, the program's own window in front when
// the file comes (and for longer than any wait of the keyboard), a line cut at the stop by a
// target that hangs; the next start types what was not typed, once.
#include "tests/support/Atspi.h"
#include "tests/support/FileRoads.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kWaitingForAClick = "Keys waiting: click the target window";

// A test that typed thousands of keys ends once the window manager has caught up with them.
void windowManagerCaughtUp() {
    const long long took = windowManagerCatchUp();
    EXPECT_GE(took, 0) << "the window manager did not catch up with the typing";
    std::printf("[ the window manager caught up with the typing after %lld ms ]\n", took);
}

} // namespace

// 4,000 lines for the keyboard only, read and deleted; SIGTERM once the file was handed whole (it
// is gone) or a thousand lines were typed, whichever comes first; then a restart, killed the
// moment the file is gone. Each line is typed once (a line cut at the stop is told and not typed
// again after its beginning), and the file stays as long as any line is not typed.
TEST(FileKeysRoad, KeyboardOnlyALineIsGoneOnlyOnceTyped) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", keysOnly("C:\\KEYS_IN.TXT"));
    const std::vector<std::string> lines = numberedLines(4000, 20);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/KEYS_IN.TXT");
    ASSERT_TRUE(putFile(in, lines));
    ASSERT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return !QFile::exists(in) || typedLines(road.target()) >= 1000;
        },
        300000));
    ASSERT_TRUE(sigtermAndWait(road));
    road.target().waitForText(QStringLiteral("never"), 500); // the last keys sent arrive
    const Typed before = walkTyped(road.target().text(), lines);
    ASSERT_LT(before.whole + before.cut, 4000);
    EXPECT_TRUE(QFile::exists(in)) << "the file went with " << 4000 - before.whole - before.cut << " line(s) untyped";

    // The window manager may take long to show the main window after so much typing (it
    // shows without taking the focus anyway): the keys go where the focus is, the target.
    road.relaunch();
    ASSERT_EQ(road.program().state(), QProcess::Running);
    // The program is killed the moment the file is gone: nothing is typed after that, so once
    // every key it sent has reached the target (its text no longer short of any line), the text
    // is exactly what was typed before the file went, and that must be every line.
    ASSERT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return !QFile::exists(in);
        },
        300000));
    ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGKILL), 0);
    road.program().waitForFinished(30000);
    EXPECT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return walkTyped(road.target().text(), lines).settled;
        },
        60000))
        << "the file went before its lines were typed";
    const Typed after = walkTyped(road.target().text(), lines);
    EXPECT_TRUE(after.all) << after.whole << " whole, " << after.cut << " cut, up to character " << after.at;
    EXPECT_LE(after.cut, 1);
    windowManagerCaughtUp();
}

// The program's own window has the focus when a 10-line file comes: its lines wait; SIGTERM, and
// a start with the target in front types each of the 10 once.
TEST(FileKeysRoad, LinesWaitingForAClickAreKeptOverAStop) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", keysOnly("C:\\CLICK_IN.TXT"));
    const std::vector<std::string> lines = numberedLines(10, 13);
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    ASSERT_TRUE(focusOn(road.mainWindow()));
    const QString in = road.drive().root() + QStringLiteral("/CLICK_IN.TXT");
    ASSERT_TRUE(putFile(in, lines));
    EXPECT_TRUE(waitUntil([&] { return labelShown(road.programPid(), kWaitingForAClick); }, 30000)) << "nothing waits";
    ASSERT_TRUE(sigtermAndWait(road));
    EXPECT_TRUE(QFile::exists(in));
    EXPECT_EQ(road.target().text(), QString());

    ASSERT_NE(road.relaunch(), 0u);
    ASSERT_TRUE(focusOn(road.target().window()));
    const QString expected = QString::fromStdString(joined(lines));
    EXPECT_EQ(road.target().waitForText(expected, 60000), expected);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    road.target().waitForText(QStringLiteral("never"), 500);
    EXPECT_EQ(road.target().text(), expected);
}

// The program's own window keeps the focus for 40 s while a file's lines wait (longer than any
// wait of the keyboard for a click): the file stays, nothing is dropped, and once the target has
// the focus every line is typed once and the file goes.
TEST(FileKeysRoad, AFileWaitsForTheKeyboardHoweverLong) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", keysOnly("C:\\LONG_IN.TXT"));
    const std::vector<std::string> lines = numberedLines(10, 13);
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    ASSERT_TRUE(focusOn(road.mainWindow()));
    const QString in = road.drive().root() + QStringLiteral("/LONG_IN.TXT");
    ASSERT_TRUE(putFile(in, lines));
    EXPECT_TRUE(waitUntil([&] { return labelShown(road.programPid(), kWaitingForAClick); }, 30000)) << "nothing waits";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 40000) {
        road.target().poll(200);
        ASSERT_TRUE(QFile::exists(in)) << "the file went after " << waited.elapsed() << " ms";
    }
    EXPECT_EQ(road.target().text(), QString());
    ASSERT_TRUE(focusOn(road.target().window()));
    const QString expected = QString::fromStdString(joined(lines));
    EXPECT_EQ(road.target().waitForText(expected, 60000), expected);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
}

// A file line has begun to be typed into a target that stopped (a till that hangs) and its rest
// waits for the target when the program is asked to end: the line is cut, and says so; the lines
// after it were not typed and come at the next start, and the cut line is not typed again after
// its beginning.
TEST(FileKeysRoad, AFileLineCutAtTheStopIsToldAndNotTypedAgain) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", keysOnly("C:\\CUT_IN.TXT"));
    road.program().keepErrors();
    std::string longLine;
    for (int k = 0; k < 4000; ++k)
        longLine += static_cast<char>('a' + k % 26);
    const std::vector<std::string> next = numberedLines(5, 13);
    std::vector<std::string> file = {longLine};
    file.insert(file.end(), next.begin(), next.end());
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/CUT_IN.TXT");
    ASSERT_TRUE(putFile(in, file));
    road.target().waitForLength(50, 30000);
    {
        Stopped stopped(road.target().pid());
        ASSERT_TRUE(stopped.ok());
        // The program holds the rest back for the stopped target (and says so) before it ends.
        EXPECT_TRUE(waitUntil(
            [&] { return labelShown(road.programPid(), "Keys waiting: the target window does not answer"); }, 30000))
            << "the rest is not held for the stopped target";
        ASSERT_TRUE(sigtermAndWait(road));
    }
    EXPECT_TRUE(road.program().errors().contains("1 line cut")) << road.program().errors().toStdString();
    EXPECT_TRUE(QFile::exists(in));
    road.target().waitForText(QStringLiteral("never"), 1000); // the keys sent before the stop arrive
    const QString begun = road.target().text();
    ASSERT_FALSE(begun.contains(QLatin1Char('\n')));
    ASSERT_TRUE(longLine.starts_with(begun.toStdString()));

    ASSERT_NE(road.relaunch(), 0u);
    ASSERT_TRUE(focusOn(road.target().window()));
    const QString expected = begun + QString::fromStdString(joined(next));
    EXPECT_EQ(road.target().waitForText(expected, 60000).toStdString(), expected.toStdString());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    road.target().waitForText(QStringLiteral("never"), 500);
    EXPECT_EQ(road.target().text().toStdString(), expected.toStdString());
    windowManagerCaughtUp();
}
