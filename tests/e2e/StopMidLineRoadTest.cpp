// The program asked to end (SIGTERM) in the middle of a line it types into a till: a till that
// reads gets the line whole and nothing is cut (no new line begins, the next start types the rest
// of the file); a till that does not take the keys keeps the piece, the end says it was cut, and
// the next start shows it in the keys mark until the user looks. The barrier for "the middle of
// the line" is the till's own count of the line's characters.
#include "tests/support/Atspi.h"
#include "tests/support/FileRoads.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// A line long enough to be typed for a while, and the lines after it.
std::vector<std::string> fileLines(std::string& longLine, int length) {
    longLine.clear();
    for (int k = 0; k < length; ++k)
        longLine += static_cast<char>('a' + k % 26);
    std::vector<std::string> lines = {longLine};
    const std::vector<std::string> next = numberedLines(5, 13);
    lines.insert(lines.end(), next.begin(), next.end());
    return lines;
}

// The keys mark's text when it tells what the last end did to its line (empty: it does not).
std::string endToldByMark(qint64 pid) {
    for (const std::string& label : labelsOf(pid))
        if (label.find("the last line before the end") != std::string::npos)
            return label;
    return {};
}

} // namespace

TEST(StopMidLineRoad, ATillThatReadsGetsTheLineUnderWayWholeAndTheRestAtTheNextStart) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", keysOnly("C:\\MID_IN.TXT"));
    road.program().keepErrors();
    // More than the program types ahead of the till's own count, so the request falls on a line.
    const std::vector<std::string> lines = numberedLines(30, 300);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/MID_IN.TXT");
    ASSERT_TRUE(putFile(in, lines));
    ASSERT_GE(road.target().waitForLength(40, 30000).size(), 40);
    ASSERT_TRUE(sigtermAndWait(road));
    const QByteArray errors = road.program().errors();
    EXPECT_EQ(toldCut(errors), 0) << errors.toStdString();
    // The program types ahead of what the till shows: the line under way at the request may be a
    // later one. Whichever it was, it came whole, and the lines after it come at the next start.
    EXPECT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            const Typed t = walkTyped(road.target().text(), lines);
            return t.whole > 0 && t.cut == 0 && t.at == static_cast<size_t>(road.target().text().size());
        },
        30000))
        << road.target().text().toStdString();

    ASSERT_NE(road.relaunch(), 0u);
    ASSERT_TRUE(focusOn(road.target().window()));
    const QString all = QString::fromStdString(joined(lines));
    EXPECT_EQ(road.target().waitForText(all, 60000).toStdString(), all.toStdString());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    EXPECT_EQ(endToldByMark(road.programPid()), "");
}

TEST(StopMidLineRoad, ATillThatTakesNoKeysKeepsItsPieceAndTheNextStartTellsIt) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", keysOnly("C:\\MID_IN.TXT"));
    road.program().keepErrors();
    std::string longLine;
    // Longer than the program types ahead of a till that stopped answering.
    const std::vector<std::string> lines = fileLines(longLine, 4000);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/MID_IN.TXT");
    ASSERT_TRUE(putFile(in, lines));
    ASSERT_GE(road.target().waitForLength(40, 30000).size(), 40);
    {
        StoppedProcess stopped(road.target().pid());
        ASSERT_TRUE(stopped.ok());
        ASSERT_TRUE(sigtermAndWait(road));
    }
    const QByteArray errors = road.program().errors();
    EXPECT_EQ(toldCut(errors), 1) << errors.toStdString();
    const QString record = road.drive().root() + QStringLiteral("/CorvaneProduction.CFG/KB_CUT.TMP");
    EXPECT_TRUE(QFile::exists(record));

    ASSERT_NE(road.relaunch(), 0u);
    EXPECT_TRUE(waitUntil([&] { return !endToldByMark(road.programPid()).empty(); }, 30000))
        << "the next start does not tell the cut line";
    EXPECT_EQ(endToldByMark(road.programPid()).rfind("Keys dropped: the last line before the end was cut after ", 0),
              0u)
        << endToldByMark(road.programPid());
    // Nobody looked: the record stays for the start after.
    EXPECT_TRUE(QFile::exists(record));
}
