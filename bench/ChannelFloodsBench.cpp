// Floods through the real program, one at a time, each on a fresh instance: how much memory the
// program takes at its peak and whether anything was lost. Output goes to the file output
// (except for the serial flood, which is typed, and the watched-file flood, whose output goes to
// the serial output since the file channel is its input); the TCP-output floods send the serial
// device's lines to the file and to TCP peers that never read. Run under the X harness:
//   scripts/xharness --wm -- build/bench/bench_channel_floods
// It prints one line a flood:
//   flood NAME: peak rss R MB, lost L
//   flood file: program cpu C s, waits V, in T s (the watched file's flood, after its line above:
//   the processor time and voluntary context switches of all the program's threads from the
//   file's arrival to its last line on the device, which came T s after the arrival)
//   flood tcp output: peak rss R MB, lost L, peer dropped yes|no
//   flood tcp output to 32 silent peers: peak rss R MB, lost L, peers dropped D
//   flood questionnaire: peak rss R MB, disconnected yes|no
//   flood serial: peak rss R MB, port took B bytes, lost L, typed N in T s (C chars/s)
//   flood tcpsenders: peak rss R MB, lost L (L: lines missing from the output file)
//   flood tcp big lines: peak rss R MB, lost L (L: lines the reading peer missed)
// The goal is R under 150 MB and L = 0 for each. Everything runs on loopback, in bounded loops.
#include "bench/ChannelFloods.h"
#include "channels/TelnetQuestionnaire.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::floods;

namespace {

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The file output of the instance: routed lines appended to C:\FLOOD_OUT.TXT, nothing typed.
void fileOutput(ConfigFiles& files) {
    files.controls.setValue("SW_OUTPUT", 0, 3);
    files.controls.setValue("SW_OUTPUT", 1, 1);
    files.controls.setText("INP_FILE_DIR", "C:\\FLOOD_OUT.TXT");
}

void tcpServer(ConfigFiles& files, int port) {
    files.controls.setText("INP_IP_TCP", "127.0.0.1");
    files.controls.setText("INP_IP_PORT", std::to_string(port));
    files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
    files.controls.setText("INP_TCP_ETX", "13");
}

bool connectTo(QTcpSocket& socket, int port) {
    return waitUntil(
        [&] {
            if (socket.state() == QAbstractSocket::ConnectedState)
                return true;
            if (socket.state() == QAbstractSocket::UnconnectedState)
                socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            socket.waitForConnected(200);
            return socket.state() == QAbstractSocket::ConnectedState;
        },
        30000);
}

// Digits of the output file: how many of the sent digits arrived, counted up to the first one
// out of place. The wait ends once the file stopped growing for 10 s (2 minutes at most).
qint64 arrivedDigits(SerialRoad& road, qint64 sent) {
    const QString path = road.drive().root() + QStringLiteral("/FLOOD_OUT.TXT");
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer all;
    all.start();
    qint64 size = -1;
    while (quiet.elapsed() < 10000 && all.elapsed() < 120000) {
        const qint64 now = QFileInfo(path).size();
        if (now != size) {
            size = now;
            quiet.restart();
        }
        QFile f(path);
        qint64 count = 0;
        if (f.open(QIODevice::ReadOnly)) {
            while (!f.atEnd()) {
                const QByteArray part = f.read(kMB);
                for (char c : part)
                    if (c >= '0' && c <= '9')
                        ++count;
            }
        }
        if (count >= sent)
            break;
        road.target().poll(500);
    }
    QFile f(path);
    qint64 good = 0;
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QByteArray part = f.read(kMB);
            for (char c : part) {
                if (c < '0' || c > '9')
                    continue;
                if (c != digitAt(good))
                    return good;
                ++good;
            }
        }
    }
    return good;
}

// Writes to a socket while it takes the data, as fast as the program reads it.
void pump(QTcpSocket& socket, qint64& sent, qint64 total, qint64 forMs, bool lines) {
    QElapsedTimer clock;
    clock.start();
    while (sent < total && clock.elapsed() < forMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.bytesToWrite() < kMB) {
            std::string part = digits(sent, std::min<qint64>(64 * 1024, total - sent));
            sent += static_cast<qint64>(part.size());
            if (lines)
                part += '\r';
            socket.write(part.data(), static_cast<qint64>(part.size()));
        }
        socket.waitForBytesWritten(20);
        socket.readAll();
    }
}

// Hands the program what the socket still holds (up to the 1 MB pump() keeps queued): nothing
// runs an event loop here, so bytes left in the socket's buffer would never be sent and would
// count as lost.
void writeOut(QTcpSocket& socket) {
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0 && clock.elapsed() < 120000 && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForBytesWritten(100);
        socket.readAll();
    }
}

int tcpLine(const QString& build) {
    const int port = freePort();
    SerialRoad road(build, "9600", [&](ConfigFiles& files) {
        fileOutput(files);
        tcpServer(files, port);
    });
    QTcpSocket peer;
    if (!road.start() || !connectTo(peer, port))
        return 1;
    // One line of 10 MB, then its end character.
    qint64 sent = 0;
    pump(peer, sent, 10 * kMB, 120000, false);
    peer.write("\r");
    writeOut(peer);
    report("tcp line", road, sent, arrivedDigits(road, sent));
    return 0;
}

int pluginStream(const QString& build) {
    QTcpServer plugin;
    if (!plugin.listen(QHostAddress::LocalHost, 0))
        return 1;
    SerialRoad road(build, "9600", [&](ConfigFiles& files) {
        fileOutput(files);
        files.controls.setText("AFF_VSP_IP", "127.0.0.1");
        files.controls.setText("AFF_VSP_PORT", std::to_string(plugin.serverPort()));
    });
    if (!road.start() || !waitUntil([&] { return plugin.hasPendingConnections(); }, 30000))
        return 1;
    std::unique_ptr<QTcpSocket> link(plugin.nextPendingConnection());
    // Lines without pause for 20 s.
    qint64 sent = 0;
    pump(*link, sent, 1LL << 40, 20000, true);
    writeOut(*link);
    report("plugin", road, sent, arrivedDigits(road, sent));
    return 0;
}

// Writes lines of 1,000 digits, each ended by CR, into the port as fast as it takes them, for at
// most forMs; returns how many digits went in.
qint64 serialLines(SerialRoad& road, qint64 total, qint64 forMs, const std::function<void()>& meanwhile) {
    const int fd = road.device().masterFd();
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    std::string part;
    size_t at = 0;
    while (clock.elapsed() < forMs) {
        if (at == part.size()) {
            if (sent >= total)
                break;
            part.clear();
            for (int line = 0; line < 64 && sent < total; ++line) {
                part += digits(sent, 1000) + "\r";
                sent += 1000;
            }
            at = 0;
        }
        const ssize_t n = ::write(fd, part.data() + at, part.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
            continue;
        }
        meanwhile();
    }
    // Digits of a part the port did not take yet are not counted as sent.
    for (size_t i = at; i < part.size(); ++i)
        if (part[i] >= '0' && part[i] <= '9')
            --sent;
    return sent;
}

// Whether the program dropped the peer: what it had sent is read (and thrown away) only now, so
// that the socket reaches the end of the stream and sees the close.
bool droppedByTheProgram(QTcpSocket& peer) {
    peer.setReadBufferSize(0);
    return waitUntil(
        [&] {
            peer.waitForReadyRead(20);
            peer.readAll();
            return peer.state() != QAbstractSocket::ConnectedState;
        },
        10000);
}

// TCP peers that never read what the program sends them: 40 MB of lines from the serial device
// are routed to the file output and to every TCP peer. Each peer is dropped once its unsent
// output passes the bound; the file output gets every line.
int tcpOutputPeers(const QString& build, int count) {
    const int port = freePort();
    SerialRoad road(build, "115200", [&](ConfigFiles& files) {
        fileOutput(files);
        tcpServer(files, port);
        files.controls.setValue("SW_OUTPUT", 1, 2); // routed lines to the TCP peers too
    });
    if (!road.start())
        return 1;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->setReadBufferSize(1);
        if (!connectTo(*peers.back(), port))
            return 1;
    }
    // Every peer is accepted before the lines come.
    waitUntil([] { return false; }, 1000);
    const qint64 sent = serialLines(road, 40 * kMB, 120000, [&] { road.target().poll(20); });
    const qint64 arrived = arrivedDigits(road, sent);
    const long long peak = peakRssMb(road.programPid());
    int dropped = 0;
    for (auto& peer : peers)
        dropped += droppedByTheProgram(*peer) ? 1 : 0;
    if (count == 1)
        std::printf("flood tcp output: peak rss %lld MB, lost %lld, peer dropped %s\n", peak,
                    std::max<qint64>(0, sent - arrived), dropped == 1 ? "yes" : "no");
    else
        std::printf("flood tcp output to %d silent peers: peak rss %lld MB, lost %lld, peers dropped %d\n", count, peak,
                    std::max<qint64>(0, sent - arrived), dropped);
    std::fflush(stdout);
    return 0;
}

int tcpOutputPeer(const QString& build) {
    return tcpOutputPeers(build, 1);
}

int silentPeers(const QString& build) {
    return tcpOutputPeers(build, 32);
}

int questionnaire(const QString& build) {
    const int port = freePort();
    SerialRoad road(build, "9600", [&](ConfigFiles& files) {
        fileOutput(files);
        tcpServer(files, port);
        MainControls main;
        main.setValue("SW_Telnet_Qst", 1);
        FakeClock clock;
        files.otherFiles.emplace_back("TELNET_QUESTIONS.CFG",
                                      TelnetQuestionnaire(main, clock, nullptr, nullptr).fileText());
    });
    QTcpSocket terminal;
    if (!road.start() || !connectTo(terminal, port))
        return 1;
    // A terminal that never reads: 50,000 characters and 50,000 backspaces. The answer is filled
    // (1,024 characters), then backspaces and characters alternate, so every backspace makes the
    // program send the whole answer's screen again; the last backspaces empty the answer.
    terminal.setReadBufferSize(1);
    constexpr int kAnswer = 1024, kAll = 50000;
    std::string pairs(kAnswer, '7');
    for (int i = 0; i < kAll - kAnswer; ++i)
        pairs += "\b7";
    pairs += std::string(kAnswer, '\b');
    for (size_t at = 0; at < pairs.size() && terminal.state() == QAbstractSocket::ConnectedState; at += 100) {
        terminal.write(pairs.data() + at, 100);
        terminal.waitForBytesWritten(50);
    }
    // Whether the program dropped the terminal: what it had sent is read (and thrown away) only
    // now, so that the socket reaches the end of the stream and sees the close.
    terminal.setReadBufferSize(0);
    qint64 got = 0;
    const bool disconnected = waitUntil(
        [&] {
            terminal.waitForReadyRead(50);
            got += terminal.readAll().size();
            return terminal.state() != QAbstractSocket::ConnectedState;
        },
        30000);
    std::printf("flood questionnaire: peak rss %lld MB, disconnected %s\n", peakRssMb(road.programPid()),
                disconnected ? "yes" : "no");
    std::fprintf(stderr, "questionnaire: the terminal read %lld bytes after the flood\n", got);
    std::fflush(stdout);
    return 0;
}

// Lines in the output file (ended by CR, as the peers sent them): how many "1" lines, and which
// of the expected 13-digit lines (2 digits of the peer, 11 of the line's number) arrived.
struct SenderLines {
    qint64 ones = 0;
    std::vector<bool> scans;
    qint64 found() const { return ones + std::count(scans.begin(), scans.end(), true); }
};
SenderLines senderLines(const QString& path, int peers, qint64 scansPerPeer) {
    SenderLines got;
    got.scans.assign(static_cast<size_t>(peers * scansPerPeer), false);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return got;
    const QByteArray all = f.readAll();
    qsizetype at = 0;
    while (at < all.size()) {
        qsizetype end = all.indexOf('\r', at);
        if (end < 0)
            break; // a line not complete yet
        const QByteArray line = all.mid(at, end - at).trimmed();
        at = end + 1;
        if (line == "1") {
            ++got.ones;
        } else if (line.size() == 13) {
            const int peer = line.left(2).toInt();
            const qint64 n = line.mid(2).toLongLong();
            if (peer < peers && n < scansPerPeer)
                got.scans[static_cast<size_t>(peer * scansPerPeer + n)] = true;
        }
    }
    return got;
}

// 32 peers that send at once: each 256 KiB (the read-ahead) of "1" lines, then 256 KiB of
// 13-digit lines; the file output takes the lines.
int tcpSenders(const QString& build) {
    constexpr int kPeers = 32;
    constexpr qint64 kPart = 256 * 1024;
    const int port = freePort();
    SerialRoad road(build, "9600", [&](ConfigFiles& files) {
        fileOutput(files);
        tcpServer(files, port);
    });
    if (!road.start())
        return 1;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        if (!connectTo(*peers.back(), port))
            return 1;
    }
    waitUntil([] { return false; }, 1000); // every peer is accepted before the lines come
    std::string ones;
    while (static_cast<qint64>(ones.size()) + 2 <= kPart)
        ones += "1\r";
    const qint64 onesPerPeer = static_cast<qint64>(ones.size()) / 2;
    const qint64 scansPerPeer = kPart / 14;
    for (int p = 0; p < kPeers; ++p) {
        std::string text = ones;
        char scan[32];
        for (qint64 n = 0; n < scansPerPeer; ++n) {
            std::snprintf(scan, sizeof scan, "%02d%011lld\r", p, static_cast<long long>(n));
            text += scan;
        }
        peers[static_cast<size_t>(p)]->write(text.data(), static_cast<qint64>(text.size()));
    }
    // Nothing runs an event loop here: the sockets are flushed by hand until everything went.
    QElapsedTimer clock;
    clock.start();
    for (bool waiting = true; waiting && clock.elapsed() < 120000;) {
        waiting = false;
        for (auto& peer : peers) {
            if (peer->bytesToWrite() > 0 && peer->state() == QAbstractSocket::ConnectedState) {
                peer->waitForBytesWritten(5);
                waiting = true;
            }
        }
    }
    const qint64 expected = kPeers * (onesPerPeer + scansPerPeer);
    const QString path = road.drive().root() + QStringLiteral("/FLOOD_OUT.TXT");
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer all;
    all.start();
    qint64 found = -1;
    while (quiet.elapsed() < 10000 && all.elapsed() < 180000) {
        const qint64 now = senderLines(path, kPeers, scansPerPeer).found();
        if (now != found) {
            found = now;
            quiet.restart();
        }
        if (found >= expected)
            break;
        road.target().poll(500);
    }
    std::printf("flood tcpsenders: peak rss %lld MB, lost %lld\n", peakRssMb(road.programPid()),
                std::max<qint64>(0, expected - found));
    std::fflush(stdout);
    return 0;
}

// Routed lines of 1 MiB to a TCP peer that reads everything: the serial device sends lines of
// 65,535 "1", which a rule makes 16 times as long; they go to the file output and the peer.
int tcpBigLines(const QString& build) {
    constexpr int kLines = 200;
    const int port = freePort();
    SerialRoad road(build, "115200", [&](ConfigFiles& files) {
        fileOutput(files);
        tcpServer(files, port);
        files.controls.setValue("SW_OUTPUT", 1, 2); // routed lines to the TCP peer too
        files.rules = {{"1", std::string(16, '1')}};
    });
    QTcpSocket peer;
    if (!road.start() || !connectTo(peer, port))
        return 1;
    waitUntil([] { return false; }, 1000);
    const std::string line = std::string(65535, '1') + "\r";
    const qint64 lineLength = 65535 * 16 + 1;
    qint64 got = 0;
    auto readPeer = [&] {
        peer.waitForReadyRead(5);
        got += peer.readAll().size();
    };
    const int fd = road.device().masterFd();
    for (int n = 0; n < kLines; ++n) {
        for (size_t at = 0; at < line.size();) {
            const ssize_t w = ::write(fd, line.data() + at, line.size() - at);
            if (w > 0)
                at += static_cast<size_t>(w);
            else
                readPeer();
        }
    }
    QElapsedTimer quiet;
    quiet.start();
    qint64 last = -1;
    while (got < kLines * lineLength && quiet.elapsed() < 10000) {
        readPeer();
        if (got != last) {
            last = got;
            quiet.restart();
        }
    }
    std::printf("flood tcp big lines: peak rss %lld MB, lost %lld\n", peakRssMb(road.programPid()),
                std::max<qint64>(0, kLines - got / lineLength));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // One flood by name: bench_channel_floods serial (serialshown: the same into a shown field,
    // for comparison; only by name); a second argument runs the program of
    // another build folder (to compare with an earlier version): bench_channel_floods all DIR
    const std::string only = argc > 1 && std::string(argv[1]) != "all" ? argv[1] : "";
    const QString build = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(CORVANE_BUILD_DIR);
    struct Flood {
        const char* name;
        int (*run)(const QString&);
        bool byNameOnly = false; // a comparison, not one of the floods of "all"
    } floods[] = {{"tcp", tcpLine},
                  {"plugin", pluginStream},
                  {"file", watchedFile},
                  {"tcpoutput", tcpOutputPeer},
                  {"silentpeers", silentPeers},
                  {"questionnaire", questionnaire},
                  {"tcpsenders", tcpSenders},
                  {"tcpbiglines", tcpBigLines},
                  {"serial", serial},
                  {"serialshown", serialShown, true}};
    int failed = 0;
    for (const Flood& f : floods) {
        if (only.empty() ? f.byNameOnly : only != f.name)
            continue;
        if (f.run(build) != 0) {
            std::fprintf(stderr, "flood %s: the target window or the program did not start\n", f.name);
            failed = 1;
        }
    }
    return failed;
}
