// The file channel on real files in a temporary drive folder: the status texts of both modes,
// read-and-delete (every non-empty line, a writer's file left alone, nothing handed on twice),
// the incremental mode (new lines only, with CR, whatever the line ends), live writer processes
// (half-written lines), the writer's buffer and generated names, work files cleaned up after a
// failed pass, and the picker.
#include "channels/FileChannel.h"
#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/FileOutputBuffer.h"
#include "pipeline/ProgramState.h"
#include "platform/Colour.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

using Lines = std::vector<std::string>;

// A folder whose entries cannot be deleted for the life of the object: immutable (which stops
// root too), or, where that flag cannot be set, without write permission.
class FolderWithoutDeletes {
public:
    explicit FolderWithoutDeletes(const QString& folder) : m_path(QFile::encodeName(folder)) {
        m_fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0) {
            int locked = m_flags | FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(m_fd, FS_IOC_SETFLAGS, &locked) == 0;
        }
        if (!m_immutable)
            ::chmod(m_path.constData(), 0555);
    }
    ~FolderWithoutDeletes() {
        if (m_immutable)
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        else
            ::chmod(m_path.constData(), 0755);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderWithoutDeletes(const FolderWithoutDeletes&) = delete;
    FolderWithoutDeletes& operator=(const FolderWithoutDeletes&) = delete;

    // Whether the system really refuses to delete this file of the folder.
    static bool refuses(const QString& file) { return ::unlink(QFile::encodeName(file).constData()) != 0; }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_flags = 0;
    bool m_immutable = false;
};

// A receiver whose outputs hold what they are given until their device takes it: every line goes
// to one output (the serial one) that keeps at most `bound` bytes unsent; the device takes one
// whole line at every `takeEvery`-th yield of the event loop (a slow serial device); nothing else
// counts.
class SlowOutputs : public RecordingLineReceiver, private OutputAccount {
public:
    size_t bound = 200 * 1024;
    int takeEvery = 1;
    std::uint64_t queued = 0;
    std::uint64_t written = 0;
    std::uint64_t most = 0; // the most ever unsent
    std::deque<std::string> unsent;
    Lines device; // whole lines the device took, in order
    std::function<void()> onTake;

    using RecordingLineReceiver::GEST_RX_DATA;
    void GEST_RX_DATA(std::string& line, const std::string& idFrom) override {
        queued += line.size();
        unsent.push_back(line);
        most = std::max(most, queued - written);
        RecordingLineReceiver::GEST_RX_DATA(line, idFrom);
    }
    void handOnCounted(std::string& line, const std::string& idFrom, LineHanding& handing) override {
        handing.call = nextCallNumber();
        const auto at = static_cast<size_t>(indexOf(Output::Serial));
        handing.before[at] = queued;
        GEST_RX_DATA(line, idFrom);
        handing.after[at] = queued;
        handing.handed.add(Output::Serial);
    }
    OutputSet outputsFor(const std::string&) const override {
        OutputSet serial;
        serial.add(Output::Serial);
        return serial;
    }
    OutputAccount* outputAccount(Output output) const override {
        return output == Output::Serial ? const_cast<SlowOutputs*>(this) : nullptr;
    }
    void yielded() {
        if (++m_yields % takeEvery != 0 || unsent.empty())
            return;
        written += unsent.front().size();
        device.push_back(unsent.front());
        unsent.pop_front();
        if (onTake)
            onTake();
    }

private:
    size_t room(const std::string&) const override {
        const std::uint64_t waiting = queued - written;
        return waiting >= bound ? 0 : static_cast<size_t>(bound - waiting);
    }
    std::uint64_t mark(std::uint64_t) override { return queued; }
    bool arrived(std::uint64_t mark) const override { return written >= mark; }
    int m_yields = 0;
};

// One poll of the channel, carried on as the channel's timer carries a pass on, until the pass
// has ended (or stopped at the request to end: the program's end then records it) and its
// records have reached the disk.
void runPoll(FileChannel& channel) {
    channel.TIM_FILE_Timer();
    for (int turn = 0; channel.passRunning() && turn < 10000000; ++turn) {
        yieldToEventLoop();
        // The channel's own timer may have ended the pass meanwhile: no new poll starts here.
        if (channel.passRunning())
            channel.TIM_FILE_Timer();
    }
    // Waits for the records' writer in place: the event loop would run the next pass.
    EXPECT_TRUE(channel.records().finish(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
}

// The yield hook for the life of the object.
struct YieldHook {
    explicit YieldHook(std::function<void()> hook) { setYieldHook(std::move(hook)); }
    ~YieldHook() { setYieldHook({}); }
};

class FileChannelTest : public ::testing::Test {
protected:
    FileChannelTest() {
        channel.setReceiver(&receiver);
        channel.setDrive(&paths);
        channel.setDebugLog(&debug);
        channel.setDialogs(&dialogs);
        channel.install();
        clock.set(QDateTime(QDate(2026, 12, 12), QTime(8, 15, 30, 250)));
        clock.setStep(0.01);
    }
    void path(const std::string& p) { main.get("INP_FILE_DIR").setText(p); }
    std::string status() { return main.text("AFF_FILE_STATUS"); }
    uint32_t statusColour() { return main.get("AFF_FILE_STATUS").backColor(); }
    QString file(const QString& name) { return drive.root() + "/" + name; }
    bool exists(const QString& name) { return QFile::exists(file(name)); }
    void append(const QString& name, const std::string& bytes) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    Lines lines() {
        Lines out = receiver.lines();
        for (const auto& r : receiver.received)
            EXPECT_EQ(r.second, "FIL");
        receiver.received.clear();
        return out;
    }
    // A writer process that keeps the file open: writes `first`, waits, writes `second`, ends.
    static void startWriter(QProcess& writer, const QString& target, const char* first, const char* second) {
        writer.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec 3>>\"$0\"; printf \"$1\" >&3; sleep 0.6; "
                                                           "printf \"$2\" >&3"),
                                            target, QString::fromLatin1(first), QString::fromLatin1(second)});
        ASSERT_TRUE(writer.waitForStarted());
    }

    TempDrive drive;
    Drive paths = drive.drive();
    MainControls main;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{main, state, clock};
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    FileChannel channel{main, clock};
};

} // namespace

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

TEST_F(FileChannelTest, GeneratedNames) {
    struct Case {
        double seconds;
        const char* prefix;
        const char* name;
    } cases[] = {
        {29730.25, "AB-1", "2026121229730250AB1"},
        {5.5, "", "2026121200005500"},
        {100, "a\\..\\b{z}/", "2026121200100000abz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileChannel::generatedName(QDate(2026, 12, 12), c.seconds, c.prefix), c.name) << c.prefix;
}

TEST_F(FileChannelTest, WriteModeAppendsTheBufferWithNothingAdded) {
    Control& out = main.get("TIM_FILE_OUT");
    path("C:\\OUT.TXT");
    out.setInterval(300);
    EXPECT_EQ(status(), "No File");
    out.setTag("L1\rL2\r");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT.TXT"), "L1\rL2\r");
    EXPECT_EQ(out.tag(), "");
    out.setTag("L3");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT.TXT"), "L1\rL2\rL3");
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(statusColour(), FileChannel::kPresentGreen);
    EXPECT_TRUE(out.enabled());
}

// Generated names: one file per write, and the 1 ms writer runs only while there is data.
TEST_F(FileChannelTest, GeneratedNamesWriteOneFileEachAndTheFastWriterSleepsWhenEmpty) {
    Control& out = main.get("TIM_FILE_OUT");
    main.get("INP_PREFIX").setText("AB-1");
    path("C:\\OUT_DATETIMESEQ.TXT");
    out.setInterval(300);
    clock.setStep(0);
    out.setTag("X");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT_2026121229730250AB1.TXT"), "X");
    EXPECT_EQ(out.interval(), 1);
    EXPECT_EQ(main.get("TIM_TX_TCP").interval(), 1);
    EXPECT_EQ(status(), "No File");
    EXPECT_FALSE(out.enabled()) << "nothing to write: the 1 ms period sleeps";
    clock.advance(0.5);
    out.setTag("Y");
    EXPECT_TRUE(out.enabled()) << "the router's text wakes it";
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("OUT_2026121229730750AB1.TXT"), "Y");
    EXPECT_FALSE(out.enabled());
    // While it sleeps, another path's status is shown at once.
    drive.write("OUT.TXT", "");
    path("C:\\OUT.TXT");
    EXPECT_EQ(status(), "Present");
    path("C:\\OUT_DATETIMESEQ.TXT");
    EXPECT_EQ(status(), "No File");
}

TEST_F(FileChannelTest, AnUnwritableTargetKeepsTheBufferAndSaysSoOnce) {
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    path("C:\\NO_SUCH_FOLDER\\OUT.TXT");
    out.setTag("KEEP");
    const int before = main.get("LST_DEBUG").listCount();
    channel.TIM_FILE_OUT_Timer();
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(out.tag(), "KEEP");
    ASSERT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find("4 byte(s) kept"), std::string::npos);
    QDir(drive.root()).mkdir("NO_SUCH_FOLDER");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(drive.read("NO_SUCH_FOLDER/OUT.TXT"), "KEEP");
    EXPECT_EQ(out.tag(), "");
}

TEST_F(FileChannelTest, ThePickerWritesTheChosenFileIntoThePath) {
    path("C:\\IN.TXT");
    dialogs.setNextCancel();
    channel.B_FILE_CHOSE_Click();
    EXPECT_EQ(main.text("INP_FILE_DIR"), "C:\\IN.TXT");
    const std::string chosen = (drive.root() + "//DATA.TXT").toStdString();
    dialogs.setNextText(chosen);
    channel.B_FILE_CHOSE_Click();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].title, "Chose input File");
    EXPECT_EQ(main.text("INP_FILE_DIR"), (drive.root() + "/DATA.TXT").toStdString());
    EXPECT_EQ(main.get("INP_FILE_DIR").toolTip(), main.text("INP_FILE_DIR"));
}

// A FIFO or a device at the watched path is not read (an open would wait for a writer and
// freeze the program): "Error", looked at again at every poll; a folder stays "Not Found".
TEST_F(FileChannelTest, OnlyARegularFileIsRead) {
    const QByteArray fifo = QFile::encodeName(file("PIPE.TXT"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A writer that comes only later: a reading open would wait for it, then take its line.
    QProcess writer;
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("sleep 2; echo FROM_PIPE > \"$0\""), file("PIPE.TXT")});
    ASSERT_TRUE(writer.waitForStarted());
    QDir(drive.root()).mkdir("FOLDER");
    // A device node (as /dev/null) in the folder; made where the system lets the test.
    const bool device = ::mknod(QFile::encodeName(file("DEVICE.TXT")).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct Case {
        std::string path;
        bool erase;
        const char* status;
    } cases[] = {
        {"C:\\PIPE.TXT", false, "Error"},
        {"C:\\DEVICE.TXT", true, "Error"},
        {"C:\\FOLDER", false, "Not Found"},
        {"C:\\FOLDER", true, "Not Found"},
    };
    for (const Case& c : cases) {
        if (c.path == "C:\\DEVICE.TXT" && !device)
            continue;
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path(c.path);
        runPoll(channel);
        EXPECT_EQ(status(), c.status) << c.path;
        EXPECT_EQ(lines(), Lines{}) << c.path;
    }
    writer.kill();
    writer.waitForFinished();
    // Later polls look again: a regular file put at the path is read.
    QFile::remove(file("PIPE.TXT"));
    drive.write("PIPE.TXT", "A\n");
    path("C:\\PIPE.TXT");
    main.setValue("SW_FILE_READ_ERASE", 1);
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"A"});
}

// The type of the watched path is looked at before anything is opened: a FIFO (or a device: a
// serial port's lines would toggle at every poll), at the path, behind the user's own link, or at
// the name of the previous look, is never opened.
TEST_F(FileChannelTest, AFileThatIsNotRegularIsNeverOpened) {
    const QByteArray fifo = QFile::encodeName(file("PIPE.TXT"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file("PIPE.TXT"), file("LINK.TXT")));
    drive.write("SUB/IN.TXT", "A\n");
    const QByteArray listFifo = QFile::encodeName(file("SUB/FILE_LST.TMP"));
    ASSERT_EQ(::mkfifo(listFifo.constData(), 0600), 0);
    // Every open of either FIFO is seen.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, fifo.constData(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(opens, listFifo.constData(), IN_OPEN), 0);
    struct Case {
        std::string path;
        bool erase;
    } cases[] = {
        {"C:\\PIPE.TXT", true},  {"C:\\PIPE.TXT", false},    {"C:\\LINK.TXT", true},
        {"C:\\LINK.TXT", false}, {"C:\\SUB\\IN.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.erase ? ", read and delete" : ", incremental"));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path(c.path);
        runPoll(channel);
        EXPECT_EQ(status(), "Error");
        EXPECT_EQ(lines(), Lines{});
        char events[4096];
        EXPECT_LT(::read(opens, events, sizeof events), 0) << "opened";
    }
    ::close(opens);
}

// A file far larger than any part: read and handed on in parts (a long line in parts of at most
// 64 KiB, nothing lost), and the memory the passes take stays flat.
TEST_F(FileChannelTest, ALargeFileIsReadInBoundedParts) {
    const std::string line(48 * 1024 * 1024, 'x');
    size_t bytes = 0;
    size_t largest = 0;
    size_t parts = 0;
    receiver.onLine = [&](const std::string& part) {
        bytes += part.size();
        largest = std::max(largest, part.size());
        ++parts;
        receiver.received.clear();
    };
    const auto peakGrowthMb = [](const std::function<void()>& run) {
        const auto kb = [](const char* field) {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& l : status.readAll().split('\n'))
                if (l.startsWith(field))
                    return l.mid(static_cast<int>(strlen(field))).trimmed().split(' ').first().toLongLong();
            return 0LL;
        };
        // The peak is counted anew from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const long long before = kb("VmRSS:");
        run();
        return (kb("VmHWM:") - before) / 1024;
    };
    {
        QFile f(file("BIG.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3; ++i) {
            f.write(line.data(), static_cast<qint64>(line.size()));
            f.write("\r\n");
        }
    }
    path("C:\\BIG.TXT");
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "read and delete" : "incremental");
        main.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
        bytes = largest = parts = 0;
        const long long growth = peakGrowthMb([&] { runPoll(channel); });
        EXPECT_EQ(status(), "Present");
        // Incremental hands each line on with a CR.
        EXPECT_EQ(bytes, 3 * line.size() + (erase ? 0 : 3));
        EXPECT_LE(largest, FileChannel::kMaxPart);
        EXPECT_GE(parts, 3 * line.size() / FileChannel::kMaxPart);
        EXPECT_LT(growth, 40) << "MB over the size before the pass";
    }
    EXPECT_FALSE(exists("BIG.TXT"));
    // The incremental pass kept the file it saw as its previous look, whole.
    EXPECT_EQ(QFileInfo(file("FILE_LST.TMP")).size(), static_cast<qint64>(3 * (line.size() + 2)));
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

// Read-and-delete makes its private copy elsewhere when it cannot be made beside the file: in the
// temporary folder when the disk beside it is full, as a named file removed at once where files
// without a name are refused, and from the file itself when no copy can be made anywhere. The
// lines arrive once and the file goes.
TEST_F(FileChannelTest, ReadAndDeleteReadsAFileThatCannotBeCopiedBesideItself) {
    const QString beside = drive.root();
    struct Case {
        const char* name;
        std::function<int(const QString&, FileChannel::CopyStep)> fault;
    } cases[] = {
        {"no room beside the file",
         [&](const QString& folder, FileChannel::CopyStep step) {
             return folder == beside && step == FileChannel::CopyStep::Write ? ENOSPC : 0;
         }},
        {"files without a name refused",
         [](const QString&, FileChannel::CopyStep step) {
             return step == FileChannel::CopyStep::UnnamedOpen ? EOPNOTSUPP : 0;
         }},
        {"no copy anywhere",
         [](const QString&, FileChannel::CopyStep step) {
             return step == FileChannel::CopyStep::UnnamedOpen ? EOPNOTSUPP : ENOSPC;
         }},
    };
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    for (const bool leases : {true, false}) {
        channel.setLeasesAllowed(leases);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (leases ? ", with leases" : ", without leases"));
            channel.setCopyFault(c.fault);
            drive.write("IN.TXT", "A\nB\n");
            if (!leases)
                runPoll(channel); // taken once unchanged for one poll
            runPoll(channel);
            EXPECT_EQ(lines(), (Lines{"A", "B"}));
            EXPECT_EQ(status(), "Present");
            EXPECT_FALSE(exists("IN.TXT"));
            EXPECT_EQ(QDir(beside).entryList({QStringLiteral("FILE_*")}, QDir::Files | QDir::Hidden), QStringList{})
                << "a copy left behind";
        }
    }
    channel.setCopyFault({});
}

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

// The write mode's target is opened as the watched file is: a FIFO there is never waited for
// and another user's link is never written through ("Error", the buffer kept, the debugger list
// says so once); the user's own link is followed.
TEST_F(FileChannelTest, WriteModeWritesOnlyARegularFileAndNeverWaits) {
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("PIPE.TXT")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(target, file("FOREIGN.TXT")));
    // Another user: "nobody", or root when the test itself runs as nobody (without the right to
    // change owners, that case is left out).
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    const bool foreign = ::lchown(QFile::encodeName(file("FOREIGN.TXT")).constData(), other, other) == 0;
    ASSERT_TRUE(QFile::link(target, file("OWN.TXT")));
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    struct Case {
        const char* path;
        bool written;
    } cases[] = {{"C:\\PIPE.TXT", false}, {"C:\\FOREIGN.TXT", false}, {"C:\\OWN.TXT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (std::string(c.path) == "C:\\FOREIGN.TXT" && !foreign)
            continue;
        path(c.path);
        out.setTag("KEEP");
        const int before = main.get("LST_DEBUG").listCount();
        channel.TIM_FILE_OUT_Timer(); // would block on the FIFO if it were opened
        channel.TIM_FILE_OUT_Timer();
        EXPECT_EQ(out.tag(), c.written ? "" : "KEEP");
        EXPECT_EQ(status(), c.written ? "Present" : "Error");
        EXPECT_EQ(main.get("LST_DEBUG").listCount(), before + (c.written ? 0 : 1));
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "KEEP");
}

// The work files beside the watched one are never written through a symbolic link put at their
// names (another user's link in a shared folder would have the program overwrite its target).
TEST_F(FileChannelTest, WorkFilesAreNotWrittenThroughLinks) {
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PRIVATE");
    }
    path("C:\\IN.TXT");
    drive.write("IN.TXT", "A\n");
    // A link at FILE_CPY.TMP: removed, the copy made anew; the link's target is untouched.
    ASSERT_TRUE(QFile::link(victim, file("FILE_CPY.TMP")));
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"A\r"});
    EXPECT_EQ(drive.read("FILE_LST.TMP"), "A\n");
    EXPECT_FALSE(QFileInfo(file("FILE_LST.TMP")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(file("FILE_CPY.TMP")) || QFileInfo(file("FILE_CPY.TMP")).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "PRIVATE");

    // A link at FILE_LST.TMP, dangling or not: the pass fails, nothing is created or read there.
    const QString nowhere = outside.filePath(QStringLiteral("created"));
    for (const QString& target : {nowhere, victim}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(file("FILE_LST.TMP"));
        ASSERT_TRUE(QFile::link(target, file("FILE_LST.TMP")));
        append("IN.TXT", "B\n");
        runPoll(channel);
        EXPECT_EQ(status(), "Error");
        EXPECT_EQ(lines(), Lines{});
        EXPECT_FALSE(QFile::exists(nowhere));
    }
}

// The watched path is followed through a symbolic link only when the link is the user's own.
TEST_F(FileChannelTest, AWatchedLinkIsFollowedOnlyWhenItIsTheUsersOwn) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET\n");
    }
    path("C:\\IN.TXT");
    ASSERT_TRUE(QFile::link(secret, file("IN.TXT")));
    const QByteArray link = QFile::encodeName(file("IN.TXT"));
    // Another user: "nobody", or root when the test itself runs as nobody.
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    if (::lchown(link.constData(), other, other) != 0)
        GTEST_SKIP() << "a link of another user needs the right to change owners";
    runPoll(channel);
    runPoll(channel);
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(lines(), Lines{});
    EXPECT_TRUE(QFile::exists(secret));
    // The user's own link is followed.
    ASSERT_EQ(::lchown(link.constData(), ::geteuid(), ::getegid()), 0);
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"SECRET"});
}

// File Write on a disk that fills (imitated by a file size limit in a child process): an append
// that fails part way is taken back, the buffer kept; once there is room again, each line
// reaches the file once, whole.
TEST_F(FileChannelTest, FileWriteOnAFullDiskWritesEachLineOnceWhole) {
    path("C:\\OUT.TXT");
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    std::vector<std::string> all;
    std::string expected;
    for (int i = 1; i <= 60; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "W%05d-", i);
        all.push_back(head + std::string(1992, 'z') + "\r"); // 2,000 bytes
        expected += all.back();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Three lines a tick; the disk fills after twelve and a half.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit room {};
        ::getrlimit(RLIMIT_FSIZE, &room);
        const struct rlimit full { 25'000, room.rlim_max };
        int code = ::setrlimit(RLIMIT_FSIZE, &full) == 0 ? 0 : 2;
        const auto route = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                out.appendTag(all[static_cast<size_t>(i)]);
                if (i % 3 == 2)
                    channel.TIM_FILE_OUT_Timer();
            }
            channel.TIM_FILE_OUT_Timer();
        };
        route(0, 40);
        if (out.tag().empty() || QFileInfo(file("OUT.TXT")).size() != 24'000)
            code = code ? code : 3; // the failed appends left the file as it was
        ::setrlimit(RLIMIT_FSIZE, &room);
        route(40, 60);
        if (!out.tag().empty())
            code = code ? code : 4;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(drive.read("OUT.TXT"), expected);
}

// Lines dropped from the kept output (its bound reached while the file cannot be written) show
// in the file section's status ("Error", the count in its tooltip) until the file is written
// again; the debugger list then says how many went.
TEST_F(FileChannelTest, DroppedOutputShowsInTheStatusUntilTheFileIsWrittenAgain) {
    path("C:\\MISSING\\OUT.TXT"); // its folder is missing: nothing can be written
    Control& out = main.get("TIM_FILE_OUT");
    out.setInterval(300);
    Control& shown = main.get("AFF_FILE_STATUS");
    keepFileOutput(out, "A1\r", &shown, &debug, 8);
    keepFileOutput(out, "A2\r", &shown, &debug, 8);
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(status(), "No File");
    keepFileOutput(out, "A3\r", &shown, &debug, 8);
    EXPECT_EQ(out.tag(), "A2\rA3\r");
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(statusColour(), main.get("ROUGE").backColor());
    EXPECT_NE(shown.shownToolTip().find("1 line(s) of the file output dropped"), std::string::npos)
        << shown.shownToolTip();
    ASSERT_TRUE(QDir().mkpath(file("MISSING")));
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(drive.read("MISSING/OUT.TXT"), "A2\rA3\r");
    EXPECT_EQ(shown.shownToolTip(), "FILE STATUS");
    const Control& list = main.get("LST_DEBUG");
    ASSERT_GT(list.listCount(), 0);
    EXPECT_NE(list.item(list.listCount() - 1).find("1 line(s) were dropped"), std::string::npos)
        << list.item(list.listCount() - 1);
}

// A link is followed only when every link of its chain is the user's own: the user's own link
// to another user's link in a shared folder is refused for an output and for the watched file
// ("Error", one debugger line each); nothing is written through it or read from it.
TEST_F(FileChannelTest, ALinkChainThroughAnotherUsersLinkIsRefused) {
    QTemporaryDir shared;
    const QString victim = shared.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET1\n");
    }
    const QString handover = shared.filePath(QStringLiteral("handover.txt"));
    ASSERT_TRUE(QFile::link(victim, handover));
    // Another user: "nobody", or root when the test itself runs as nobody.
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    if (::lchown(QFile::encodeName(handover).constData(), other, other) != 0)
        GTEST_SKIP() << "a link of another user needs the right to change owners";
    ASSERT_TRUE(QFile::link(handover, file("OUT.TXT")));
    ASSERT_TRUE(QFile::link(handover, file("IN.TXT")));
    const auto victimText = [&] {
        QFile f(victim);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(gone)");
    };

    Control& out = main.get("TIM_FILE_OUT");
    path("C:\\OUT.TXT");
    out.setInterval(300);
    out.setTag("LINE\r");
    int before = main.get("LST_DEBUG").listCount();
    channel.TIM_FILE_OUT_Timer();
    channel.TIM_FILE_OUT_Timer();
    EXPECT_EQ(out.tag(), "LINE\r");
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_EQ(victimText(), "SECRET1\n");

    out.setInterval(0);
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    before = main.get("LST_DEBUG").listCount();
    runPoll(channel);
    runPoll(channel);
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(victimText(), "SECRET1\n");

    // A chain of the user's own links is followed.
    ASSERT_EQ(::lchown(QFile::encodeName(handover).constData(), ::geteuid(), ::getegid()), 0);
    runPoll(channel);
    EXPECT_EQ(status(), "Present");
    EXPECT_EQ(lines(), Lines{"SECRET1"});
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

// A watched file routed to a slow output: a line goes on only while the output has room for it,
// so what waits there stays bounded whatever the file's size; the file is deleted only once the
// device has taken every line.
TEST_F(FileChannelTest, ALineGoesOnOnlyWhileItsOutputHasRoomAndTheFileGoesOnceAllLeft) {
    SlowOutputs outputs;
    channel.setReceiver(&outputs);
    YieldHook hook([&] { outputs.yielded(); });
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    Lines all;
    for (int i = 0; i < 1000; ++i) {
        std::string line = "LINE" + std::to_string(1000 + i) + ":";
        line.resize(999, 'x');
        all.push_back(line);
        text += line + "\r\n";
    }
    drive.write("IN.TXT", text);
    std::uint64_t unsentAtDelete = 1;
    channel.setBeforeDelete([&](int) { unsentAtDelete = outputs.queued - outputs.written; });
    runPoll(channel);
    EXPECT_EQ(outputs.lines(), all);
    EXPECT_EQ(outputs.device, all);
    EXPECT_LE(outputs.most, outputs.bound);
    EXPECT_EQ(unsentAtDelete, 0u);
    EXPECT_FALSE(exists("IN.TXT"));
}

// Asked to end while lines wait in a slow output, in either read mode: the file stays, and only
// what the device took counts as gone, so the next start hands on the rest: every line reaches
// the device once.
TEST_F(FileChannelTest, AnEndWhileLinesWaitInASlowOutputKeepsThemForTheNextStart) {
    struct Case {
        const char* name;
        bool erase;
        int takeEvery;
        const char* end; // what the incremental mode adds to a line
    } cases[] = {{"read and delete", true, 1, ""}, {"incremental", false, 25, "\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file("IN.TXT"));
        QFile::remove(file(FileChannel::kListFile));
        QFile::remove(file(FileChannel::kHandedFile));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path("C:\\IN.TXT");
        std::string text;
        Lines all;
        for (int i = 0; i < 400; ++i) {
            std::string line = "LINE" + std::to_string(1000 + i) + ":";
            line.resize(999, 'y');
            all.push_back(line + c.end);
            text += line + "\n";
        }
        drive.write("IN.TXT", text);
        SlowOutputs outputs;
        outputs.takeEvery = c.takeEvery;
        bool ending = false;
        outputs.onTake = [&] { ending = outputs.device.size() == 20; };
        FileChannel first{main, clock};
        first.setReceiver(&outputs);
        first.setDrive(&paths);
        first.setEndRequested([&] { return ending; });
        {
            YieldHook hook([&] { outputs.yielded(); });
            runPoll(first);
        }
        // The program's end: the outputs have finished, the record is written once.
        first.programEnds(false);
        EXPECT_EQ(outputs.device.size(), 20u);
        EXPECT_GT(outputs.lines().size(), 20u) << "more lines handed on than the device took";
        EXPECT_TRUE(exists("IN.TXT"));

        // The same device at the next start.
        SlowOutputs again;
        FileChannel restarted{main, clock};
        restarted.setReceiver(&again);
        restarted.setDrive(&paths);
        {
            YieldHook hook([&] { again.yielded(); });
            runPoll(restarted);
        }
        Lines reached = outputs.device;
        for (const std::string& line : again.device)
            reached.push_back(line);
        EXPECT_TRUE(reached == all) << reached.size() << " line(s) reached the device";
        EXPECT_FALSE(exists("IN.TXT") && c.erase) << "kept once every line reached the device";
    }
}

namespace {

// Outputs at their own paces, each with its account: every line goes to each output switched on
// for it; an output takes one whole line at every `takeEvery`-th yield of the event loop, keeps at
// most `bound` bytes waiting, and records the lines it took. takeEvery 0: it takes nothing.
class PacedOutputs : public RecordingLineReceiver {
public:
    struct Paced : OutputAccount {
        int takeEvery = 1;
        size_t bound = 64 * 1024;
        std::uint64_t handed = 0;
        std::uint64_t taken = 0;
        std::deque<std::string> waiting;
        Lines got;
        size_t room(const std::string&) const override {
            const std::uint64_t unsent = handed - taken;
            return unsent >= bound ? 0 : static_cast<size_t>(bound - unsent);
        }
        std::uint64_t mark(std::uint64_t) override { return handed; }
        bool arrived(std::uint64_t mark) const override { return taken >= mark; }
        void take() {
            taken += waiting.front().size();
            got.push_back(waiting.front());
            waiting.pop_front();
        }
    };
    OutputSet on;
    std::function<void()> onTake;

    Paced& out(Output output) { return m_outputs[static_cast<size_t>(indexOf(output))]; }
    void add(Output output, int takeEvery) {
        on.add(output);
        out(output).takeEvery = takeEvery;
    }
    void handOnCounted(std::string& line, const std::string& idFrom, LineHanding& handing) override {
        handing.call = nextCallNumber();
        RecordingLineReceiver::GEST_RX_DATA(line, idFrom);
        for (const Output output : kOutputs) {
            if (!(on & handing.outputs).has(output))
                continue;
            const auto at = static_cast<size_t>(indexOf(output));
            Paced& p = out(output);
            handing.before[at] = p.handed;
            p.handed += line.size();
            p.waiting.push_back(line);
            handing.after[at] = p.handed;
            handing.handed.add(output);
        }
    }
    OutputSet outputsFor(const std::string&) const override { return on; }
    OutputAccount* outputAccount(Output output) const override {
        return const_cast<Paced*>(&m_outputs[static_cast<size_t>(indexOf(output))]);
    }
    void yielded() {
        ++m_yields;
        for (Paced& p : m_outputs)
            if (p.takeEvery > 0 && m_yields % p.takeEvery == 0 && !p.waiting.empty())
                p.take();
        if (onTake)
            onTake();
    }

private:
    std::array<Paced, kOutputCount> m_outputs;
    int m_yields = 0;
};

// Numbered lines of `length` bytes; the text of a file of them (LF ends).
Lines numbered(int count, size_t length, std::string& text) {
    Lines all;
    for (int i = 0; i < count; ++i) {
        std::string line = "LINE" + std::to_string(1000 + i) + ":";
        line.resize(length, static_cast<char>('a' + i % 26));
        all.push_back(line);
        text += line + "\n";
    }
    return all;
}

// How often each line of `all` came in `got`: lines missing, and lines more than once.
struct Count {
    int missing = 0;
    int twice = 0;
};
Count count(const Lines& all, const Lines& got) {
    std::map<std::string, int> seen;
    for (const std::string& line : got)
        ++seen[line];
    Count c;
    for (const std::string& line : all) {
        const int n = seen[line];
        c.missing += n == 0;
        c.twice += n > 1 ? n - 1 : 0;
    }
    return c;
}

} // namespace

// Two outputs at different places when the program ends, in either read mode: the record keeps
// each one's place, and the next start gives each only the lines it lacks (a line the device had
// goes again to the keyboard only, one typed already to the device only). Every line reaches each
// output once, and the file goes (or its previous look moves) only once both have all.
TEST_F(FileChannelTest, AStopKeepsEachOutputsPlaceAndTheNextStartGivesEachWhatItLacks) {
    struct Case {
        const char* name;
        bool erase;
        int serialEvery, keyboardEvery; // the paces of the first run
        const char* end;                // what the incremental mode adds to a line
    } cases[] = {
        {"device faster than the typing, read and delete", true, 1, 4, ""},
        {"device slower than the typing, read and delete", true, 5, 1, ""},
        // The incremental mode hands on a line a tenth of a second: its slower output is slower.
        {"device faster than the typing, incremental", false, 1, 40, "\r"},
        {"device slower than the typing, incremental", false, 40, 1, "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name :
             {"IN.TXT", FileChannel::kListFile, FileChannel::kHandedFile, FileChannel::kPositionFile})
            QFile::remove(file(name));
        main.setValue("SW_FILE_READ_ERASE", c.erase ? 1 : 0);
        path("C:\\IN.TXT");
        std::string text;
        Lines all = numbered(400, 200, text);
        for (std::string& line : all)
            line += c.end;
        drive.write("IN.TXT", text);

        PacedOutputs first;
        first.add(Output::Serial, c.serialEvery);
        first.add(Output::Keyboard, c.keyboardEvery);
        first.out(Output::Serial).bound = 4096;
        first.out(Output::Keyboard).bound = 2048;
        bool ending = false;
        first.onTake = [&] {
            ending = ending || first.out(Output::Serial).got.size() + first.out(Output::Keyboard).got.size() >= 150;
        };
        FileChannel one{main, clock};
        one.setReceiver(&first);
        one.setDrive(&paths);
        one.setEndRequested([&] { return ending; });
        {
            YieldHook hook([&] { first.yielded(); });
            runPoll(one);
        }
        one.programEnds(false);
        ASSERT_TRUE(exists("IN.TXT"));
        EXPECT_NE(first.out(Output::Serial).got.size(), first.out(Output::Keyboard).got.size())
            << "the outputs stand at different places";

        PacedOutputs second;
        second.add(Output::Serial, 1);
        second.add(Output::Keyboard, 1);
        FileChannel two{main, clock};
        two.setReceiver(&second);
        two.setDrive(&paths);
        {
            YieldHook hook([&] { second.yielded(); });
            runPoll(two);
        }
        for (const Output output : {Output::Serial, Output::Keyboard}) {
            Lines got = first.out(output).got;
            for (const std::string& line : second.out(output).got)
                got.push_back(line);
            EXPECT_TRUE(got == all) << outputName(output) << ": " << got.size() << " line(s)";
        }
        EXPECT_EQ(exists("IN.TXT"), !c.erase);
        EXPECT_FALSE(exists(FileChannel::kHandedFile));
        EXPECT_FALSE(exists(FileChannel::kPositionFile));
        if (!c.erase) {
            EXPECT_EQ(drive.read("FILE_LST.TMP"), text);
        }
    }
}

// The TCP peers and the plugin link are given nothing again after a stop: the lines they had not
// taken are dropped for them and told (the debugger list and the standard error); the serial
// device still gets what it lacks at the next start.
TEST_F(FileChannelTest, WhatThePeersHadNotTakenAtTheEndIsToldNotSentAgain) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    const Lines all = numbered(200, 100, text);
    drive.write("IN.TXT", text);
    PacedOutputs first;
    first.add(Output::Serial, 1);
    first.add(Output::Tcp, 0); // a peer that takes nothing
    first.out(Output::Tcp).bound = 3000;
    bool ending = false;
    first.onTake = [&] { ending = ending || first.out(Output::Serial).got.size() >= 25; };
    FileChannel one{main, clock};
    one.setReceiver(&first);
    one.setDrive(&paths);
    one.setDebugLog(&debug);
    one.setEndRequested([&] { return ending; });
    {
        YieldHook hook([&] { first.yielded(); });
        runPoll(one);
    }
    const size_t unsent = first.out(Output::Tcp).waiting.size();
    ASSERT_GT(unsent, 0u);
    const int before = main.get("LST_DEBUG").listCount();
    one.programEnds(false);
    ASSERT_EQ(main.get("LST_DEBUG").listCount(), before + 1);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find(std::to_string(unsent) + " lines of "), std::string::npos)
        << main.get("LST_DEBUG").item(before);
    EXPECT_NE(main.get("LST_DEBUG").item(before).find("not taken by the TCP peers before the end: dropped"),
              std::string::npos);

    PacedOutputs second;
    second.add(Output::Serial, 1);
    second.add(Output::Tcp, 1);
    FileChannel two{main, clock};
    two.setReceiver(&second);
    two.setDrive(&paths);
    {
        YieldHook hook([&] { second.yielded(); });
        runPoll(two);
    }
    Lines serial = first.out(Output::Serial).got;
    for (const std::string& line : second.out(Output::Serial).got)
        serial.push_back(line);
    EXPECT_TRUE(serial == all);
    const Lines& peer = second.out(Output::Tcp).got;
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(peer.front(), all[first.lines().size()]) << "the peer gets only lines never handed to it";
    EXPECT_FALSE(exists("IN.TXT"));
}

// A crash (nothing recorded at the end): the record written while the lines went on (after a
// second, or after 64 KiB) lets the next start go on from there: what came twice is at most what
// arrived since the last record, and the debugger list and stderr say from which line the file
// goes on and that lines may come twice.
TEST_F(FileChannelTest, AfterACrashTheRecordRepeatsAtMostItsStep) {
    struct Case {
        const char* name;
        bool erase;
        double clockStep; // read and delete: the clock stands, only the 64 KiB step makes a record
        int mostTwice;
    } cases[] = {{"read and delete", true, 0, 64 * 1024 / 1000 + 1},
                 // A line a tenth of a second: a second's record holds back ten lines at most.
                 {"incremental", false, 0.01, 11}};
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
            for (int turn = 0; first.out(Output::Serial).got.size() < 300 && turn < 100000; ++turn) {
                yieldToEventLoop();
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

// While a pass waits for an output, nothing runs the event loop in place (the channel's timer
// comes back), and the file section's tooltip says which output it waits for, its caption
// staying "Present"; the note goes when the pass ends.
TEST_F(FileChannelTest, AWaitingPassNeverWaitsInPlaceAndSaysWhatItWaitsFor) {
    main.setValue("SW_FILE_READ_ERASE", 1);
    path("C:\\IN.TXT");
    std::string text;
    const Lines all = numbered(50, 100, text);
    drive.write("IN.TXT", text);
    PacedOutputs outputs;
    outputs.add(Output::Serial, 0);
    outputs.out(Output::Serial).bound = 1000;
    channel.setReceiver(&outputs);
    const long yields = yieldCount();
    for (int i = 0; i < 20; ++i)
        channel.TIM_FILE_Timer();
    EXPECT_EQ(yieldCount(), yields);
    EXPECT_TRUE(channel.passRunning());
    EXPECT_EQ(status(), "Present");
    EXPECT_NE(main.get("AFF_FILE_STATUS").shownToolTip().find("waiting for the serial device"), std::string::npos)
        << main.get("AFF_FILE_STATUS").shownToolTip();
    outputs.out(Output::Serial).takeEvery = 1;
    {
        YieldHook hook([&] { outputs.yielded(); });
        runPoll(channel);
    }
    EXPECT_EQ(outputs.out(Output::Serial).got, all);
    EXPECT_FALSE(exists("IN.TXT"));
    EXPECT_EQ(main.get("AFF_FILE_STATUS").toolTipNote(), "");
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
