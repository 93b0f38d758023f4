// The TCP channel end to end: the real program as client of a test server and as server of two
// test clients, on loopback; lines from the peers arrive typed in the target window, a dropped
// peer is reconnected by the supervisor, and routed output reaches the connected peers.
#include "platform/Ansi.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/OffKeymapText.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>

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

// The program as a server on port, end character 13; each hand-over typed after a "<".
std::function<void(ConfigFiles&)> server(int port) {
    return [port](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_TCP_ETX", "13");
        files.controls.setText("INP_PREFIX", "<");
    };
}

// Connects once the program listens (after its configuration is loaded).
bool connectWhenListening(QTcpSocket& s, int port) {
    return waitUntil(
        [&] {
            if (s.state() == QAbstractSocket::ConnectedState)
                return true;
            if (s.state() == QAbstractSocket::UnconnectedState)
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            return false;
        },
        30000);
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

// Two clients whose lines come in two sends each, interleaved: each line is typed whole.
TEST(TcpMainRoad, InterleavedClientsKeepTheirLinesWhole) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", server(port));
    ASSERT_TRUE(road.start());
    QTcpSocket a, b;
    ASSERT_TRUE(connectWhenListening(a, port));
    ASSERT_TRUE(connectWhenListening(b, port));
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        send(a, ("A" + n).c_str());
        send(b, ("B" + n).c_str());
        send(a, "00\r");
        send(b, "00\r");
        expected << QString::fromStdString("<A" + n + "00\n") << QString::fromStdString("<B" + n + "00\n");
    }
    // Each peer's lines keep their order; the two peers' lines may take turns differently.
    const qsizetype total = expected.join(QString()).size();
    const QString typed = road.target().waitForLength(static_cast<int>(total), 60000);
    EXPECT_EQ(typed.size(), total) << typed.toStdString();
    for (const QString& line : expected)
        EXPECT_TRUE(typed.contains(line)) << line.toStdString() << " in " << typed.toStdString();
}

// The client's unended text before the server closed can never get its end character: it is
// dropped, and the next connection's line is typed alone, not glued to it.
TEST(TcpMainRoad, ARestBeforeTheServerClosedIsNotGluedToTheNextConnection) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(peer.serverPort()));
        files.controls.setText("INP_TCP_ETX", "13");
        files.controls.setText("INP_PREFIX", "<");
    });
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections(); }, 30000));
    std::unique_ptr<QTcpSocket> link(peer.nextPendingConnection());
    send(*link, "PARTIAL");
    link->close();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections(); }, 30000));
    link.reset(peer.nextPendingConnection());
    send(*link, "NEXT01\r");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("<NEXT01\n"), 30000), QStringLiteral("<NEXT01\n"));
    road.target().poll(500);
    EXPECT_EQ(road.target().text(), QStringLiteral("<NEXT01\n"));
}

// Five server peers each send a text without its end character and close; the next peer's line
// is typed alone.
TEST(TcpMainRoad, RestsOfPeersThatClosedAreNotTyped) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", server(port));
    ASSERT_TRUE(road.start());
    for (const char* text : {"PART", "PART", "PART", "PART", "PART", "NEXT02\r"}) {
        QTcpSocket peer;
        ASSERT_TRUE(connectWhenListening(peer, port));
        send(peer, text);
        peer.disconnectFromHost();
        if (peer.state() != QAbstractSocket::UnconnectedState)
            peer.waitForDisconnected(2000);
    }
    EXPECT_EQ(road.target().waitForText(QStringLiteral("<NEXT02\n"), 30000), QStringLiteral("<NEXT02\n"));
    road.target().poll(500);
    EXPECT_EQ(road.target().text(), QStringLiteral("<NEXT02\n"));
}

// Four steady clients and bursts of 40 clients that connect, send one line and close while the
// program types: every line arrives.
TEST(TcpMainRoad, BurstsOfShortLivedClientsAllArrive) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", server(port));
    ASSERT_TRUE(road.start());
    std::vector<std::unique_ptr<QTcpSocket>> steady;
    for (int i = 0; i < 4; ++i) {
        steady.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectWhenListening(*steady.back(), port));
    }
    std::vector<std::string> lines;
    for (int burst = 0; burst < 3; ++burst) {
        // A steady client's long line keeps the program typing while the burst comes.
        const std::string s = "S" + std::to_string(burst) + std::string(60, 'x') + "\r";
        send(*steady[static_cast<size_t>(burst % 4)], s.c_str());
        lines.push_back(s.substr(0, s.size() - 1));
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int k = 0; k < 40; ++k) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            ASSERT_TRUE(peers.back()->waitForConnected(5000));
            const std::string line = "P" + std::to_string(burst) + "-" + std::to_string(k);
            lines.push_back(line);
            send(*peers.back(), (line + "\r").c_str());
            peers.back()->disconnectFromHost();
        }
        road.target().waitForText(QString(), 2000); // the program types on meanwhile
    }
    int total = 0;
    for (const auto& line : lines)
        total += static_cast<int>(line.size()) + 2;
    const QString typed = road.target().waitForLength(total, 120000);
    for (const auto& line : lines)
        EXPECT_TRUE(typed.contains(QString::fromStdString("<" + line + "\n"))) << line;
}

// A rule asks for the lot number ("Scan the lot number") when a peer sends LOT; the same peer's
// next scan answers it: the line that asked goes on with the answer, and the scan is not typed
// again as a line of its own.
TEST(TcpMainRoad, ThePeersNextScanAnswersTheQuestionItsLineAsked) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        files.controls.setText("INP_TCP_ETX", "13");
        files.rules = {{"LOT", "LOT:{INPUT_BOX[Scan the lot number,Lot]}"}};
    });
    ASSERT_TRUE(road.start());
    QTcpSocket scanner;
    ASSERT_TRUE(connectWhenListening(scanner, port));
    send(scanner, "LOT\r");
    const unsigned long prompt = waitForViewableWindow("Lot", 30000);
    ASSERT_NE(prompt, 0u) << "no question was asked";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == prompt; }, 10000)) << "the question has no focus";
    send(scanner, "L4711\r");
    EXPECT_EQ(road.target().waitForText(QStringLiteral("LOT:L4711\n"), 30000), QStringLiteral("LOT:L4711\n"));
    road.target().poll(1500);
    EXPECT_EQ(road.target().text(), QStringLiteral("LOT:L4711\n"));
    EXPECT_FALSE(windowViewable(prompt)) << "the question is still open";
}

// A scan from a TCP device 0.5 s after the serial device's 400 characters that a US keymap lacks
// (drawn from 60) began to be typed, into a window that does not answer pings (there a borrowed
// keycode is rebound only half a second after its last use, so the line goes at about 40
// characters a second) and into a pinging window that stops for a while: nothing else is typed
// into a window while a line begun there is under way, so the target gets two whole lines, the
// serial line first, then the scan. Neither loses or changes a character. The target keeps its
// text unshown, so each key costs it little: a window without pings cannot say what it has read,
// and the half second that stands for its reading holds only while it keeps up with its keys.
TEST(TcpMainRoad, AScanBehindOffKeymapTextComesWholeAfterTheSerialLine) {
    struct Case {
        const char* name;
        bool noPing;
    } cases[] = {{"window without pings", true}, {"stopped pinging window", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = freePort();
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "115200", [&](ConfigFiles& files) {
            server(port)(files);
            files.controls.setText("INP_PREFIX", "");
        });
        road.setTargetOptions(c.noPing ? QStringList{QStringLiteral("--unshown"), QStringLiteral("--no-ping")}
                                       : QStringList{QStringLiteral("--unshown")});
        ASSERT_TRUE(road.start());
        QTcpSocket scanner;
        ASSERT_TRUE(connectWhenListening(scanner, port));

        const std::string text = offKeymapText(400, 60, 4242);
        ASSERT_TRUE(road.device().write(text + "\r"));
        ASSERT_FALSE(road.target().waitForLength(1, 30000).isEmpty());
        const pid_t target = static_cast<pid_t>(road.target().pid());
        if (!c.noPing) {
            ASSERT_EQ(::kill(target, SIGSTOP), 0);
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            road.target().poll(10);
        send(scanner, "4006381333931\r");
        if (!c.noPing) {
            while (t.elapsed() < 2000)
                road.target().poll(10);
            ::kill(target, SIGCONT);
        }
        const QString expected = ansiToQString(text) + QStringLiteral("\n4006381333931\n");
        EXPECT_EQ(road.target().waitForText(expected, 60000).toStdString(), expected.toStdString());
    }
}
