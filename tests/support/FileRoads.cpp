/*
 * Helpers for tests that run the program against real files, ptys, TCP peers and windows. They
 * make numbered line sets and write them atomically, check how much of them reached a target,
 * parse counts from the program's stderr, and drive processes and the window manager. Peer runs a
 * loopback TCP client on its own thread, and received() hands out its data under a mutex. Stopped
 * pauses a process with SIGSTOP until resume.
 */
#include "tests/support/FileRoads.h"

#include "tests/support/Atspi.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace corvane::test {

std::vector<std::string> numberedLines(int count, size_t length) {
    std::vector<std::string> lines;
    // Each line is "L" plus 10000 + i, a colon, then padding with one letter chosen by i % 26. For
    // example, i = 0 and length 10 give "L10000:aaa". A length under 7 cuts the prefix instead.
    for (int i = 0; i < count; ++i) {
        std::string line = "L" + std::to_string(10000 + i) + ":";
        line.resize(length, static_cast<char>('a' + i % 26));
        lines.push_back(line);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool putFile(const QString& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    // The text goes to a ".part" file first and is renamed into place, so the target path never
    // holds a half-written file. A failed open, short write or rename returns false.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return false;
    f.close();
    return QFile::rename(part, path);
}

Typed walkTyped(const QString& text, const std::vector<std::string>& lines) {
    const std::string typed = text.toStdString();
    Typed t;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Each line ends in "\n" when typed. A line typed in full is counted as whole, and its
        // newline is consumed.
        if (typed.compare(t.at, line.size() + 1, line + "\n") == 0) {
            ++t.whole;
            t.at += line.size() + 1;
            continue;
        }
        size_t same = 0;
        while (same < line.size() && t.at + same < typed.size() && typed[t.at + same] == line[same])
            ++same;
        // A line typed only in part counts as cut. The walk goes on from where that prefix
        // stopped, without a newline, so the next line must follow directly. A line with no
        // matching first character ends the walk.
        if (same == 0)
            break;
        ++t.cut;
        t.cutLines.push_back(static_cast<int>(i));
        t.at += same;
    }
    t.all = t.at == typed.size() && t.whole + t.cut == static_cast<int>(lines.size());
    // Example: lines {"ab","cd"} with typed text "ab\nc". "ab" is whole, and "cd" is cut at 1, so
    // all is true. settled is false, because a cut last line may still be arriving.
    t.settled = t.all && (t.cutLines.empty() || t.cutLines.back() + 1 < static_cast<int>(lines.size()));
    return t;
}

int typedLines(const TargetProcess& target) {
    return static_cast<int>(target.text().count(QLatin1Char('\n')));
}

bool labelShown(qint64 pid, const std::string& text) {
    const std::vector<std::string> labels = labelsOf(pid);
    return std::find(labels.begin(), labels.end(), text) != labels.end();
}

bool focusOn(unsigned long window) {
    activateWindow(window);
    return waitUntil([&] { return activeWindow() == window; }, 30000);
}

int freeTcpPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free localhost port. The listener closes when probe is
    // destroyed, which leaves the port unused.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool sigtermAndWait(SerialRoad& road) {
    if (::kill(static_cast<pid_t>(road.program().processId()), SIGTERM) != 0)
        return false;
    // True only if the program has ended once the wait returns.
    road.program().waitForFinished(30000);
    return road.program().state() == QProcess::NotRunning;
}

std::vector<std::string> pieces(const std::string& received, const std::string& end) {
    std::vector<std::string> out;
    size_t from = 0;
    // Text after the last end marker is an unfinished piece and is dropped. For example, "a|b|c"
    // with "|" gives {"a","b"}.
    for (size_t at; (at = received.find(end, from)) != std::string::npos; from = at + end.size())
        out.push_back(received.substr(from, at - from));
    return out;
}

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

int toldNotTaken(const QByteArray& errors) {
    int told = 0;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.contains("not taken by the TCP peers"))
            continue;
        const qsizetype at = line.indexOf("selvarin: ");
        // The count is the first word after "selvarin: ", whose 10 characters are skipped. Without
        // that marker, the first word of the line is used, and a word that is not a number adds 0.
        told += line.mid(at < 0 ? 0 : at + 10).split(' ').value(0).toInt();
    }
    return told;
}

int toldCut(const QByteArray& errors) {
    int told = 0;
    for (const QByteArray& line : errors.split('\n'))
        if (line.contains("keyboard text dropped:"))
            told += static_cast<int>(line.count("1 line cut"));
    return told;
}

std::function<void(ConfigFiles&)> keysOnly(const char* file) {
    // Only the pointer is captured, so file must still be valid when the returned function runs.
    return [file](ConfigFiles& files) {
        files.otherFiles.push_back({"PASSWORD.TAG", "01-02-2024 10:00:00\r\n"});
        files.controls.setText("INP_FILE_DIR", file);
        files.controls.setValue("SW_FILE_READ_ERASE", 1);
        files.controls.setText("INP_SUFFIX", "{ENTER}");
    };
}

// The thread starts inside the initializer list, so run() may be executing before the constructor
// body. A reading peer reconnects each time a connection ends; a non-reading one connects only
// once.
Peer::Peer(int port, bool reads) : m_port(port), m_reads(reads), m_comesBack(reads), m_thread([this] { run(); }) {}

Peer::~Peer() {
    // Each wait in once() is bounded: 10 ms between connect attempts, 20 ms sleeps, 50 ms polls.
    // So the thread sees m_stop and join returns soon after.
    m_stop = true;
    m_thread.join();
}

std::string Peer::received() {
    // The peer's thread appends to m_received, so this returns a copy taken under the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void Peer::run() {
    do
        once();
    while (m_comesBack && !m_stop);
}

void Peer::once() {
    int fd = -1;
    // Retries every 10 ms until the program listens on the port. If stopped first, it returns
    // without touching the connection flags.
    while (!m_stop && fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!m_reads) {
            // The least receive buffer: the program's output waits for it at once.
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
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
    m_connected = true;
    char buffer[65536];
    while (!m_stop) {
        if (!m_reads) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read of 0 (the program closed the connection) or an error ends this connection.
        // m_closed then records that the close did not come from m_stop.
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buffer, static_cast<size_t>(n));
    }
    m_connected = false;
    m_closed = !m_stop;
    ::close(fd);
}

long long windowManagerCatchUp() {
    QElapsedTimer took;
    took.start();
    // The result is the wait in milliseconds, or -1 if syncWithWindowManager did not succeed.
    return syncWithWindowManager(600000) ? took.elapsed() : -1;
}

bool heldExclusive(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // An open refused with EBUSY counts as held exclusively. Otherwise the exclusive flag is read
    // with TIOCGEXCL, and a failed query counts as not held.
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return asked && exclusive != 0;
}

void withoutAdminRights() {
    ::prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0);
}

void holdFor(qint64 pid, int ms) {
    // The process is stopped with SIGSTOP while held exists, across the sleep of ms milliseconds.
    Stopped held(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Stopped::Stopped(qint64 pid) : m_pid(static_cast<pid_t>(pid)) {
    // m_ok records whether SIGSTOP was delivered.
    m_ok = ::kill(m_pid, SIGSTOP) == 0;
}

void Stopped::resume() {
    // SIGCONT goes out only if the stop succeeded. Clearing m_ok makes any later resume send
    // nothing.
    if (m_ok)
        ::kill(m_pid, SIGCONT);
    m_ok = false;
}

} // namespace corvane::test
