// The TCP road measured: 500 lines of 13 digits and CR (end character 13), 50 lines a second,
// from a loopback client through the real program (TCP server) into the real target window.
// Run under the X harness:
//   scripts/xharness --wm -- build/bench/bench_tcp_main_road
// It prints: lines N, lost L, out of order O, latency median M ms, worst W ms, cpu C ms a line,
// waits V a line (the program's processor time and voluntary context switches per line,
// bench/RoadMeasure.h).
// Option behind-off-keymap: instead, 400 characters that a US keymap lacks (drawn from 60) come
// from the serial device into a target window that does not answer pings, and 0.5 s after they
// begin to arrive one scan comes from the TCP client; it prints
//   a scan's delay behind 400 off-keymap characters into a window without pings: D ms, lost L,
//   scan landed at P of S (after the line: yes|no)
// (D from the scan's last byte written to its Enter received; L the characters of either text
// that did not arrive as sent; P where the scan begins in what the window got, S where it belongs:
// after the serial line, which is typed whole before anything else goes into its window).
#include "bench/RoadMeasure.h"
#include "platform/Ansi.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

using namespace corvane;
using namespace corvane::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    const bool behindOffKeymap = app.arguments().contains(QStringLiteral("behind-off-keymap"));
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), behindOffKeymap ? "115200" : "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_TCP_ETX", "13");
    });
    if (behindOffKeymap)
        road.setTargetOptions({QStringLiteral("--no-ping")});
    if (!road.start()) {
        std::fprintf(stderr, "the target window or the program did not start\n");
        return 1;
    }
    QTcpSocket peer;
    QElapsedTimer wait;
    wait.start();
    while (peer.state() != QAbstractSocket::ConnectedState && wait.elapsed() < 15000) {
        if (peer.state() == QAbstractSocket::UnconnectedState)
            peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        peer.waitForConnected(200);
    }
    auto write = [&](const std::string& line) {
        peer.write(line.data(), static_cast<qint64>(line.size()));
        peer.flush();
    };
    write("1\r");
    if (road.target().waitForText(QStringLiteral("1\n"), 15000) != QStringLiteral("1\n")) {
        std::fprintf(stderr, "the program typed nothing\n");
        return 1;
    }
    if (behindOffKeymap) {
        const std::string text = offKeymapText(400, 60, 4242);
        road.device().write(text + "\r");
        road.target().waitForLength(3, 15000);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            road.target().poll(10);
        const QString scan = QStringLiteral("4006381333931\n");
        t.restart();
        write("4006381333931\r");
        while (!road.target().text().contains(scan) && t.elapsed() < 60000)
            road.target().poll(5);
        const qint64 delay = t.elapsed();
        const QString expected = QStringLiteral("1\n") + ansiToQString(text) + QLatin1Char('\n');
        QString got = road.target().waitForLength(static_cast<int>(expected.size() + scan.size()), 60000);
        const qsizetype at = got.indexOf(scan);
        if (at >= 0)
            got.remove(at, scan.size());
        qsizetype same = 0;
        while (same < got.size() && same < expected.size() && got[same] == expected[same])
            ++same;
        std::printf(
            "a scan's delay behind 400 off-keymap characters into a window without pings: %lld ms, lost %lld, "
            "scan landed at %lld of %lld (after the line: %s)\n",
            static_cast<long long>(delay), static_cast<long long>(expected.size() - same + (at >= 0 ? 0 : scan.size())),
            static_cast<long long>(at), static_cast<long long>(expected.size()), at == expected.size() ? "yes" : "no");
        return 0;
    }
    corvane::bench::measureRoad(road.target(), write, 500, 20'000'000, road.programPid());
    return 0;
}
