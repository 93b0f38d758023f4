// The file channel's records: an end requested in the middle of a pass, the record of what was
// handed on, a folder that cannot be written, a crash, a record that cannot be written or read.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

// Asked to end in the middle of an incremental pass, the channel stops at once and records only
// the lines it handed on: the next start hands on the rest, once.
TEST_F(FileChannelTest, AnEndRequestedDuringAnIncrementalPassLeavesTheRestForTheNextStart) {
    path("C:\\IN.TXT");
    std::string text;
    Lines all;
    for (int i = 0; i < 300; ++i) {
        all.push_back("LINE" + std::to_string(i) + "\r");
        text += "LINE" + std::to_string(i) + "\r\n";
    }
    drive.write("IN.TXT", text);
    bool ending = false;
    channel.setEndRequested([&] { return ending; });
    receiver.onLine = [&](const std::string&) { ending = receiver.received.size() == 20; };
    QElapsedTimer elapsed;
    elapsed.start();
    runPoll(channel);
    EXPECT_LT(elapsed.elapsed(), 2000) << "ms to stop";
    receiver.onLine = {};
    const Lines first = lines();
    EXPECT_EQ(first, Lines(all.begin(), all.begin() + 20));
    runPoll(channel);
    EXPECT_EQ(lines(), Lines{}) << "nothing more once asked to end";
    channel.programEnds(false);

    FileChannel restarted{main, clock};
    restarted.setReceiver(&receiver);
    restarted.setDrive(&paths);
    runPoll(restarted);
    EXPECT_EQ(lines(), Lines(all.begin() + 20, all.end()));
    runPoll(restarted);
    EXPECT_EQ(lines(), Lines{});
}

// Asked to end in the middle of a read-and-delete pass, the channel stops without deleting the
// file; the next start hands on the rest of it, once, and deletes it.
TEST_F(FileChannelTest, AnEndRequestedDuringReadAndDeleteKeepsTheFileAndTheRestComesOnce) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    Lines all;
    for (int i = 0; i < 3000; ++i) {
        all.push_back("LINE" + std::to_string(i));
        text += "LINE" + std::to_string(i) + "\n";
    }
    drive.write("IN.TXT", text);
    bool ending = false;
    channel.setEndRequested([&] { return ending; });
    receiver.onLine = [&](const std::string&) { ending = receiver.received.size() == 500; };
    runPoll(channel);
    channel.programEnds(false);
    receiver.onLine = {};
    EXPECT_EQ(lines(), Lines(all.begin(), all.begin() + 500));
    EXPECT_TRUE(exists("IN.TXT"));

    FileChannel restarted{main, clock};
    restarted.setReceiver(&receiver);
    restarted.setDrive(&paths);
    runPoll(restarted);
    EXPECT_EQ(lines(), Lines(all.begin() + 500, all.end()));
    EXPECT_FALSE(exists("IN.TXT"));
    EXPECT_FALSE(exists(FileChannel::kHandedFile));
}

// The record of what read-and-delete handed on (FILE_DEL.TMP) knows its file by device, inode
// and birth time: a record of another file at the same inode (a file removed and written again,
// as ext4 does), or one of the older form without birth and change time, hands every line on;
// the file's own record hands on only the rest.
TEST_F(FileChannelTest, TheHandedOnRecordTellsAFileWrittenAnewAtTheSameInode) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    const QByteArray digest = QCryptographicHash::hash("A\n", QCryptographicHash::Sha256).toHex();
    const QByteArray folder = QFile::encodeName(drive.root()).toHex();
    struct Case {
        const char* name;
        bool olderForm;
        long long birthShift;
        Lines lines;
    } cases[] = {
        {"the file's own record", false, 0, {"B", "C"}},
        {"another birth time", false, 1, {"A", "B", "C"}},
        {"the older form", true, 0, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.write("IN.TXT", "A\nB\nC\n");
        struct statx sx {};
        const QByteArray name = QFile::encodeName(file("IN.TXT"));
        ASSERT_EQ(::statx(AT_FDCWD, name.constData(), 0, STATX_BTIME | STATX_CTIME, &sx), 0);
        if (!(sx.stx_mask & STATX_BTIME))
            GTEST_SKIP() << "this file system keeps no birth time";
        struct stat st {};
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        const long long birth = sx.stx_btime.tv_sec * 1000000000LL + sx.stx_btime.tv_nsec + c.birthShift;
        const long long ctime = sx.stx_ctime.tv_sec * 1000000000LL + sx.stx_ctime.tv_nsec;
        std::string record = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 2 ";
        if (!c.olderForm)
            record += std::to_string(birth) + " " + std::to_string(ctime) + " ";
        record += digest.toStdString();
        if (!c.olderForm)
            record += " " + folder.toStdString();
        drive.write(FileChannel::kHandedFile, record + "\n");
        FileChannel restarted{main, clock};
        restarted.setReceiver(&receiver);
        restarted.setDrive(&paths);
        runPoll(restarted);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_FALSE(exists("IN.TXT"));
        if (!c.olderForm) {
            EXPECT_FALSE(exists(FileChannel::kHandedFile));
        }
        QFile::remove(file(FileChannel::kHandedFile));
    }
}

// In a folder the program may read but not write, read-and-delete can neither delete the file
// nor keep its record beside it: the record goes into the instance folder, a file that stays as
// it was is copied once only, and after a restart no line comes again; a line added later comes
// once. Once the folder may be written, the file and the record go.
TEST_F(FileChannelTest, AFolderThatCannotBeWrittenHandsEachLineOnceOverARestart) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\LOCKED\\IN.TXT");
    main.setText("AFF_INSTANCE", ""); // the instance folder: C:\CorvaneProduction.CFG
    ASSERT_TRUE(QDir().mkpath(file("CorvaneProduction.CFG")));
    drive.write("LOCKED/IN.TXT", "A\nB\n");
    drive.write("LOCKED/PROBE", "");
    int copies = 0;
    const auto counting = [&](const QString&, FileChannel::CopyStep step) {
        copies += step == FileChannel::CopyStep::Write;
        return 0;
    };
    const auto start = [&](FileChannel& c) {
        c.setReceiver(&receiver);
        c.setDrive(&paths);
        c.setCopyFault(counting);
    };
    const QString record = QStringLiteral("CorvaneProduction.CFG/") + FileChannel::kHandedFile;
    {
        FolderWithoutDeletes locked(file("LOCKED"));
        if (!FolderWithoutDeletes::refuses(file("LOCKED/PROBE")))
            GTEST_SKIP() << "this system lets every file be deleted";
        start(channel);
        runPoll(channel);
        EXPECT_EQ(lines(), (Lines{"A", "B"}));
        EXPECT_EQ(status(), "Error");
        runPoll(channel);
        runPoll(channel);
        EXPECT_EQ(lines(), Lines{});
        EXPECT_EQ(copies, 1) << "copied again while it stayed as it was";
        EXPECT_TRUE(exists(record));

        FileChannel restarted{main, clock};
        start(restarted);
        runPoll(restarted);
        EXPECT_EQ(lines(), Lines{});
        EXPECT_EQ(copies, 1);
        append("LOCKED/IN.TXT", "C\n");
        runPoll(restarted);
        EXPECT_EQ(lines(), Lines{"C"});

        FileChannel again{main, clock};
        start(again);
        runPoll(again);
        EXPECT_EQ(lines(), Lines{});
    }
    FileChannel unlocked{main, clock};
    start(unlocked);
    runPoll(unlocked);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_FALSE(exists("LOCKED/IN.TXT"));
    EXPECT_FALSE(exists(record));
}

// A crash (nothing recorded at the end): the record written while the lines went on (at most once
// a second) lets the next start go on from there: what came twice is at most what arrived since
// the last record, and the debugger list and stderr say from which line the file goes on and that
// lines may come twice.
TEST_F(FileChannelTest, AfterACrashTheRecordRepeatsAtMostItsStep) {
    struct Case {
        const char* name;
        bool erase;
        double clockStep; // the clock's step at each read (the incremental mode's pace runs it)
        double perLine;   // the clock moved on for each line arrived (read and delete)
        int mostTwice;
    } cases[] = {// A line a tenth of a second: a second's record holds back ten lines at most.
                 {"read and delete", true, 0, 0.1, 11},
                 {"incremental", false, 0.01, 0, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setStep(c.clockStep);
        for (const char* name :
             {"IN.TXT", FileChannel::kListFile, FileChannel::kHandedFile, FileChannel::kPositionFile})
            QFile::remove(file(name));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path("C:\\IN.TXT");
        std::string text;
        Lines all = numbered(1000, 999, text);
        if (!c.erase)
            for (std::string& line : all)
                line += "\r";
        drive.write("IN.TXT", text);
        Lines got;
        {
            PacedOutputs first;
            first.add(Output::Serial, 1);
            first.out(Output::Serial).bound = 16 * 1024;
            FileChannel one{main, clock};
            one.setReceiver(&first);
            one.setDrive(&paths);
            YieldHook hook([&] { first.yielded(); });
            one.TIM_FILE_Timer();
            size_t arrived = 0;
            for (int turn = 0; first.out(Output::Serial).got.size() < 300 && turn < 100000; ++turn) {
                yieldToEventLoop();
                const size_t now = first.out(Output::Serial).got.size();
                clock.advance(c.perLine * static_cast<double>(now - arrived));
                arrived = now;
                one.TIM_FILE_Timer();
            }
            got = first.out(Output::Serial).got;
            ASSERT_GE(got.size(), 300u);
            // The records are written by a thread of their own: the last one given reaches the
            // disk before the crash, as the channel's own end would leave it.
            ASSERT_TRUE(one.records().finish(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
            EXPECT_TRUE(exists(c.erase ? FileChannel::kHandedFile : FileChannel::kPositionFile))
                << "the record follows the lines";
        } // the crash: the channel goes without an end
        PacedOutputs second;
        second.add(Output::Serial, 1);
        FileChannel two{main, clock};
        two.setReceiver(&second);
        two.setDrive(&paths);
        two.setDebugLog(&debug);
        const int before = main.get("LST_DEBUG").listCount();
        testing::internal::CaptureStderr();
        {
            YieldHook hook([&] { second.yielded(); });
            runPoll(two);
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        for (const std::string& line : second.out(Output::Serial).got)
            got.push_back(line);
        const Count counted = count(all, got);
        EXPECT_EQ(counted.missing, 0);
        EXPECT_LE(counted.twice, c.mostTwice);
        EXPECT_GT(main.get("LST_DEBUG").listCount(), before);
        const std::string said = main.get("LST_DEBUG").item(before);
        const size_t from = 300 - static_cast<size_t>(counted.twice) + 1;
        EXPECT_NE(said.find("goes on from line "), std::string::npos) << said;
        EXPECT_NE(said.find("line " + std::to_string(from) + ";"), std::string::npos) << said;
        // Also on stderr: the file's lines soon push it out of the debugger list.
        EXPECT_NE(errors.find("goes on from line " + std::to_string(from) + ";"), std::string::npos) << errors;
    }
}

// A record that cannot be written (a folder at its name) or read (garbage at its name) is told
// once, in the debugger list and the file section's tooltip, with what the next start does; over
// the stop and the start every line is still handed on at least once.
TEST_F(FileChannelTest, ARecordThatCannotBeWrittenOrReadIsToldOnce) {
    struct Case {
        const char* name;
        bool incremental;
        bool garbage; // else a folder at the record's name from the start
        const char* told;
    } cases[] = {
        {"read and delete, refused", false, false,
         "FILE_DEL.TMP cannot be written (Is a directory): a start after a stop or a crash gives every output the "
         "file again from its start"},
        {"read and delete, garbage", false, true,
         "FILE_DEL.TMP cannot be read: the file is handed on from its start, to every output"},
        {"incremental, garbage", true, true,
         "FILE_POS.TMP cannot be read: the lines after the previous look go again to every output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString record = QLatin1String(c.incremental ? FileChannel::kPositionFile : FileChannel::kHandedFile);
        main.setValue("SW_FILE_READ_ERASE", c.incremental ? 0 : 1);
        path("C:\\IN.TXT");
        std::string text;
        Lines all;
        for (int i = 0; i < 600; ++i) {
            all.push_back("LINE" + std::to_string(i) + (c.incremental ? "\r" : ""));
            text += "LINE" + std::to_string(i) + "\n";
        }
        drive.write("IN.TXT", text);
        if (!c.garbage) {
            ASSERT_TRUE(QDir().mkdir(file(record)));
        }
        main.get("LST_DEBUG").clear();
        const auto toldCount = [&] {
            const auto& items = main.get("LST_DEBUG").items();
            return std::count_if(items.begin(), items.end(),
                                 [&](const std::string& item) { return item.find(c.told) != std::string::npos; });
        };
        Lines got;
        {
            FileChannel first{main, clock};
            first.setReceiver(&receiver);
            first.setDrive(&paths);
            first.setDebugLog(&debug);
            bool ending = false;
            first.setEndRequested([&] { return ending; });
            receiver.onLine = [&](const std::string&) { ending = receiver.received.size() == 200; };
            runPoll(first);
            receiver.onLine = {};
            first.programEnds(false);
            got = lines();
            if (!c.garbage) {
                EXPECT_EQ(toldCount(), 1) << "told once";
                EXPECT_NE(main.get("AFF_FILE_STATUS").shownToolTip().find(c.told), std::string::npos)
                    << main.get("AFF_FILE_STATUS").shownToolTip();
            }
        }
        if (c.garbage)
            drive.write(record, "garbage\n");
        FileChannel restarted{main, clock};
        restarted.setReceiver(&receiver);
        restarted.setDrive(&paths);
        restarted.setDebugLog(&debug);
        runPoll(restarted);
        runPoll(restarted);
        if (c.garbage) {
            EXPECT_EQ(toldCount(), 1) << "told once";
            EXPECT_NE(main.get("AFF_FILE_STATUS").shownToolTip().find(c.told), std::string::npos)
                << main.get("AFF_FILE_STATUS").shownToolTip();
        }
        const Lines again = lines();
        got.insert(got.end(), again.begin(), again.end());
        for (const std::string& line : all)
            EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << line << " never handed on";
        QDir(file(record)).removeRecursively();
        QFile::remove(file(record));
        for (const char* work : {FileChannel::kListFile, "IN.TXT"})
            QFile::remove(file(QLatin1String(work)));
    }
}
