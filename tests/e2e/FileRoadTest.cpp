// The file channel end to end: the real program watching a file of the drive folder; a line
// appended to it arrives typed in the target window, and the file is gone (read and delete) or
// remembered as read (incremental); a line from the serial device is appended to the output file.
// A watched file's line is gone only once it arrived at each of its outputs: the keyboard (a
// stop, the program's own window in front, a line cut at the stop), a device faster or slower
// than the typing, a TCP peer that reads and one that never does, a kill in the middle.
#include "tests/support/Atspi.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/SlowDevice.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

void append(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(text);
}

// Lines of `length` characters numbered from 10000, the text of a watched file (CR LF ends).
std::vector<std::string> numberedLines(int count, size_t length) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line = "L" + std::to_string(10000 + i) + ":";
        line.resize(length, static_cast<char>('a' + i % 26));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    if (from < text.size())
        out.push_back(text.substr(from)); // a torn last piece shows
    return out;
}

// A watched file written whole at once (renamed into place): no poll sees it half written.
void putFile(const QString& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    QFile::remove(path + QStringLiteral(".part"));
    append(path + QStringLiteral(".part"), text.c_str());
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".part"), path));
}

// How the lines came out in the target window (each ended by Enter): in order, each whole once,
// but for lines cut short at a stop (a beginning of the line, the next one following at once).
// `all`: every line accounted for and nothing else typed; `at`: where the walk stopped.
struct Typed {
    int whole = 0;
    int cut = 0;
    size_t at = 0;
    bool all = false;
};
Typed walkTyped(const QString& text, const std::vector<std::string>& lines) {
    const std::string typed = text.toStdString();
    Typed t;
    for (const std::string& line : lines) {
        if (typed.compare(t.at, line.size() + 1, line + "\n") == 0) {
            ++t.whole;
            t.at += line.size() + 1;
            continue;
        }
        size_t same = 0;
        while (same < line.size() && t.at + same < typed.size() && typed[t.at + same] == line[same])
            ++same;
        if (same == 0)
            break;
        ++t.cut;
        t.at += same;
    }
    t.all = t.at == typed.size() && t.whole + t.cut == static_cast<int>(lines.size());
    return t;
}

int typedLines(const TargetProcess& target) {
    return static_cast<int>(target.text().count(QLatin1Char('\n')));
}

// The keyboard queue's mark in the main window's top band: text waits for a click.
bool keysWaitMarkShown(qint64 pid) {
    const std::vector<std::string> labels = labelsOf(pid);
    return std::find(labels.begin(), labels.end(), "Keys waiting: click the target window") != labels.end();
}

bool focusOn(unsigned long window) {
    activateWindow(window);
    return waitUntil([&] { return activeWindow() == window; }, 30000);
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A TCP peer of the program as server, on a thread of its own: it connects (again and again
// until the program listens) and reads everything (`reads`), or reads nothing at all.
class Peer {
public:
    Peer(int port, bool reads) : m_port(port), m_reads(reads), m_thread([this] { run(); }) {}
    ~Peer() {
        m_stop = true;
        m_thread.join();
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    std::string received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    bool connected() const { return m_connected; }
    // The program closed the connection (it dropped the peer).
    bool dropped() const { return m_dropped; }

private:
    void run() {
        // A reading peer comes back at once when the program ends and starts again.
        do
            once();
        while (m_reads && !m_stop);
    }
    void once() {
        int fd = -1;
        while (!m_stop && fd < 0) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(m_port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd < 0)
            return;
        if (!m_reads) {
            // The least receive buffer: the program's output waits for it at once.
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        m_connected = true;
        char buffer[65536];
        while (!m_stop) {
            pollfd p{fd, static_cast<short>(POLLRDHUP | (m_reads ? POLLIN : 0)), 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (!m_reads) {
                if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, static_cast<size_t>(n));
        }
        m_connected = false;
        m_dropped = !m_stop;
        ::close(fd);
    }
    int m_port;
    bool m_reads;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_dropped{false};
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// How many bytes a pseudo-terminal holds that its reader has not read yet.
size_t ptyHolds() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return 0;
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    size_t held = 0;
    const std::string part(4096, 'x');
    for (ssize_t n; (n = ::write(slave, part.data(), part.size())) > 0;)
        held += static_cast<size_t>(n);
    ::close(slave);
    ::close(master);
    return held;
}

std::vector<std::string> pieces(const std::string& received, const std::string& end) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = received.find(end, from)) != std::string::npos; from = at + end.size())
        out.push_back(received.substr(from, at - from));
    return out;
}

int sigtermAndWait(SerialRoad& road) {
    if (::kill(static_cast<pid_t>(road.program().processId()), SIGTERM) != 0)
        return -1;
    road.program().waitForFinished(30000);
    return road.program().state() == QProcess::NotRunning ? 0 : -1;
}

} // namespace

TEST(FileRoad, ReadAndDeleteTypesTheLinesAndRemovesTheFile) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\IN_FILE.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
    });
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/IN_FILE.TXT");
    append(in, "4006381333931\r\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931"), 30000), QStringLiteral("4006381333931"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    append(in, "77\r\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("400638133393177"), 30000),
              QStringLiteral("400638133393177"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
}

TEST(FileRoad, IncrementalTypesOnlyTheAppendedLines) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\LOG.TXT");
    });
    ASSERT_TRUE(road.start());
    // Written once the target has the focus again: the program types into whatever has it.
    const QString in = road.drive().root() + QStringLiteral("/LOG.TXT");
    append(in, "111\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("111\n"), 30000), QStringLiteral("111\n"));
    append(in, "222\n");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("111\n222\n"), 30000), QStringLiteral("111\n222\n"));
    // The file stays; the program remembers it as read.
    EXPECT_TRUE(QFile::exists(in));
    EXPECT_TRUE(waitUntil([&] { return road.drive().read(QStringLiteral("FILE_LST.TMP")) == "111\n222\n"; }, 30000))
        << road.drive().read(QStringLiteral("FILE_LST.TMP"));
}

TEST(FileRoad, WriteModeAppendsTheRoutedLines) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\OUT_FILE.TXT");
        files.controls.setValue("SW_OUTPUT", 1, 1);
    });
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("555\r"));
    ASSERT_TRUE(road.device().write("666\r"));
    EXPECT_TRUE(waitUntil([&] { return road.drive().read(QStringLiteral("OUT_FILE.TXT")) == "555\r666\r"; }, 30000))
        << road.drive().read(QStringLiteral("OUT_FILE.TXT"));
}

// A FIFO at the watched path is not opened for reading (that would wait for a writer and freeze
// the program): the program goes on typing what the serial device sends, and ends when asked.
TEST(FileRoad, AFifoAtTheWatchedPathDoesNotFreezeTheProgram) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\PIPE.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
    });
    ASSERT_EQ(::mkfifo(QFile::encodeName(road.drive().root() + QStringLiteral("/PIPE.TXT")).constData(), 0600), 0);
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.device().write("4006381333931\r"));
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931\n"), 30000), QStringLiteral("4006381333931\n"));
    road.program().terminate();
    EXPECT_TRUE(road.program().waitForFinished(15000));
}

// SIGTERM while an incremental pass hands on 300 new lines (one each tenth of a second): the
// program ends at once, and the file's previous look holds exactly the lines that were typed, so
// the next start types the rest.
TEST(FileRoad, SigtermDuringAnIncrementalPassRecordsOnlyWhatWasTyped) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\LOG.TXT");
    });
    ASSERT_TRUE(road.start());
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::to_string(1000 + i) + "\n";
    append(road.drive().root() + QStringLiteral("/LOG.TXT"), text.c_str());
    QElapsedTimer typing;
    typing.start();
    while (road.target().text().count('\n') < 20 && typing.elapsed() < 30000)
        road.target().poll(10);
    ASSERT_GE(road.target().text().count('\n'), 20);
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(road.program().waitForFinished(2000)) << "still running " << t.elapsed() << " ms after SIGTERM";
    road.program().waitForFinished(15000);
    road.target().waitForText(QStringLiteral("never"), 500); // the last keys typed arrive
    // The line being typed when the request came may be cut short: it was handed on.
    std::string typed = road.target().text().toStdString();
    typed.erase(typed.find_last_of('\n') + 1);
    const size_t lines = static_cast<size_t>(std::count(typed.begin(), typed.end(), '\n'));
    const std::string listed = road.drive().read(QStringLiteral("FILE_LST.TMP"));
    EXPECT_LT(lines, 300u);
    EXPECT_TRUE(listed == typed || listed == typed + std::to_string(1000 + lines) + "\n")
        << "typed " << lines << " line(s), recorded " << std::count(listed.begin(), listed.end(), '\n');
}

// A watched file routed to a slow serial device (read and delete): SIGTERM while most of it still
// waits for the device, then a restart. The file stays until the device has every line, and
// every line reaches the device once, whole, in order.
TEST(FileRoad, AWatchedFileForASlowDeviceReachesItOnceAcrossAStop) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\SLOW_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output
        files.controls.setValue("SW_OUTPUT", 0, 3); // nothing typed
        files.controls.setText("INP_SUFFIX", "|");
    });
    const std::vector<std::string> lines = numberedLines(2000, 60);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    const QString in = road.drive().root() + QStringLiteral("/SLOW_IN.TXT");
    SlowDevice device(road.device().masterFd(), 8000);
    ASSERT_TRUE(road.start());
    append(in + QStringLiteral(".part"), text.c_str());
    ASSERT_TRUE(QFile::rename(in + QStringLiteral(".part"), in));
    ASSERT_TRUE(waitUntil([&] { return device.size() >= 20000; }, 60000));
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGTERM), 0);
    EXPECT_TRUE(road.program().waitForFinished(15000));
    EXPECT_LT(device.size(), text.size() / 2) << "the device is slower than the file";
    EXPECT_TRUE(QFile::exists(in)) << "deleted while its lines waited for the device";

    ASSERT_TRUE(road.relaunch());
    // Every line's end has come (a torn last line counts in splitAt, and the file goes once the
    // device's buffer holds the last line, before the device has read all of it).
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string received = device.received();
            return static_cast<size_t>(std::count(received.begin(), received.end(), '|')) >= lines.size();
        },
        120000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    const std::vector<std::string> got = splitAt(device.received(), '|');
    EXPECT_EQ(got.size(), lines.size());
    const auto differs = std::mismatch(got.begin(), got.end(), lines.begin(), lines.end()).first;
    EXPECT_TRUE(got == lines) << "first difference at line " << (differs - got.begin());
}

// The keyboard output and a slow serial output at the same time: every line of the watched file
// is typed once and reaches the device once, whole, and the file goes once both have it.
TEST(FileRoad, AWatchedFileIsTypedAndSentToASlowDeviceOnce) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\BOTH_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0); // the serial output, and the keyboard's
        files.controls.setText("INP_SUFFIX", "{ENTER}");
    });
    const std::vector<std::string> lines = numberedLines(150, 30);
    std::string text;
    QString typed;
    for (const std::string& line : lines) {
        text += line + "\r\n";
        typed += QString::fromStdString(line) + QLatin1Char('\n');
    }
    SlowDevice device(road.device().masterFd(), 1000);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/BOTH_IN.TXT");
    append(in + QStringLiteral(".part"), text.c_str());
    ASSERT_TRUE(QFile::rename(in + QStringLiteral(".part"), in));
    EXPECT_EQ(road.target().waitForText(typed, 60000), typed);
    EXPECT_TRUE(waitUntil([&] { return device.size() >= lines.size() * (30 + 7); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    std::string received = device.received();
    std::vector<std::string> got;
    for (size_t from = 0, at; (at = received.find("{ENTER}", from)) != std::string::npos; from = at + 7)
        got.push_back(received.substr(from, at - from));
    EXPECT_TRUE(got == lines) << got.size() << " line(s) reached the device";
}

namespace {

const std::function<void(ConfigFiles&)> keysOnly(const char* file) {
    return [file](ConfigFiles& files) {
        // Not a first start: the main window shows for want of a tray, without taking the focus.
        files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
        files.controls.setText("INP_FILE_DIR", file);
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setText("INP_SUFFIX", "{ENTER}");
    };
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Stops a process for the life of the guard; it goes on at the end however the test ends.
class Stopped {
public:
    explicit Stopped(qint64 pid) : m_pid(static_cast<pid_t>(pid)) { m_ok = ::kill(m_pid, SIGSTOP) == 0; }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    bool ok() const { return m_ok; }
    void resume() {
        if (m_ok)
            ::kill(m_pid, SIGCONT);
        m_ok = false;
    }

private:
    pid_t m_pid;
    bool m_ok = false;
};

// The number in the program's words "N line(s) of <file> not taken by the TCP peers", 0 when it
// said nothing of them.
int toldNotTaken(const QByteArray& errors) {
    int told = 0;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.contains("not taken by the TCP peers"))
            continue;
        const qsizetype at = line.indexOf("selvarin: ");
        told += line.mid(at < 0 ? 0 : at + 10).split(' ').value(0).toInt();
    }
    return told;
}

} // namespace

// 4,000 lines for the keyboard only, read and deleted; SIGTERM once the file was handed whole (it
// is gone) or a thousand lines were typed, whichever comes first; then a restart. Each line is
// typed once (a line cut at the stop is told and not typed again after its beginning), and the
// file stays as long as any line is not typed.
TEST(FileRoad, KeyboardOnlyALineIsGoneOnlyOnceTyped) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", keysOnly("C:\\KEYS_IN.TXT"));
    const std::vector<std::string> lines = numberedLines(4000, 20);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/KEYS_IN.TXT");
    putFile(in, lines);
    ASSERT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return !QFile::exists(in) || typedLines(road.target()) >= 1000;
        },
        300000));
    ASSERT_EQ(sigtermAndWait(road), 0);
    road.target().waitForText(QStringLiteral("never"), 500); // the last keys sent arrive
    const Typed before = walkTyped(road.target().text(), lines);
    ASSERT_LT(before.whole + before.cut, 4000);
    EXPECT_TRUE(QFile::exists(in)) << "the file went with " << 4000 - before.whole - before.cut << " line(s) untyped";

    // The window manager may take long to show the main window after so much typing (it
    // shows without taking the focus anyway): the keys go where the focus is, the target.
    road.relaunch();
    ASSERT_EQ(road.program().state(), QProcess::Running);
    int typedWhenGone = -1;
    EXPECT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            if (QFile::exists(in))
                return false;
            const Typed now = walkTyped(road.target().text(), lines);
            typedWhenGone = now.whole + now.cut;
            return true;
        },
        300000));
    // Keys sent just before the file went may still be on their way to the window.
    EXPECT_GE(typedWhenGone, 4000 - 3) << "the file went before its lines were typed";
    EXPECT_TRUE(waitUntil(
        [&] {
            road.target().poll();
            return walkTyped(road.target().text(), lines).all;
        },
        30000));
    const Typed after = walkTyped(road.target().text(), lines);
    EXPECT_TRUE(after.all) << after.whole << " whole, " << after.cut << " cut, up to character " << after.at;
    EXPECT_LE(after.cut, 1);
}

// The program's own window has the focus when a 10-line file comes: its lines wait; SIGTERM, and
// a start with the target in front types each of the 10 once.
TEST(FileRoad, LinesWaitingForAClickAreKeptOverAStop) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", keysOnly("C:\\CLICK_IN.TXT"));
    const std::vector<std::string> lines = numberedLines(10, 13);
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    ASSERT_TRUE(focusOn(road.mainWindow()));
    const QString in = road.drive().root() + QStringLiteral("/CLICK_IN.TXT");
    putFile(in, lines);
    EXPECT_TRUE(waitUntil([&] { return keysWaitMarkShown(road.programPid()); }, 30000)) << "nothing waits";
    ASSERT_EQ(sigtermAndWait(road), 0);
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
TEST(FileRoad, AFileWaitsForTheKeyboardHoweverLong) {
    atspi_init();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", keysOnly("C:\\LONG_IN.TXT"));
    const std::vector<std::string> lines = numberedLines(10, 13);
    ASSERT_TRUE(road.start());
    ASSERT_NE(road.mainWindow(), 0u);
    ASSERT_TRUE(focusOn(road.mainWindow()));
    const QString in = road.drive().root() + QStringLiteral("/LONG_IN.TXT");
    putFile(in, lines);
    EXPECT_TRUE(waitUntil([&] { return keysWaitMarkShown(road.programPid()); }, 30000)) << "nothing waits";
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
TEST(FileRoad, AFileLineCutAtTheStopIsToldAndNotTypedAgain) {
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
    putFile(in, file);
    road.target().waitForLength(50, 30000);
    {
        Stopped stopped(road.target().pid());
        ASSERT_TRUE(stopped.ok());
        // The program holds the rest back for the stopped target (and says so) before it ends.
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::vector<std::string> labels = labelsOf(road.programPid());
                return std::find(labels.begin(), labels.end(), "Keys waiting: the target window does not answer") !=
                       labels.end();
            },
            30000))
            << "the rest is not held for the stopped target";
        ASSERT_EQ(sigtermAndWait(road), 0);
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
}

// The keyboard and a second output at their own places when SIGTERM comes: a device faster than
// the typing, one slower, a TCP peer that reads. After the start each line is typed once and
// reaches the device once, whole, in order; the peer gets no line twice, and the lines it lacks
// are those the program told it dropped at the stop.
TEST(FileRoad, TwoOutputsAtTheirOwnPlacesGetEachLineOnceOverAStop) {
    struct Case {
        const char* name;
        int deviceRate; // bytes a second; 0: a TCP peer instead of the device
    } cases[] = {
        {"device faster than the typing", 16000},
        {"device slower than the typing", 960},
        {"a TCP peer that reads", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tcp = c.deviceRate == 0;
        const int port = freePort();
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            keysOnly("C:\\BOTH_IN.TXT")(files);
            if (tcp) {
                files.controls.setText("INP_IP_TCP", "127.0.0.1");
                files.controls.setText("INP_IP_PORT", std::to_string(port));
                files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
                files.controls.setValue("SW_OUTPUT", 1, 2);
            } else {
                files.controls.setValue("SW_OUTPUT", 1, 0);
            }
        });
        road.program().keepErrors();
        const std::vector<std::string> lines = numberedLines(600, 30);
        std::unique_ptr<SlowDevice> device;
        if (!tcp)
            device = std::make_unique<SlowDevice>(road.device().masterFd(), c.deviceRate);
        ASSERT_TRUE(road.start());
        std::unique_ptr<Peer> peer;
        if (tcp) {
            // The peer is there before the file comes, and comes back at once at the next start
            // (before the file's first poll): lines sent while no peer is connected go nowhere.
            peer = std::make_unique<Peer>(port, true);
            ASSERT_TRUE(waitUntil([&] { return peer->connected(); }, 30000));
        }
        const QString in = road.drive().root() + QStringLiteral("/BOTH_IN.TXT");
        putFile(in, lines);
        ASSERT_TRUE(waitUntil(
            [&] {
                road.target().poll();
                return typedLines(road.target()) >= 150;
            },
            120000));
        ASSERT_EQ(sigtermAndWait(road), 0);
        road.target().waitForText(QStringLiteral("never"), 500);
        EXPECT_TRUE(QFile::exists(in));

        ASSERT_NE(road.relaunch(), 0u);
        ASSERT_TRUE(focusOn(road.target().window()));
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 240000));
        EXPECT_TRUE(waitUntil(
            [&] {
                road.target().poll();
                return walkTyped(road.target().text(), lines).all;
            },
            30000));
        const Typed typed = walkTyped(road.target().text(), lines);
        EXPECT_TRUE(typed.all) << typed.whole << " whole, " << typed.cut << " cut, up to character " << typed.at;
        EXPECT_LE(typed.cut, 1);
        if (device) {
            // The file goes once the last line is in the device's buffer: its end comes after.
            EXPECT_TRUE(
                waitUntil([&] { return pieces(device->received(), "{ENTER}").size() >= lines.size(); }, 120000));
            const std::vector<std::string> got = pieces(device->received(), "{ENTER}");
            const auto differs = std::mismatch(got.begin(), got.end(), lines.begin(), lines.end()).first;
            EXPECT_TRUE(got == lines) << got.size() << " piece(s), the first wrong at " << (differs - got.begin());
        }
        if (peer) {
            const std::vector<std::string> got = pieces(peer->received(), "{ENTER}");
            std::vector<std::string> inOrder;
            std::set_intersection(lines.begin(), lines.end(), got.begin(), got.end(), std::back_inserter(inOrder));
            EXPECT_EQ(inOrder.size(), got.size()) << "a line twice, torn or out of order at the peer";
            EXPECT_EQ(static_cast<int>(lines.size() - got.size()), toldNotTaken(road.program().errors()))
                << "the peer's lost lines are told";
        }
    }
}

// SIGKILL in the middle of a file for a serial device (4 KiB a second), then a start: nothing is
// lost, and what comes twice is no more than a second of the device's pace (the record follows
// the lines every second), plus what the pseudo-terminal held.
TEST(FileRoad, AKillInTheMiddleRepeatsAtMostTheLastSecond) {
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\KILL_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0);
        files.controls.setValue("SW_OUTPUT", 0, 3);
        files.controls.setText("INP_SUFFIX", "|");
    });
    constexpr int kRate = 4096;
    const std::vector<std::string> lines = numberedLines(3000, 60);
    SlowDevice device(road.device().masterFd(), kRate);
    ASSERT_TRUE(road.start());
    const QString in = road.drive().root() + QStringLiteral("/KILL_IN.TXT");
    putFile(in, lines);
    ASSERT_TRUE(waitUntil([&] { return device.size() >= 40000; }, 120000));
    ASSERT_EQ(::kill(static_cast<pid_t>(road.program().processId()), SIGKILL), 0);
    road.program().waitForFinished(30000);
    ASSERT_NE(road.relaunch(), 0u);
    // The file goes once the last line is in the device's buffer; the device reads it after.
    EXPECT_TRUE(waitUntil(
        [&] { return !QFile::exists(in) && device.received().find(lines.back() + "|") != std::string::npos; }, 240000));
    // The line the kill cut has the next start's first line glued to it (nothing can tell the
    // device where the cut line ended): that line counts as come, the cut one as torn.
    std::map<std::string, int> seen;
    size_t torn = 0;
    for (const std::string& piece : pieces(device.received(), "|")) {
        if (std::find(lines.begin(), lines.end(), piece) != lines.end()) {
            ++seen[piece];
            continue;
        }
        ++torn;
        const size_t at = piece.rfind('L');
        if (at != std::string::npos && at > 0 && std::find(lines.begin(), lines.end(), piece.substr(at)) != lines.end())
            ++seen[piece.substr(at)];
    }
    size_t missing = 0;
    size_t twiceBytes = 0;
    for (const std::string& line : lines) {
        const int n = seen[line];
        missing += n == 0;
        twiceBytes += n > 1 ? static_cast<size_t>(n - 1) * (line.size() + 1) : 0;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_LE(torn, 1u) << "the line the kill cut";
    const size_t held = ptyHolds();
    EXPECT_LE(twiceBytes, static_cast<size_t>(kRate) + held + 61) << "the pseudo-terminal holds " << held;
}

// A TCP peer that never reads and a serial device: once the peer has taken nothing for a while at
// its bound it is dropped, and the file goes on for the device, which gets every line.
TEST(FileRoad, APeerThatNeverReadsDoesNotHoldTheFileForTheDevice) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", [&](ConfigFiles& files) {
        files.controls.setText("INP_FILE_DIR", "C:\\PEER_IN.TXT");
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setValue("SW_OUTPUT", 1, 0);
        files.controls.setValue("SW_OUTPUT", 1, 2);
        files.controls.setValue("SW_OUTPUT", 0, 3);
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_SUFFIX", "|");
    });
    const std::vector<std::string> lines = numberedLines(50000, 100);
    SlowDevice device(road.device().masterFd(), 1 << 20);
    ASSERT_TRUE(road.start());
    Peer silent(port, false);
    ASSERT_TRUE(waitUntil([&] { return silent.connected(); }, 30000));
    const QString in = road.drive().root() + QStringLiteral("/PEER_IN.TXT");
    putFile(in, lines);
    EXPECT_TRUE(waitUntil([&] { return pieces(device.received(), "|").size() >= lines.size(); }, 240000))
        << pieces(device.received(), "|").size() << " line(s) reached the device";
    EXPECT_TRUE(silent.dropped());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(in); }, 30000));
    EXPECT_TRUE(pieces(device.received(), "|") == lines);
}
