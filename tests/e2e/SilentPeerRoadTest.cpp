// A watched file sent to a TCP peer that reads and to a far one (a second TCP peer, or the plugin
// link). A silent far one (4 KiB receive buffer, never reads), with files small enough that it may
// stay below its bound: it is dropped once it acknowledged nothing for 45 s while the file's last
// lines wait for it, and the file goes; the drop is one debugger line naming it, and the file
// section's tooltip names it as taking nothing while it holds the file. A slow far one (1 KiB every
// 2 s or 5 s for 30 s, then fast; a 4 KiB or the default receive buffer) is kept and has every
// line, the tooltip never says it takes nothing, and the file goes once it has it all. The reader
// has every line in every row.
#include "tests/support/Atspi.h"
#include "tests/support/SerialOutputRoad.h"
#include "tests/support/SerialRoad.h"

#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kSmallBuffer = 4096;

sockaddr_in loopback(const char* address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// A TCP peer of the program's server from 127.0.0.1 that reads everything, on a thread of its own.
class Reader {
public:
    explicit Reader(int port) : m_port(port), m_thread([this] { run(); }) {}
    ~Reader() {
        m_stop = true;
        m_thread.join();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool connected() const { return m_connected; }
    std::string received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void run() {
        int fd = -1;
        while (!m_stop && fd < 0) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = loopback("127.0.0.1", m_port);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        m_connected = fd >= 0;
        char buffer[65536];
        while (!m_stop && fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0)
            ::close(fd);
    }
    int m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{false};
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// The far peer: a TCP peer of the program's server from 127.0.0.2 (connect), or the plugin the
// program connects to (listen on 127.0.0.1, then accept); its receive buffer 4 KiB, or the
// system's default. It reads nothing until told; then, on a thread of its own, 1 KiB at each
// pace for a while, then everything.
class Far {
public:
    explicit Far(bool smallBuffer) : m_smallBuffer(smallBuffer) {}
    ~Far() {
        if (m_reading.joinable())
            m_reading.join();
        for (const int fd : {m_fd, m_listener})
            if (fd >= 0)
                ::close(fd);
    }
    Far(const Far&) = delete;
    Far& operator=(const Far&) = delete;
    bool connectTo(int port) {
        return waitUntil(
            [&] {
                if (m_fd >= 0)
                    ::close(m_fd);
                m_fd = newSocket();
                const sockaddr_in from = loopback("127.0.0.2", 0);
                const sockaddr_in to = loopback("127.0.0.1", port);
                return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
                       ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
            },
            30000);
    }
    // Listens on a free port of 127.0.0.1 (the accepted socket inherits the small buffer).
    int listen() {
        m_listener = newSocket();
        sockaddr_in at = loopback("127.0.0.1", 0);
        socklen_t size = sizeof at;
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return -1;
        return ntohs(at.sin_port);
    }
    bool accept(int timeoutMs) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        m_fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_fd >= 0;
    }
    // Reads until the program closes the connection, or until what came (after what `heard`
    // holds already) is `whole`.
    struct Heard {
        std::string bytes;
        bool closed = false;
    };
    Heard readToTheEnd(const std::function<bool(const std::string&)>& whole, int timeoutMs, Heard heard) {
        char buffer[65536];
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && !whole(heard.bytes) && !heard.closed) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                heard.closed = true;
                break;
            }
            heard.bytes.append(buffer, static_cast<size_t>(n));
        }
        return heard;
    }
    // Starts reading on a thread: 1 KiB every `paceMs` for `slowMs`, then as readToTheEnd.
    void readPaced(int paceMs, int slowMs, std::function<bool(const std::string&)> whole, int timeoutMs) {
        m_reading = std::thread([this, paceMs, slowMs, whole = std::move(whole), timeoutMs] {
            Heard heard;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < slowMs && !heard.closed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(paceMs)); // the peer's own pace
                heard.closed = !readSome(1024, heard.bytes);
            }
            if (!heard.closed)
                heard = readToTheEnd(whole, timeoutMs, std::move(heard));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heard = std::move(heard);
        });
    }
    // What the paced reading heard, once it has ended.
    Heard heardPaced() {
        if (m_reading.joinable())
            m_reading.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }

private:
    int newSocket() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_smallBuffer)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSmallBuffer, sizeof kSmallBuffer);
        return fd;
    }
    // Reads `most` bytes, as they come (up to one pace of waiting for the first); false once
    // the program closed the connection.
    bool readSome(size_t most, std::string& into) {
        char buffer[1024];
        while (most > 0) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return true;
            const ssize_t n = ::read(m_fd, buffer, std::min(most, sizeof buffer));
            if (n <= 0)
                return false;
            into.append(buffer, static_cast<size_t>(n));
            most -= static_cast<size_t>(n);
        }
        return true;
    }
    bool m_smallBuffer;
    int m_fd = -1;
    int m_listener = -1;
    std::thread m_reading;
    std::mutex m_mutex;
    Heard m_heard;
};

struct Row {
    const char* name;
    bool plugin; // the far one is the plugin link, else a second TCP peer
    double megabytes;
    int paceMs = 0;          // the far one reads 1 KiB at this pace for kSlowMs, then fast; 0: never
    bool smallBuffer = true; // its receive buffer 4 KiB, else the system's default
};

constexpr int kSlowMs = 30000;

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

size_t pieces(const std::string& bytes, const std::string& end) {
    size_t n = 0;
    for (size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, at + end.size()))
        ++n;
    return n;
}

int countHolding(const std::vector<std::string>& texts, const std::string& part) {
    return static_cast<int>(std::count_if(
        texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; }));
}

// How the far one ended: a slow one kept with every line, never named as taking nothing and no
// drop told; a silent one dropped (what came before the close, then the close), named in the
// tooltip, and its drop told in one debugger line that names it.
void expectTheFarOnesEnd(const Row& row, const Far::Heard& heard, size_t lines, bool tooltipNamed, qint64 pid,
                         const std::string& named) {
    const size_t got = pieces(heard.bytes, row.plugin ? "{PAQ_CorvaneRedirect}" : "|");
    if (row.paceMs > 0) {
        EXPECT_FALSE(heard.closed) << "the slow one was dropped";
        EXPECT_EQ(got, lines) << "the slow one lacks lines";
        EXPECT_FALSE(tooltipNamed) << "the file section's tooltip said the slow one takes nothing";
        EXPECT_EQ(countHolding(listItemsOf(pid, kMainCaption), "disconnected"), 0);
        return;
    }
    EXPECT_TRUE(heard.closed) << "the silent one was not dropped";
    EXPECT_LT(got, lines);
    EXPECT_TRUE(tooltipNamed) << "the file section's tooltip did not name " << named;
    EXPECT_TRUE(waitUntil(
        [&] { return countHolding(listItemsOf(pid, kMainCaption), "disconnected " + named + ": ") >= 1; }, 30000));
    EXPECT_EQ(countHolding(listItemsOf(pid, kMainCaption), "disconnected"), 1) << "one debugger line tells the drop";
}

class SilentPeerRoad : public ::testing::TestWithParam<Row> {};

TEST_P(SilentPeerRoad, ASilentOneIsDroppedASlowOneKeptAndTheFileGoesOnceTheyAreDone) {
    const Row& row = GetParam();
    const int port = freePort();
    Far far(row.smallBuffer);
    const int pluginPort = row.plugin ? far.listen() : 0;
    ASSERT_GE(pluginPort, 0);
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", fileToDevice([&](ConfigFiles& files) {
                        files.controls.setValue("SW_OUTPUT", 0, 0);
                        tcpServer(files, port);
                        files.controls.setValue("SW_OUTPUT", 1, 2);
                        if (row.plugin) {
                            files.controls.setText("AFF_VSP_IP", "127.0.0.1");
                            files.controls.setText("AFF_VSP_PORT", std::to_string(pluginPort));
                            files.controls.get("VSP_IN_STATUS").setTag("1");
                        }
                        unlockable(files);
                    }));
    atspi_init();
    ASSERT_TRUE(road.start());
    XPerson person;
    ASSERT_TRUE(person.ok());
    ASSERT_NE(person.unlock(road.mainWindow(), kUnlockPassword), 0);
    Reader reader(port);
    ASSERT_TRUE(waitUntil([&] { return reader.connected(); }, 30000));
    if (row.plugin)
        ASSERT_TRUE(far.accept(30000)) << "the plugin link did not connect";
    else
        ASSERT_TRUE(far.connectTo(port));
    // The program's side of the TCP peers is up before the file comes (the status counts them).
    const std::string linked = row.plugin ? "01 CONNECTED" : "02 CONNECTED";
    ASSERT_TRUE(waitUntil([&] { return holds(labelsOf(road.programPid()), linked); }, 30000))
        << "the program did not count the peers";

    const size_t length = 100;
    const std::vector<std::string> lines =
        numberedLines(static_cast<int>(row.megabytes * 1000 * 1000 / (length + 2)), length);
    const QString in = road.drive().root() + QStringLiteral("/OUT_IN.TXT");
    const std::string packetEnd = row.plugin ? "{PAQ_CorvaneRedirect}" : "|";
    const auto whole = [&](const std::string& bytes) { return pieces(bytes, packetEnd) >= lines.size(); };
    // While the file waits for a silent one (for room or for arrival), the file section's tooltip
    // names it as taking nothing; never a slow one.
    const std::string named = row.plugin ? "the plugin at 127.0.0.1:" + std::to_string(pluginPort) : "127.0.0.2";
    bool tooltipNamed = false;
    const auto lookAtTheTooltip = [&] {
        tooltipNamed = tooltipNamed || holds(descriptionsOf(road.programPid(), kMainCaption), named + " takes nothing");
    };
    putWhole(in, fileText(lines));
    if (row.paceMs > 0)
        far.readPaced(row.paceMs, kSlowMs, whole, 240000);
    ASSERT_TRUE(waitUntil(
        [&] {
            lookAtTheTooltip();
            return endsIn(reader.received()) >= lines.size();
        },
        240000))
        << endsIn(reader.received()) << " of " << lines.size() << " line(s) reached the reader";
    QElapsedTimer since;
    since.start();
    // A silent one is dropped 45 s after it last acknowledged a byte; a slow one has the rest
    // within seconds of reading fast.
    const bool gone = waitUntil(
        [&] {
            lookAtTheTooltip();
            return !QFile::exists(in);
        },
        75000);
    EXPECT_TRUE(gone) << "the file was still there 75 s after the reader had it all";
    const long long wentAfter = since.elapsed();
    const std::vector<std::string> got = linesOf(reader.received());
    EXPECT_TRUE(got == lines) << got.size() << " line(s), first difference at line " << firstDifference(got, lines);

    // A silent one reads now: it was dropped (what came before the close, then the close).
    const Far::Heard heard = row.paceMs > 0 ? far.heardPaced() : far.readToTheEnd(whole, 60000, Far::Heard{});
    // The debugger list, read once the file is done (its panel open meanwhile would slow the file).
    person.openDebuggerPanel(road.mainWindow());
    std::printf("[ row %s: the file went %lld ms after the reader had it all; the far one %s, %zu of %zu line(s) ]\n",
                row.name, wentAfter, heard.closed ? "was dropped" : "was kept", pieces(heard.bytes, packetEnd),
                lines.size());
    expectTheFarOnesEnd(row, heard, lines.size(), tooltipNamed, road.programPid(), named);
}

INSTANTIATE_TEST_SUITE_P(Rows, SilentPeerRoad,
                         ::testing::Values(Row{"TcpPeer2_5MB", false, 2.5}, Row{"TcpPeer3_5MB", false, 3.5},
                                           Row{"TcpPeer4_5MB", false, 4.5}, Row{"PluginLink2_5MB", true, 2.5},
                                           Row{"PluginLink3_5MB", true, 3.5}, Row{"PluginLink4_5MB", true, 4.5},
                                           Row{"SlowTcpPeer2s_3MB", false, 3, 2000},
                                           Row{"SlowTcpPeer5s_3MB", false, 3, 5000},
                                           Row{"SlowTcpPeerDefaultBuffer_8MB", false, 8, 2000, false},
                                           Row{"SlowPluginLink2s_3MB", true, 3, 2000}),
                         rowName);

} // namespace
