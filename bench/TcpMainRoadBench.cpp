// The TCP road measured: 500 lines of 13 digits and CR (end character 13), 50 lines a second,
// from a loopback client through the real program (TCP server) into the real target window.
// Run under the X harness:
//   scripts/xharness --wm -- build/bench/bench_tcp_main_road
// It prints: lines N, lost L, out of order O, latency median M ms, worst W ms.
#include "bench/RoadMeasure.h"
#include "tests/support/ConfigFiles.h"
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
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_TCP_ETX", "13");
    });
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
    corvane::bench::measureRoad(road.target(), write, 500, 20'000'000);
    return 0;
}
