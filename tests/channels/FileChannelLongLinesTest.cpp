// Long lines and large files in the file channel: a line goes on whole up to 1 MiB in either read
// mode (never two such lines waiting in an output at once), a longer one in parts of 1 MiB, told
// once in the debugger list and the file section's tooltip; a file of 200 MB goes in slices (the
// window thread runs between them), an end stops it between two, and a writer waits one slice.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

namespace {

// How many entries of the debugger list hold the text.
int debugHolds(MainControls& main, const std::string& text) {
    const Control& list = main.get("LST_DEBUG");
    int n = 0;
    for (int i = 0; i < list.listCount(); ++i)
        n += list.item(i).find(text) != std::string::npos;
    return n;
}

} // namespace

// Rows: three lines of 150,000 bytes (whole, nothing told); a line of 1.5 MiB between two short
// ones (in two parts, 1 MiB and the rest, told once). Each in both read modes, to a slow output
// that holds at most 200 KiB: a line longer than what an output's headroom takes goes only once
// the lines before it have arrived.
TEST_F(FileChannelTest, ALineGoesOnWholeUpToOneMebibyteAndALongerOneIsTold) {
    struct Case {
        const char* name;
        std::vector<size_t> lengths;
        int told;
    } cases[] = {
        {"three lines of 150,000 bytes", {150000, 150000, 150000}, 0},
        {"a line of 1.5 MiB", {10, 1536 * 1024, 10}, 1},
    };
    SlowOutputs slow;
    channel.setReceiver(&slow);
    YieldHook hook([&] { slow.yielded(); });
    path("C:\\LONG.TXT");
    for (const Case& c : cases) {
        for (const bool erase : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (erase ? ", read and delete" : ", incremental"));
            main.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
            QFile::remove(file("FILE_LST.TMP"));
            std::string text;
            for (size_t i = 0; i < c.lengths.size(); ++i)
                text += std::string(c.lengths[i], static_cast<char>('a' + i)) + "\r\n";
            drive.write(QStringLiteral("LONG.TXT"), text);
            const std::string told = "a line of ";
            const int toldBefore = debugHolds(main, told);
            slow.device.clear();
            slow.most = 0;
            runPoll(channel);
            ASSERT_TRUE(waitUntil([&] { return slow.unsent.empty(); }, 30000));
            // The incremental mode ends each line with a CR (its last part), within the bound.
            const size_t limit = FileChannel::kMaxLine - (erase ? 0 : 1);
            std::vector<size_t> parts;
            for (const size_t length : c.lengths)
                for (size_t at = 0; at < length; at += limit)
                    parts.push_back(std::min(limit, length - at) + (!erase && at + limit >= length ? 1 : 0));
            std::vector<size_t> got;
            for (const std::string& part : slow.device)
                got.push_back(part.size());
            EXPECT_EQ(got, parts);
            EXPECT_EQ(debugHolds(main, told) - toldBefore, c.told);
            const std::string tip = main.get("AFF_FILE_STATUS").shownToolTip();
            EXPECT_EQ(tip.find("is longer than") != std::string::npos, c.told > 0) << tip;
            EXPECT_LE(slow.most, *std::max_element(parts.begin(), parts.end()))
                << "two long lines waited in the output at once";
            if (erase) {
                EXPECT_FALSE(exists("LONG.TXT"));
            }
            QFile::remove(file("LONG.TXT"));
        }
    }
}

namespace {

constexpr off_t kLarge = 200 * 1000 * 1000;

// A file of `size` bytes: lines of `line` bytes (LF ends), or, with `line` 0, zeros with no line
// end (a sparse file).
void largeFile(const QString& path, off_t size, size_t line) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (line == 0) {
        ASSERT_TRUE(f.resize(size));
        return;
    }
    std::string part;
    while (part.size() + line <= 4 * 1024 * 1024)
        part += std::string(line - 1, 'l') + "\n";
    for (off_t at = 0; at < size; at += static_cast<off_t>(part.size()))
        f.write(part.data(), static_cast<qint64>(std::min<off_t>(static_cast<off_t>(part.size()), size - at)));
}

// What the lines of a pass came to: how many, their bytes, the longest, the last one's end.
struct Handed {
    size_t lines = 0;
    size_t bytes = 0;
    size_t longest = 0;
    std::string lastEnd;
};

} // namespace

// A file of 200 MB costs the window thread no stall: the pass copies, compares and reads it in
// slices and returns to the event loop between them (the first poll ends with the pass still
// preparing, nothing handed on yet). Rows: read-and-delete of lines of 1,000 bytes and of a file
// with no line end (handed on in parts of 1 MiB, told once); the incremental mode on a log of
// 200 MB already seen with three lines added, and on a file with no line end. The longest call is
// printed, not checked.
TEST_F(FileChannelTest, ALargeFileGoesInSlicesBetweenWhichTheWindowThreadRuns) {
    struct Case {
        const char* name;
        bool erase;
        size_t line; // 0: no line end
        size_t lines;
        int told;
    } cases[] = {
        {"read and delete, lines of 1,000 bytes", true, 1000, kLarge / 1000, 0},
        {"read and delete, no line end", true, 0, (kLarge + FileChannel::kMaxLine - 1) / FileChannel::kMaxLine, 1},
        {"incremental, a log already seen and three lines more", false, 1000, 3, 0},
        {"incremental, no line end", false, 0, (kLarge + FileChannel::kMaxLine - 2) / (FileChannel::kMaxLine - 1), 1},
    };
    path("C:\\LARGE.TXT");
    Handed handed;
    receiver.onLine = [&](const std::string& line) {
        ++handed.lines;
        handed.bytes += line.size();
        handed.longest = std::max(handed.longest, line.size());
        handed.lastEnd = line.substr(line.size() - std::min<size_t>(line.size(), 8));
        receiver.received.clear();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        largeFile(file("LARGE.TXT"), kLarge, c.line);
        if (!c.erase && c.line > 0) {
            ASSERT_TRUE(QFile::copy(file("LARGE.TXT"), file("FILE_LST.TMP")));
            const QDateTime written = QFileInfo(file("LARGE.TXT")).lastModified();
            QFile list(file("FILE_LST.TMP"));
            ASSERT_TRUE(list.open(QIODevice::ReadWrite));
            ASSERT_TRUE(list.setFileTime(written, QFileDevice::FileModificationTime));
            list.close();
            append(QStringLiteral("LARGE.TXT"), "one\ntwo\nthree\n");
        } else {
            QFile::remove(file("FILE_LST.TMP"));
        }
        const int toldBefore = debugHolds(main, "is longer than");
        handed = {};
        channel.TIM_FILE_Timer();
        EXPECT_TRUE(channel.passRunning() && handed.lines == 0) << "the first poll prepared the whole file";
        QElapsedTimer call;
        qint64 longest = 0;
        while (channel.passRunning()) {
            call.start();
            yieldToEventLoop();
            if (channel.passRunning())
                channel.TIM_FILE_Timer();
            longest = std::max(longest, call.elapsed());
        }
        ASSERT_TRUE(channel.records().finish(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
        std::printf("[ %s ] longest call of the channel: %lld ms\n", c.name, static_cast<long long>(longest));
        EXPECT_EQ(status(), "Present");
        EXPECT_EQ(handed.lines, c.lines);
        EXPECT_LE(handed.longest, FileChannel::kMaxLine);
        EXPECT_EQ(debugHolds(main, "is longer than") - toldBefore, c.told);
        EXPECT_EQ(exists("LARGE.TXT"), !c.erase);
        EXPECT_FALSE(exists("FILE_CPY.TMP"));
        if (!c.erase) {
            EXPECT_EQ(handed.lastEnd, c.line > 0 ? "three\r" : std::string(7, '\0') + "\r");
        }
        QFile::remove(file("LARGE.TXT"));
    }
    QFile::remove(file("FILE_LST.TMP"));
}

// Asked to end while a pass of 200 MB is still being prepared (its copy made or compared), the
// pass stops at once between two slices: nothing goes on, the watched file stays as it was, and
// no work file is left behind.
TEST_F(FileChannelTest, AnEndWhileALargeFileIsPreparedStopsBetweenTwoSlices) {
    for (const bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "read and delete" : "incremental");
        main.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
        largeFile(file("LARGE.TXT"), kLarge, 0);
        {
            FileChannel one{main, clock};
            one.setReceiver(&receiver);
            one.setDrive(&paths);
            one.setDebugLog(&debug);
            bool ending = false;
            one.setEndRequested([&] { return ending; });
            path("C:\\LARGE.TXT");
            one.TIM_FILE_Timer();
            ASSERT_TRUE(one.passRunning());
            ending = true;
            yieldToEventLoop();
            one.TIM_FILE_Timer();
            EXPECT_FALSE(one.passRunning());
            one.programEnds(false);
        }
        EXPECT_TRUE(receiver.received.empty());
        EXPECT_EQ(QFileInfo(file("LARGE.TXT")).size(), kLarge);
        EXPECT_FALSE(exists("FILE_CPY.TMP"));
        EXPECT_FALSE(exists("FILE_DEL.TMP"));
        EXPECT_FALSE(exists("FILE_POS.TMP"));
        QFile::remove(file("LARGE.TXT"));
        QFile::remove(file("FILE_LST.TMP"));
    }
}

// A writer that opens the file while read-and-delete copies 200 MB of it under its lease waits at
// most a slice: the pass gives the file back and takes it once the writer has closed it. The
// writer's wait is printed; the file then goes on once, with what the writer added.
TEST_F(FileChannelTest, AWriterIsKeptOutOfALargeFileForOneSliceOfItsCopy) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    largeFile(file("LARGE.TXT"), kLarge, 0);
    path("C:\\LARGE.TXT");
    Handed handed;
    receiver.onLine = [&](const std::string& line) {
        ++handed.lines;
        handed.bytes += line.size();
        handed.lastEnd = line.substr(line.size() - std::min<size_t>(line.size(), 4));
        receiver.received.clear();
    };
    channel.TIM_FILE_Timer();
    ASSERT_TRUE(channel.passRunning());
    QProcess writer;
    QElapsedTimer waited;
    waited.start();
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("printf 'tail\\r\\n' >> \"$0\""), file("LARGE.TXT")});
    ASSERT_TRUE(writer.waitForStarted());
    while (writer.state() != QProcess::NotRunning && waited.elapsed() < 60000) {
        yieldToEventLoop();
        if (channel.passRunning())
            channel.TIM_FILE_Timer();
        writer.waitForFinished(1);
    }
    std::printf("the writer waited %lld ms for the file\n", static_cast<long long>(waited.elapsed()));
    ASSERT_EQ(writer.state(), QProcess::NotRunning);
    EXPECT_EQ(handed.lines, 0u) << "a line went on from a copy the writer was let in during";
    for (int poll = 0; poll < 3 && exists("LARGE.TXT"); ++poll)
        runPoll(channel);
    EXPECT_FALSE(exists("LARGE.TXT"));
    EXPECT_EQ(handed.bytes, static_cast<size_t>(kLarge) + 4);
    EXPECT_EQ(handed.lastEnd, "tail");
}
