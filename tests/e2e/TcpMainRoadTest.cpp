// The TCP channel end to end: the real program as client of a test server and as server of two
// test clients, on loopback; lines from the peers arrive typed in the target window, a dropped
// peer is reconnected by the supervisor, and routed output reaches the connected peers.
#include "tests/support/ConfigFiles.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Writes now: the test's event loop does not run while it waits for the target window.
void send(QTcpSocket& socket, const char* text) {
    socket.write(text);
    socket.waitForBytesWritten(2000);
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(TcpMainRoad, ClientOfAServerTypesItsLinesAndReconnects) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(peer.serverPort()));
        files.controls.setText("INP_TCP_ETX", "13");
        files.controls.setValue("SW_OUTPUT", 1, 2); // routed output to TCP too
    });
    ASSERT_TRUE(road.start());

    // The supervisor connects within its first 5 s period.
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections(); }, 30000));
    std::unique_ptr<QTcpSocket> link(peer.nextPendingConnection());
    send(*link, "4006381333931\r");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("4006381333931\n"), 30000), QStringLiteral("4006381333931\n"));

    // A line from the serial device is routed to the TCP peer (not back to its own channel).
    ASSERT_TRUE(road.device().write("777\r"));
    ASSERT_TRUE(waitUntil([&] { return link->bytesAvailable() >= 4; }, 30000));
    EXPECT_EQ(link->readAll().toStdString(), "777\r");

    // The peer drops; the supervisor closes and connects again, and lines arrive again.
    link->close();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections(); }, 25000));
    link.reset(peer.nextPendingConnection());
    send(*link, "5012345678900\r");
    EXPECT_TRUE(road.target().waitForText(QStringLiteral("5012345678900\n"), 15000).endsWith("5012345678900\n"));
}

TEST(TcpMainRoad, ServerTypesTheLinesOfTwoClients) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_TCP_ETX", "13");
        files.controls.setValue("SW_OUTPUT", 1, 2);
    });
    ASSERT_TRUE(road.start());

    QTcpSocket a, b;
    for (QTcpSocket* s : {&a, &b}) {
        // The program listens once its configuration is loaded.
        ASSERT_TRUE(waitUntil(
            [&] {
                if (s->state() == QAbstractSocket::ConnectedState)
                    return true;
                if (s->state() == QAbstractSocket::UnconnectedState)
                    s->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
                return false;
            },
            30000));
    }
    send(a, "111\r");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("111\n"), 30000), QStringLiteral("111\n"));
    send(b, "222\r");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("111\n222\n"), 30000), QStringLiteral("111\n222\n"));

    // Output routed to TCP reaches both clients.
    ASSERT_TRUE(road.device().write("33\r"));
    ASSERT_TRUE(waitUntil([&] { return a.bytesAvailable() >= 3 && b.bytesAvailable() >= 3; }, 30000));
    EXPECT_EQ(a.readAll().toStdString(), "33\r");
    EXPECT_EQ(b.readAll().toStdString(), "33\r");
}
