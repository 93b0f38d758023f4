// The file channel's incremental mode: new lines only, with CR, at their pace; copies made again
// while a writer writes; a failed pass leaves no work file; the file write mode wrote is taken as
// read.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

TEST_F(FileChannelTest, WithoutLeasesIncrementalTakesAnUnendedLastLineOnceUnchangedForOnePoll) {
    channel.setLeasesAllowed(false);
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\r\nB");
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{"A\r"});
    append("IN.TXT", "C");
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{}) << "the last line grew since the previous look";
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{"BC\r"});
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_TRUE(exists("IN.TXT"));
}

TEST_F(FileChannelTest, IncrementalHandsOnNewLinesOnlyWithCarriageReturns) {
    path("C:\\DATA\\IN.TXT");
    drive.write("DATA/IN.TXT", "1\n2\n3\n4\n5\n");
    runPoll(channel);
    EXPECT_EQ(lines(), (Lines{"1\r", "2\r", "3\r", "4\r", "5\r"})) << "a new file: every line";
    EXPECT_TRUE(exists("DATA/FILE_LST.TMP"));
    EXPECT_FALSE(exists("DATA/FILE_CPY.TMP"));
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{}) << "nothing new";

    append("DATA/IN.TXT", "6\r\n7\r");
    runPoll(channel);
    EXPECT_EQ(lines(), (Lines{"6\r", "7\r"}));
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{}) << "LF, CR LF and CR lines are not handed on again";

    // A line changed in the middle: it and every line after it come again.
    drive.write("DATA/IN.TXT", "1\n2\nX\n4\n5\n6\n7\n");
    runPoll(channel);
    EXPECT_EQ(lines(), (Lines{"X\r", "4\r", "5\r", "6\r", "7\r"}));
    // A file that only shrank hands on nothing.
    drive.write("DATA/IN.TXT", "1\n2\n");
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{});
}

TEST_F(FileChannelTest, IncrementalWaitsATenthOfASecondAfterEachLine) {
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\nB\n");
    clock.setStep(0.001);
    const double start = clock.secondsSinceMidnight();
    runPoll(channel);
    EXPECT_EQ(lines(), (Lines{"A\r", "B\r"}));
    EXPECT_GE(clock.secondsSinceMidnight() - start, 0.2);
}

// While a pass hands on a line (the pipeline yields), the poll that comes meanwhile does nothing.
TEST_F(FileChannelTest, NoPollStartsWhileAPassRuns) {
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\nB\n");
    int inner = 0;
    receiver.onLine = [&](const std::string&) {
        if (inner++ == 0)
            channel.TIM_FILE_Timer();
    };
    runPoll(channel);
    receiver.onLine = {};
    EXPECT_EQ(lines(), (Lines{"A\r", "B\r"}));
}

TEST_F(FileChannelTest, AFailedPassShowsErrorAndLeavesNoWorkFile) {
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\n");
    QDir(drive.root()).mkdir("FILE_LST.TMP"); // the previous look cannot be read
    runPoll(channel);
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(statusColour(), main.get("ROUGE").backColor());
    EXPECT_FALSE(exists("FILE_CPY.TMP"));
    QDir(drive.root()).rmdir("FILE_LST.TMP");
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(statusColour(), FileChannel::kPresentGreen);
    EXPECT_EQ(lines(), Lines{"A\r"});
}

// The incremental comparison, read part by part: a change deep inside a long line hands that
// whole line on again, and the lines after it.
TEST_F(FileChannelTest, IncrementalFindsAChangeInsideALongLine) {
    std::string longLine(200 * 1024, 'a');
    drive.write("IN.TXT", "1\n" + longLine + "\n3\n");
    path("C:\\IN.TXT");
    runPoll(channel);
    lines();
    longLine[150 * 1024] = 'b';
    drive.write("IN.TXT", "1\n" + longLine + "\n3\n4\n");
    runPoll(channel);
    std::string handed;
    for (const std::string& l : lines())
        handed += l;
    EXPECT_EQ(handed, longLine + "\r3\r4\r");
}

// The incremental copy is made with the lease given back: when the file's beginning changed
// before it was copied (here rewritten just before the copy, after the pass measured it), it is
// copied again, so no line goes on cut off or from a mix of two states; a file grown in place
// that keeps the measured beginning is taken as copied, and what it gained comes at the next poll.
TEST_F(FileChannelTest, IncrementalCopiesAgainAFileThatChangedWhileCopied) {
    struct Case {
        const char* name;
        int rewrites; // how many copies find the file rewritten just before them
        std::string rewritten;
        Lines first;
        Lines later;
    } cases[] = {
        {"rewritten once", 1, "A\nB\nXYZ\n", {"XYZ\r"}, {}},
        {"rewritten at every copy", 100, "A\nB\nC\nXYZ\n", {"C\r"}, {"XYZ\r"}},
    };
    path("C:\\IN.TXT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file("FILE_LST.TMP"));
        drive.write("IN.TXT", "A\nB\n");
        runPoll(channel);
        EXPECT_EQ(lines(), (Lines{"A\r", "B\r"}));
        append("IN.TXT", "C\n");
        int rewrites = 0;
        channel.setBeforeCopy([&] {
            if (rewrites++ < c.rewrites)
                drive.write("IN.TXT", c.rewritten); // in place: longer than what was measured
        });
        runPoll(channel);
        channel.setBeforeCopy({});
        EXPECT_EQ(lines(), c.first);
        EXPECT_EQ(status(), "Present");
        runPoll(channel);
        EXPECT_EQ(lines(), c.later);
        EXPECT_EQ(drive.read("FILE_LST.TMP"), c.rewritten);
    }
}

// A log that a writer appends to while each copy is made (longer than the writer's interval):
// every poll hands on the lines that were there when it looked, each exactly once.
TEST_F(FileChannelTest, IncrementalHandsOnALogThatGrowsWhileItIsCopied) {
    path("C:\\LOG.TXT");
    for (const int megabytes : {1, 10}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        std::string seen;
        while (seen.size() < static_cast<size_t>(megabytes) * 1024 * 1024)
            seen += "0123456789012345678901234567890123456789012345678901234567890123456789\r\n";
        drive.write("LOG.TXT", seen);
        drive.write("FILE_LST.TMP", seen); // read already
        int appended = 0;
        const auto appendOne = [&] { append("LOG.TXT", "NEW" + std::to_string(++appended) + "\r\n"); };
        appendOne();
        channel.setBeforeCopy(appendOne);
        for (int poll = 1; poll <= 5; ++poll) {
            runPoll(channel);
            EXPECT_EQ(lines(), Lines{"NEW" + std::to_string(poll) + "\r"}) << "poll " << poll;
            EXPECT_EQ(status(), "Present");
        }
        channel.setBeforeCopy({});
    }
}

// Switching the file section from writing a file to reading it incrementally takes the lines
// already written as read: only lines added later go on. Read-and-delete reads every line.
TEST_F(FileChannelTest, ReadingTheFileThatWasWrittenHandsOnOnlyLaterLines) {
    struct Case {
        const char* name;
        bool erase;
        const char* readPath;
        Lines lines;
    } cases[] = {
        {"incremental", false, "C:\\FILE_IN_OUT.TXT", {"L3\r"}},
        {"read and delete", true, "C:\\FILE_IN_OUT.TXT", {"L1", "L2", "L3"}},
    };
    Control& in = main.get("TIM_FILE");
    Control& out = main.get("TIM_FILE_OUT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(drive.root()).remove("FILE_IN_OUT.TXT");
        QDir(drive.root()).remove(FileChannel::kListFile);
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path("C:\\FILE_IN_OUT.TXT");
        // Write mode, as the file output switch sets it.
        in.setInterval(0);
        out.setInterval(300);
        out.setTag("L1\rL2\r");
        channel.TIM_FILE_OUT_Timer();
        ASSERT_EQ(drive.read("FILE_IN_OUT.TXT"), "L1\rL2\r");
        // Read mode, in the switch's order.
        path(c.readPath);
        in.setInterval(300);
        out.setInterval(0);
        append("FILE_IN_OUT.TXT", "L3\r");
        runPoll(channel);
        EXPECT_EQ(lines(), c.lines);
    }
}

// A link at the previous look's name stops file input with "Error", and the debugger list says
// why, once however many polls fail the same way.
TEST_F(FileChannelTest, ALinkAtThePreviousLookSaysWhyOnce) {
    QTemporaryDir outside;
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\n");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("elsewhere")), file("FILE_LST.TMP")));
    const int before = main.get("LST_DEBUG").listCount();
    runPoll(channel);
    runPoll(channel);
    EXPECT_EQ(status(), "Error");
    ASSERT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find("FILE_LST.TMP is a link"), std::string::npos)
        << main.get("LST_DEBUG").item(before);
    EXPECT_EQ(lines(), Lines{});
}
