#pragma once
// What the file channel's tests share: a temporary drive folder with the main window's controls,
// a recording receiver and a fake clock (FileChannelTest), outputs that take their lines slowly
// or at their own paces, and one poll carried on until its pass has ended.
#include "app/MainControls.h"
#include "channels/FileChannel.h"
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
using namespace corvane;
using namespace corvane::test;

namespace corvane::test::filechannel {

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
inline void runPoll(FileChannel& channel) {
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
inline Lines numbered(int count, size_t length, std::string& text) {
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
inline Count count(const Lines& all, const Lines& got) {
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

} // namespace corvane::test::filechannel
