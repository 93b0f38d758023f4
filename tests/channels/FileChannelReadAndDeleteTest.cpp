// The file channel's read mode on real files in a temporary drive folder: the controls and status
// texts, and read-and-delete (every non-empty line, a writer's file left alone, nothing handed on
// twice, writers arriving during the pass, leases).
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

// The window's design state is read mode: the poller runs at 300 ms, the writer is stopped.
TEST(FileChannelDesign, ControlsStartInReadMode) {
    MainControls main;
    struct Case {
        const char* name;
        std::string text;
        std::string toolTip;
    } cases[] = {
        {"INP_FILE_DIR", "C:\\FILE_IN_OUT.TXT", ""},
        {"SW_FILE_READ_ERASE", "Delete the file after reading.", ""},
        {"B_FILE_CHOSE", "...", ""},
        {"AFF_FILE_STATUS", "CLOSE", "FILE STATUS"},
        {"FR_FILE", "File Read", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(main.text(c.name), c.text) << c.name;
        if (!c.toolTip.empty()) {
            EXPECT_EQ(main.get(c.name).toolTip(), c.toolTip) << c.name;
        }
    }
    EXPECT_EQ(main.get("TIM_FILE").interval(), 300);
    EXPECT_EQ(main.get("TIM_FILE_OUT").interval(), 0);
    EXPECT_EQ(main.value("SW_FILE_READ_ERASE"), 0);
    EXPECT_TRUE(main.get("SW_FILE_READ_ERASE").visible());
}

TEST_F(FileChannelTest, ReadModeStatusTexts) {
    struct Case {
        const char* path;
        const char* status;
        uint32_t colour;
    } cases[] = {
        {"   ", "-----", Colours::SystemButtonFace},
        {"C:\\MISSING.TXT", "Not Found", Colours::SystemButtonFace},
        {"C:\\IN.TXT", "Present", FileChannel::kPresentGreen},
    };
    drive.write("IN.TXT", "");
    for (const Case& c : cases) {
        path(c.path);
        runPoll(channel);
        EXPECT_EQ(status(), c.status) << c.path;
        EXPECT_EQ(statusColour(), c.colour) << c.path;
        EXPECT_EQ(main.get("INP_FILE_DIR").toolTip(), c.path);
        EXPECT_EQ(main.get("B_FILE_CHOSE").toolTip(), c.path);
    }
    EXPECT_TRUE(lines().empty());
}

// The poll keeps a "Not Found" while the folder is unchanged: any change of the folder, or
// another name typed, is seen at the next tick.
TEST_F(FileChannelTest, AFileInAnUnchangedFolderIsFoundAtTheNextTick) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    drive.write("OTHER.TXT", "B\r\n");
    const auto age = [&] {
        // The folder last changed an hour ago.
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(drive.root()).constData(), times, 0), 0);
    };
    age();
    path("C:\\IN.TXT");
    runPoll(channel);
    runPoll(channel);
    EXPECT_EQ(status(), "Not Found");
    path("C:\\OTHER.TXT");
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"B"});

    age();
    path("C:\\IN.TXT");
    runPoll(channel);
    EXPECT_EQ(status(), "Not Found");
    drive.write("in.txt", "A\r\n");
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"A"});
}

TEST_F(FileChannelTest, ReadAndDeleteHandsOnEveryNonEmptyLineThenDeletes) {
    struct Case {
        const char* name;
        bool eraseSwitch;
        std::string content;
        Lines lines;
    } cases[] = {
        {"IN.TXT", true, "A\r\n\r\nB", {"A", "B"}},
        // Ten empty lines in a row do not end the reading: nothing after them is lost.
        {"in_xpefile.txt", false, "A\nB\n" + std::string(12, '\n') + "C\rD\r\n", {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        main.setValue("SW_FILE_READ_ERASE", c.eraseSwitch ? 1 : 0);
        drive.write(c.name, c.content);
        path("C:\\" + std::string(c.name));
        runPoll(channel);
        EXPECT_EQ(lines(), c.lines) << c.name;
        EXPECT_FALSE(exists(c.name)) << c.name;
        EXPECT_EQ(status(), "Present");
    }
}

TEST_F(FileChannelTest, ReadAndDeleteLeavesAFileThatIsStillOpenForWriting) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\r\nB");
    {
        QFile writer(file("IN.TXT"));
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));
        runPoll(channel);
        EXPECT_EQ(lines(), Lines{});
        EXPECT_TRUE(exists("IN.TXT"));
        writer.write("C\r\n");
    }
    runPoll(channel);
    EXPECT_EQ(lines(), (Lines{"A", "BC"}));
    EXPECT_FALSE(exists("IN.TXT"));
}

// A folder that refuses the delete: the lines go on once, the pass is shown as failed while the
// file cannot go, and the file goes at the first poll after the folder allows it again.
TEST_F(FileChannelTest, ARefusedDeleteShowsErrorAndHandsNothingOnTwice) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\LOCKED\\IN.TXT");
    for (const bool leases : {true, false}) {
        SCOPED_TRACE(leases ? "with leases" : "without leases");
        channel.setLeasesAllowed(leases);
        drive.write("LOCKED/IN.TXT", "A\nB\n");
        drive.write("LOCKED/PROBE", "");
        {
            FolderWithoutDeletes locked(file("LOCKED"));
            if (!FolderWithoutDeletes::refuses(file("LOCKED/PROBE")))
                GTEST_SKIP() << "this system lets every file be deleted";
            if (!leases)
                runPoll(channel); // taken once unchanged for one poll
            runPoll(channel);
            EXPECT_EQ(lines(), (Lines{"A", "B"}));
            EXPECT_EQ(status(), "Error");
            EXPECT_EQ(statusColour(), main.get("ROUGE").backColor());
            EXPECT_TRUE(exists("LOCKED/IN.TXT"));
            runPoll(channel);
            EXPECT_EQ(lines(), Lines{});
            EXPECT_EQ(status(), "Error");
        }
        runPoll(channel);
        EXPECT_EQ(lines(), Lines{});
        EXPECT_EQ(status(), "Present");
        EXPECT_FALSE(exists("LOCKED/IN.TXT"));
    }
}

// A writer appends while the lines are being handed on: the file is not deleted under it; what
// it adds comes at the next poll, and what was handed on does not come again.
TEST_F(FileChannelTest, AWriterArrivingDuringThePassLosesNothingAndDuplicatesNothing) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\nB\n");
    QProcess writer;
    receiver.onLine = [&](const std::string& line) {
        if (line != "A")
            return;
        writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo C >> \"$0\""), file("IN.TXT")});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(writer.waitForFinished(10000));
    };
    runPoll(channel);
    receiver.onLine = {};
    EXPECT_EQ(lines(), (Lines{"A", "B"}));
    ASSERT_TRUE(exists("IN.TXT"));
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{"C"});
    EXPECT_FALSE(exists("IN.TXT"));
}

// A file written while its pass hands it on is taken again as soon as the pass ends, not at the
// next poll (none comes here: only the channel's own timer runs): read and delete hands on what
// was added and then deletes the file, the incremental mode hands on the new line; each line once.
TEST_F(FileChannelTest, AFileWrittenDuringItsPassIsTakenAgainAtOnce) {
    for (const bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "read and delete" : "incremental");
        const std::string end = erase ? "" : "\r";
        const QString name = erase ? QStringLiteral("AGAIN.TXT") : QStringLiteral("LOG.TXT");
        main.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
        path("C:\\" + name.toStdString());
        drive.write(name, "A\nB\n");
        receiver.onLine = [&](const std::string& line) {
            if (line == "A" + end)
                append(name, "C\n");
        };
        runPoll(channel);
        receiver.onLine = {};
        const Lines all = {"A" + end, "B" + end, "C" + end};
        EXPECT_TRUE(waitUntil([&] { return receiver.lines().size() >= all.size() && !channel.passRunning(); }))
            << "the added line waits for the next poll";
        EXPECT_EQ(lines(), all);
        EXPECT_EQ(exists(name), !erase);
    }
}

// A writer that opens the file in the instant between the last look and the delete is not kept
// waiting, and what it writes into the deleted file is handed on at the next poll.
TEST_F(FileChannelTest, AWriterOpeningAtTheDeleteIsNotKeptWaitingAndLosesNothing) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\n");
    QProcess writer;
    channel.setBeforeDelete([&](int fd) {
        writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo C >> \"$0\""), file("IN.TXT")});
        ASSERT_TRUE(writer.waitForStarted());
        // The writer's open waits on the lease, which is being broken.
        ASSERT_TRUE(waitUntil([fd] { return ::fcntl(fd, F_GETLEASE) != F_RDLCK; }, 10000));
    });
    runPoll(channel);
    channel.setBeforeDelete({});
    EXPECT_EQ(lines(), Lines{"A"});
    EXPECT_FALSE(exists("IN.TXT"));
    ASSERT_TRUE(writer.waitForFinished(10000)) << "the writer waited for the lease break time";
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{"C"});
    EXPECT_EQ(status(), "Not Found");
}

// A writer rewrites the file while its lines are being typed (in place, longer, as long or
// shorter, or by putting a new file at its name). The pass hands on the file as it was taken,
// unmixed, and never deletes text it did not hand on: the next pass hands the new text on from
// its start, also when it is longer than what went before. The pass shows "Error" only when the
// file shrank or was replaced.
TEST_F(FileChannelTest, ARewriteWhileTheLinesAreTypedIsNeitherMixedInNorLost) {
    const auto numbered = [](const char* stem, int count) {
        Lines out;
        for (int i = 0; i < count; ++i) {
            char line[16];
            std::snprintf(line, sizeof line, "%s%05d", stem, i);
            out.emplace_back(line);
        }
        return out;
    };
    const auto text = [](const Lines& lines) {
        std::string out;
        for (const std::string& l : lines)
            out += l + "\n";
        return out;
    };
    const auto summary = [](const Lines& lines) {
        return std::to_string(lines.size()) + " line(s)" +
               (lines.empty() ? std::string() : ", " + lines.front() + " .. " + lines.back());
    };
    // More than one part of the file, so the pass reads it while the lines are typed.
    const Lines before = numbered("OLD", 10000);
    struct Case {
        const char* name;
        int newLines;
        bool replaced;
        const char* status;
    } cases[] = {
        {"longer", 12000, false, "Present"},
        {"as long", 10000, false, "Present"},
        {"shorter", 5000, false, "Error"},
        {"replaced", 10000, true, "Error"},
    };
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    for (const bool leases : {true, false}) {
        channel.setLeasesAllowed(leases);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (leases ? ", with leases" : ", without leases"));
            drive.write("IN.TXT", text(before));
            const Lines after = numbered("NEW", c.newLines);
            receiver.onLine = [&](const std::string& line) {
                if (line != before.front())
                    return;
                if (!c.replaced) {
                    drive.write("IN.TXT", text(after)); // truncated and written again
                    return;
                }
                drive.write("NEW.TMP", text(after));
                ASSERT_EQ(::rename(QFile::encodeName(file("NEW.TMP")).constData(),
                                   QFile::encodeName(file("IN.TXT")).constData()),
                          0);
            };
            if (!leases)
                runPoll(channel); // taken once unchanged for one poll
            runPoll(channel);
            receiver.onLine = {};
            const Lines first = lines();
            EXPECT_TRUE(first == before) << summary(first);
            EXPECT_EQ(status(), c.status);
            ASSERT_TRUE(exists("IN.TXT")) << "deleted with text never handed on";
            Lines next;
            for (int poll = 0; poll < 3 && exists("IN.TXT"); ++poll) {
                runPoll(channel);
                for (const std::string& l : lines())
                    next.push_back(l);
            }
            EXPECT_TRUE(next == after) << summary(next);
            EXPECT_EQ(status(), "Present");
            EXPECT_FALSE(exists("IN.TXT"));
        }
    }
}

// A live writer process that writes half a line, pauses with the file open, then ends it:
// neither mode takes the half line; both hand on the whole line once the writer is done.
TEST_F(FileChannelTest, ALiveWritersHalfLineWaitsForItsEnd) {
    struct Case {
        bool erase;
        Lines first;
        Lines last;
    } cases[] = {
        {true, {}, {"OLD", "HALFDONE"}},
        {false, {"OLD\r"}, {"HALFDONE\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.erase ? "read and delete" : "incremental");
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        QDir(drive.root()).remove(FileChannel::kListFile);
        drive.write("LIVE.TXT", "OLD\r\n");
        path("C:\\LIVE.TXT");
        QProcess writer;
        startWriter(writer, file("LIVE.TXT"), "HALF", "DONE\\n");
        ASSERT_TRUE(waitUntil([&] { return drive.read("LIVE.TXT").size() > 5; }, 5000));
        runPoll(channel);
        runPoll(channel);
        EXPECT_EQ(lines(), c.first);
        EXPECT_TRUE(exists("LIVE.TXT"));
        ASSERT_TRUE(writer.waitForFinished(10000));
        runPoll(channel);
        EXPECT_EQ(lines(), c.last);
        EXPECT_EQ(exists("LIVE.TXT"), !c.erase);
    }
}

// Where no read lease can be had, a file is taken only once it stayed the same for one poll.
TEST_F(FileChannelTest, WithoutLeasesReadAndDeleteWaitsForAFileUnchangedForOnePoll) {
    channel.setLeasesAllowed(false);
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\r\nB");
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{}) << "first look";
    EXPECT_TRUE(exists("IN.TXT"));
    append("IN.TXT", "C\r\n");
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{}) << "changed since the first look";
    EXPECT_TRUE(exists("IN.TXT"));
    runPoll(channel);
    EXPECT_EQ(lines(), (Lines{"A", "BC"}));
    EXPECT_FALSE(exists("IN.TXT"));
    EXPECT_EQ(status(), "Present");
}
