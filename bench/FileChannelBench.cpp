// The file channel measured in each read mode: 1,000 lines of 13 digits appended by a live
// writer to the watched file of the real program, typed into the real target window.
// - read and delete: the writer opens, appends one line and closes, 50 lines a second;
// - incremental: the writer keeps the file open (as a log writer does), 8 lines a second (the
//   channel waits 0.1 s after each line it hands on).
// - read-serial, incremental-serial: the same two with the serial output only (nothing typed),
//   the device reading what comes at once: the file channel's own pace, apart from the typing's.
// - biglog: the incremental mode on a large log already read (300 MB, FILE_LST.TMP equal to it);
//   its writer keeps it open and appends one line every 50 ms for 20 s.
// - slowserial: read and delete of a 100 MB file of 4,094-byte lines routed to the serial output
//   only, the device reading 4 KiB a second; after 30 s the program is asked to end (SIGTERM) and
//   started again for 30 s more.
// - slowkeys: the same file typed into the real target window (the keyboard output only), stopped
//   with SIGTERM after 30 s and started again for 30 s more.
// - stall, stall-quiet: how long the program's window thread stalls while a file passes: read
//   and delete of 4,000 lines of 40 bytes to the serial output only, the device reading 4 KiB a
//   second (about 40 s, the record following every second). The main window is pinged every
//   50 ms for 30 s from the bench's own X connection; an answer comes once the window thread
//   runs its loop again. The target window, which writes nothing, is pinged alongside: what the
//   machine's load alone costs an answer. With `stall`, a thread of the bench writes 300 MB files one after the other
//   in the drive's folder, each synced (as `dd bs=1M count=300 conv=fsync` in a loop would), on the file system of the
//   records; `stall-quiet` is the same without it.
// Run under the X harness:
//   scripts/xharness --wm -- build/bench/bench_file_channel [read|incremental|read-serial|
//       incremental-serial|biglog|slowserial|slowkeys|stall|stall-quiet]...
// (no mode named: all nine). CORVANE_BENCH_PROGRAM_BUILD names another build folder whose
// program (and target window) is measured, so two builds can be compared with one bench. It prints per mode: lines N,
// lost L, duplicated D, median M ms (latency from the line's last byte written to its Enter received); biglog prints
// "biglog: first line after F ms, lines N, lost L, duplicated D" once every line written came;
// slowserial prints "slowserial: lines N in 60 s, file kept yes|no, peak P MB, lost L, twice T"
// (P: the program's peak memory over both runs, the goal under 64 MB; L: lines missing between
// two that came, or torn, and, when the file is gone, every line that did not come; T: lines
// that came more than once); stall prints "stall (disk load on|off): program: pings N, slowest S ms,
// 99th P ms, over 200 ms K; target window: the same; lines L, lost M, twice T"; slowkeys prints "slowkeys: lines N in
// 60 s, file kept yes|no, peak P MB, lost L, twice T, cut C" (C: lines cut short at the stop, which the program tells).
#include "bench/RoadMeasure.h"
#include "tests/support/ClientSync.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/SlowDevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

bool appendLine(int fd, const std::string& line) {
    const std::string bytes = line + "\n"; // the line arrives with its CR: CR LF
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The build whose program is measured.
QString programBuild() {
    return qEnvironmentVariable("CORVANE_BENCH_PROGRAM_BUILD", QStringLiteral(CORVANE_BUILD_DIR));
}

// The serial device as the measure's target: what it read, each "|" a line's end (a CR the
// incremental mode ends its lines with left out), read as fast as it comes.
class DeviceLines {
public:
    explicit DeviceLines(int fd) : m_fd(fd) {}
    const QString& text() const { return m_text; }
    void poll(int ms) {
        struct pollfd p {
            m_fd, POLLIN, 0
        };
        if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
            return;
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\r')
                m_text += QLatin1Char(buffer[i] == '|' ? '\n' : buffer[i]);
        }
    }
    // Whether the text reached `expected` within `ms`.
    bool waitForText(const QString& expected, qint64 ms) {
        QElapsedTimer clock;
        clock.start();
        while (m_text != expected && clock.elapsed() < ms)
            poll(20);
        return m_text == expected;
    }

private:
    int m_fd;
    QString m_text;
};

int runMode(const char* mode, bool erase, bool serial, int lines, qint64 periodNs) {
    SerialRoad road(programBuild(), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\BENCH_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
        // Read and delete hands lines on without their end: the suffix ends each one.
        if (serial) {
            files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
            files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
            files.controls.setText("INP_SUFFIX", "|");
        } else if (erase) {
            files.controls.setText("INP_SUFFIX", "{ENTER}");
        }
    });
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    const QByteArray path = (road.drive().root() + QStringLiteral("/BENCH_IN.TXT")).toLocal8Bit();
    int kept = -1; // the incremental mode's writer keeps its file open
    auto write = [&](const std::string& line) {
        if (!erase) {
            appendLine(kept, line);
            return;
        }
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            appendLine(fd, line);
            ::close(fd);
        }
    };
    if (!erase) {
        kept = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (kept < 0) {
            std::fprintf(stderr, "cannot write the watched file\n");
            return 1;
        }
    }
    write("1\r");
    DeviceLines device(road.device().masterFd());
    const bool first = serial ? device.waitForText(QStringLiteral("1\n"), 15000)
                              : road.target().waitForText(QStringLiteral("1\n"), 15000) == QStringLiteral("1\n");
    if (!first) {
        std::fprintf(stderr, "the program handed nothing on\n");
        return 1;
    }
    const corvane::bench::RoadResult r = serial ? corvane::bench::roadResult(device, write, lines, periodNs)
                                                : corvane::bench::roadResult(road.target(), write, lines, periodNs);
    if (kept >= 0)
        ::close(kept);
    std::printf("%s: lines %d, lost %d, duplicated %d, median %.1f ms\n", mode, r.arrived, r.lost, r.duplicated,
                r.medianMs);
    return 0;
}

// Writes the same `megabytes` of 13-digit lines to both files, with the same modification time.
bool writeReadLog(const QByteArray& log, const QByteArray& list, int megabytes) {
    std::string part;
    for (long long n = 1000000000000LL; part.size() < 1024 * 1024; ++n)
        part += std::to_string(n) + "\r\n";
    for (const QByteArray& name : {log, list}) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        bool ok = true;
        for (int i = 0; i < megabytes && ok; ++i)
            ok = ::write(fd, part.data(), part.size()) == static_cast<ssize_t>(part.size());
        ::close(fd);
        if (!ok)
            return false;
    }
    struct stat st {};
    if (::stat(log.constData(), &st) != 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, list.constData(), times, 0) == 0;
}

int runBigLog() {
    SerialRoad road(programBuild(), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\BIGLOG.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 0);
    });
    const QByteArray path = (road.drive().root() + QStringLiteral("/BIGLOG.TXT")).toLocal8Bit();
    const QByteArray list = (road.drive().root() + QStringLiteral("/FILE_LST.TMP")).toLocal8Bit();
    if (!writeReadLog(path, list, 300)) {
        std::fprintf(stderr, "cannot write the log\n");
        return 1;
    }
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    road.target().waitForText(QStringLiteral("never"), 2000); // the program looks at the log once
    const int kept = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (kept < 0) {
        std::fprintf(stderr, "cannot write the watched file\n");
        return 1;
    }
    const corvane::bench::RoadResult r = corvane::bench::roadResult(
        road.target(), [&](const std::string& line) { appendLine(kept, line); }, 400, 50'000'000);
    ::close(kept);
    std::printf("biglog: first line after %.0f ms, lines %d, lost %d, duplicated %d\n", r.firstMs, r.arrived, r.lost,
                r.duplicated);
    ::unlink(path.constData());
    ::unlink(list.constData());
    return 0;
}

// Runs the program for `ms` while the device reads; its peak memory at the end (the largest of
// the run so far).
long long runFor(SerialRoad& road, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && road.program().state() == QProcess::Running)
        road.target().poll(200);
    return peakRssMb(road.programPid());
}

constexpr int kSlowLineLength = 4094;
constexpr long long kSlowFileSize = 100LL * 1024 * 1024;

std::string slowLine(long long n) {
    std::string line = std::to_string(10000000 + n);
    line.resize(kSlowLineLength, static_cast<char>('a' + n % 26));
    return line;
}

// Writes the 100 MB file of 4,094-byte lines beside the watched path; the number of lines.
long long writeSlowFile(const QString& in) {
    QFile part(in + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly))
        return -1;
    long long total = 0;
    for (long long n = 0; (n + 1) * (kSlowLineLength + 2) <= kSlowFileSize; ++n, ++total) {
        const std::string line = slowLine(n) + "\r\n";
        part.write(line.data(), static_cast<qint64>(line.size()));
    }
    return total;
}

struct SlowCount {
    long long lines = 0, lost = 0, twice = 0, cut = 0;
};

// What came, each piece between two separators: the next line, whole. With `cutTold` (the
// keyboard tells a line cut at the stop), a piece may begin with such a line's beginning, the
// next start's first line following it on the same line of the window: the beginning counts as
// cut, the rest as a piece of its own. Anything else not whole is lost (torn).
SlowCount countSlow(const std::string& received, char separator, bool kept, long long total, bool cutTold) {
    SlowCount c;
    long long next = 10000000;
    size_t from = 0;
    for (size_t at; (at = received.find(separator, from)) != std::string::npos; from = at + 1) {
        std::string piece = received.substr(from, at - from);
        while (!piece.empty()) {
            const long long number = piece.size() >= 8 ? std::atoll(piece.substr(0, 8).c_str()) : -1;
            const std::string whole = number >= 10000000 ? slowLine(number - 10000000) : std::string();
            if (number >= 10000000 && piece == whole) {
                ++c.lines;
                if (number < next) {
                    ++c.twice;
                } else {
                    c.lost += number - next;
                    next = number + 1;
                }
                break;
            }
            const size_t same = static_cast<size_t>(
                std::mismatch(piece.begin(), piece.end(), whole.begin(), whole.end()).first - piece.begin());
            if (!cutTold || number < 10000000 || same < 8) {
                ++c.lost; // torn
                break;
            }
            ++c.cut;
            next = std::max(next, number + 1);
            piece.erase(0, same);
        }
    }
    // A file gone before all its lines came has lost the rest for good.
    if (!kept)
        c.lost += 10000000 + total - next;
    return c;
}

int runSlowSerial() {
    SerialRoad road(programBuild(), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\SLOW_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
        files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
        files.controls.setText("INP_SUFFIX", "|");
    });
    const QString in = road.drive().root() + QStringLiteral("/SLOW_IN.TXT");
    const long long total = writeSlowFile(in); // lines in the file
    if (total < 0) {
        std::fprintf(stderr, "cannot write the watched file\n");
        return 1;
    }
    SlowDevice device(road.device().masterFd(), 4096);
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    QFile::rename(in + QStringLiteral(".part"), in);
    long long peak = runFor(road, 30000);
    ::kill(static_cast<pid_t>(road.programPid()), SIGTERM);
    road.program().waitForFinished(30000);
    if (!road.relaunch()) {
        std::fprintf(stderr, "the program did not start again\n");
        return 1;
    }
    peak = std::max(peak, runFor(road, 30000));
    const bool kept = QFile::exists(in);
    ::kill(static_cast<pid_t>(road.programPid()), SIGTERM);
    road.program().waitForFinished(30000);

    // What came: each piece between two "|" must be the next line, whole.
    const SlowCount c = countSlow(device.received(), '|', kept, total, false);
    std::printf("slowserial: lines %lld in 60 s, file kept %s, peak %lld MB, lost %lld, twice %lld\n", c.lines,
                kept ? "yes" : "no", peak, c.lost, c.twice);
    return 0;
}

// The same file, typed: the keyboard output only, a line ending with Enter.
int runSlowKeys() {
    SerialRoad road(programBuild(), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\SLOW_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setText("INP_SUFFIX", "{ENTER}");
    });
    const QString in = road.drive().root() + QStringLiteral("/SLOW_IN.TXT");
    const long long total = writeSlowFile(in);
    if (total < 0) {
        std::fprintf(stderr, "cannot write the watched file\n");
        return 1;
    }
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    QFile::rename(in + QStringLiteral(".part"), in);
    long long peak = runFor(road, 30000);
    ::kill(static_cast<pid_t>(road.programPid()), SIGTERM);
    road.program().waitForFinished(30000);
    if (!road.relaunch()) {
        std::fprintf(stderr, "the program did not start again\n");
        return 1;
    }
    peak = std::max(peak, runFor(road, 30000));
    const bool kept = QFile::exists(in);
    ::kill(static_cast<pid_t>(road.programPid()), SIGTERM);
    road.program().waitForFinished(30000);
    road.target().poll(500);
    const SlowCount c = countSlow(road.target().text().toStdString(), '\n', kept, total, true);
    std::printf("slowkeys: lines %lld in 60 s, file kept %s, peak %lld MB, lost %lld, twice %lld, cut %lld\n", c.lines,
                kept ? "yes" : "no", peak, c.lost, c.twice, c.cut);
    return 0;
}

// Writes 300 MB files into `folder` one after the other, each synced, until stopped.
class DiskLoad {
public:
    explicit DiskLoad(const QString& folder)
        : m_path((folder + QStringLiteral("/DISK_LOAD.BIN")).toLocal8Bit()), m_thread([this] { run(); }) {}
    ~DiskLoad() {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.constData());
    }
    DiskLoad(const DiskLoad&) = delete;
    DiskLoad& operator=(const DiskLoad&) = delete;
    int files() const { return m_files; }

private:
    void run() {
        const std::string chunk(1024 * 1024, '\0');
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            for (int i = 0; i < 300 && !m_stop; ++i)
                if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                    break;
            ::fsync(fd);
            ::close(fd);
            ++m_files;
        }
    }
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_files{0};
    std::thread m_thread;
};

// The answers' latencies of pings to each window in turn, every 50 ms for `ms`, in ms (-1: none
// within 5 s).
std::vector<std::vector<long long>> pingLatencies(const std::vector<unsigned long>& windows, qint64 ms) {
    std::vector<std::vector<long long>> latencies(windows.size());
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return latencies;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(ms)) {
        const auto round = Clock::now();
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto sent = Clock::now();
            const bool answered = syncWithClient(d, windows[i], std::chrono::seconds(5)) == ClientSync::Answered;
            latencies[i].push_back(
                answered ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count() : -1);
        }
        std::this_thread::sleep_until(round + std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    return latencies;
}

// "pings N, slowest S ms, 99th P ms, over 200 ms K" of a window's answers.
std::string answersText(std::vector<long long> latencies) {
    const bool unanswered = std::find(latencies.begin(), latencies.end(), -1) != latencies.end();
    std::sort(latencies.begin(), latencies.end());
    const long long slowest = unanswered || latencies.empty() ? -1 : latencies.back();
    const long long p99 = latencies.empty() ? -1 : latencies[latencies.size() * 99 / 100];
    const long long over = std::count_if(latencies.begin(), latencies.end(), [](long long l) { return l > 200; });
    return "pings " + std::to_string(latencies.size()) + ", slowest " + std::to_string(slowest) + " ms, 99th " +
           std::to_string(p99) + " ms, over 200 ms " + std::to_string(over);
}

int runStall(bool load) {
    SerialRoad road(programBuild(), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\STALL_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
        files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
        files.controls.setText("INP_SUFFIX", "|");
    });
    const QString in = road.drive().root() + QStringLiteral("/STALL_IN.TXT");
    constexpr int kLines = 4000;
    const auto lineOf = [](int n) {
        std::string line = "S" + std::to_string(100000 + n);
        line.resize(38, 's');
        return line;
    };
    {
        QFile part(in + QStringLiteral(".part"));
        if (!part.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the watched file\n");
            return 1;
        }
        for (int n = 0; n < kLines; ++n)
            part.write(QByteArray::fromStdString(lineOf(n) + "\r\n"));
    }
    SlowDevice device(road.device().masterFd(), 4096);
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    std::unique_ptr<DiskLoad> disk = load ? std::make_unique<DiskLoad>(road.drive().root()) : nullptr;
    QFile::rename(in + QStringLiteral(".part"), in);
    const std::vector<std::vector<long long>> latencies =
        pingLatencies({road.mainWindow(), road.target().window()}, 30000);
    disk.reset();
    // The rest of the file, for the count.
    QElapsedTimer clock;
    clock.start();
    const auto separators = [&] {
        const std::string received = device.received();
        return std::count(received.begin(), received.end(), '|');
    };
    while ((QFile::exists(in) || separators() < kLines) && clock.elapsed() < 90000)
        road.target().poll(200);
    // What came: each piece between two "|" must be the next line.
    const std::string received = device.received();
    int lines = 0, lost = 0, twice = 0, next = 0;
    size_t from = 0;
    for (size_t at; (at = received.find('|', from)) != std::string::npos; from = at + 1) {
        const std::string piece = received.substr(from, at - from);
        const int n = piece.size() > 7 ? std::atoi(piece.substr(1, 6).c_str()) - 100000 : -1;
        if (n < 0 || piece != lineOf(n)) {
            ++lost;
            continue;
        }
        ++lines;
        if (n < next) {
            ++twice;
        } else {
            lost += n - next;
            next = n + 1;
        }
    }
    lost += kLines - next;
    std::printf("stall (disk load %s): program: %s; target window: %s; lines %d, lost %d, twice %d\n",
                load ? "on" : "off", answersText(latencies[0]).c_str(), answersText(latencies[1]).c_str(), lines, lost,
                twice);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto wanted = [&](const char* mode) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], mode) == 0)
                return true;
        return false;
    };
    int failed = 0;
    if (wanted("read"))
        failed |= runMode("read and delete", true, false, 1000, 20'000'000);
    if (wanted("incremental"))
        failed |= runMode("incremental", false, false, 1000, 125'000'000);
    if (wanted("read-serial"))
        failed |= runMode("read and delete, serial", true, true, 1000, 20'000'000);
    if (wanted("incremental-serial"))
        failed |= runMode("incremental, serial", false, true, 1000, 125'000'000);
    if (wanted("biglog"))
        failed |= runBigLog();
    if (wanted("slowserial"))
        failed |= runSlowSerial();
    if (wanted("slowkeys"))
        failed |= runSlowKeys();
    if (wanted("stall"))
        failed |= runStall(true);
    if (wanted("stall-quiet"))
        failed |= runStall(false);
    return failed;
}
