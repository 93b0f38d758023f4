// The plugin link and the terminal questionnaire end to end, on loopback: the real program
// connects to a test plugin, sends it routed lines as packets and types what it sends back;
// as a TCP server with the questionnaire on, a raw client acting as a terminal is led through
// the questions and its record is typed in the target window.
#include "channels/PluginLink.h"
#include "channels/TelnetQuestionnaire.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>

using namespace corvane;
using namespace corvane::test;

namespace {

void send(QTcpSocket& socket, const std::string& bytes) {
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket.waitForBytesWritten(2000);
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Reads from the socket until the received bytes end with the expected tail.
std::string readUntil(QTcpSocket& socket, std::string& got, const std::string& tail, int timeoutMs = 30000) {
    waitUntil(
        [&] {
            got += socket.readAll().toStdString();
            return got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
        },
        timeoutMs);
    return got;
}

// The program as a TCP server on port with the questionnaire switched on (the design questions).
std::function<void(ConfigFiles&)> questionnaireServer(int port) {
    return [port](ConfigFiles& files) {
        files.controls.setText("INP_IP_TCP", "127.0.0.1");
        files.controls.setText("INP_IP_PORT", std::to_string(port));
        files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
        MainControls main;
        main.setValue("SW_Telnet_Qst", 1);
        FakeClock clock;
        files.otherFiles.emplace_back("TELNET_QUESTIONS.CFG",
                                      TelnetQuestionnaire(main, clock, nullptr, nullptr).fileText());
    };
}

void connectTerminal(QTcpSocket& terminal, int port) {
    ASSERT_TRUE(waitUntil(
        [&] {
            if (terminal.state() == QAbstractSocket::ConnectedState)
                return true;
            if (terminal.state() == QAbstractSocket::UnconnectedState)
                terminal.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            return false;
        },
        30000));
}

const std::string CLS = "\x1b[2J";
const std::string HOME = "\x1b[1;1H";
const std::string ITEM = "**Just click Enter to return to location\r\n\r\nItem number:";

} // namespace

TEST(PluginQuestionnaireRoad, PluginGetsPacketsAndItsTextIsTyped) {
    QTcpServer plugin;
    ASSERT_TRUE(plugin.listen(QHostAddress::LocalHost, 0));
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
        files.controls.setText("AFF_VSP_IP", "127.0.0.1");
        files.controls.setText("AFF_VSP_PORT", std::to_string(plugin.serverPort()));
        files.controls.get("VSP_IN_STATUS").setTag("1"); // routed lines go to the plugin
    });
    ASSERT_TRUE(road.start());

    // The supervisor connects within its first 5 s period.
    ASSERT_TRUE(waitUntil([&] { return plugin.hasPendingConnections(); }, 30000));
    std::unique_ptr<QTcpSocket> link(plugin.nextPendingConnection());

    // A line from the serial device goes to the plugin as one packet.
    const std::string packet = "777\r" + CHECKSUM4("777\r") + "{PAQ_CorvaneRedirect}";
    ASSERT_TRUE(waitUntil(
        [&] {
            // Until the link is up on the program's side, a line is dropped: send again.
            if (link->bytesAvailable() == 0)
                road.device().write("777\r");
            return waitUntil([&] { return link->bytesAvailable() >= static_cast<qint64>(packet.size()); }, 1000);
        },
        30000));
    const std::string got = link->readAll().toStdString();
    EXPECT_EQ(got.substr(0, packet.size()), packet);

    // Text from the plugin, in two parts, is typed as one line.
    send(*link, "PLUG");
    send(*link, "123\r");
    EXPECT_TRUE(road.target().waitForText(QStringLiteral("PLUG123\n"), 15000).endsWith(QStringLiteral("PLUG123\n")));
}

TEST(PluginQuestionnaireRoad, TerminalAnswersGiveARecord) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", questionnaireServer(port));
    ASSERT_TRUE(road.start());
    QTcpSocket terminal;
    connectTerminal(terminal, port);
    std::string screen;
    EXPECT_EQ(readUntil(terminal, screen, "Location number:"), CLS + "Location number:");

    send(terminal, "12\r345\r2\r");
    EXPECT_TRUE(road.target().waitForText(QStringLiteral("12\t345\t2\n"), 15000).startsWith("12\t345\t2\n"));
    screen.clear();
    const std::string expected = "12" + CLS + HOME + ITEM + "345" + CLS + HOME + "Quantity:" + "2" + CLS + HOME + ITEM;
    EXPECT_EQ(readUntil(terminal, screen, "2" + CLS + HOME + ITEM), expected);
}

TEST(PluginQuestionnaireRoad, ATerminalThatNegotiatesGetsTheSameRecord) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", questionnaireServer(port));
    ASSERT_TRUE(road.start());
    QTcpSocket terminal;
    connectTerminal(terminal, port);
    std::string screen;
    readUntil(terminal, screen, "Location number:");

    // What a telnet client sends first: options, a window size sub-negotiation, CR NUL.
    static const char options[] = "\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0";
    send(terminal, std::string(options, sizeof options - 1));
    send(terminal, std::string("12\r\0"
                               "345\r\0"
                               "2\r\0",
                               12));
    EXPECT_TRUE(road.target().waitForText(QStringLiteral("12\t345\t2\n"), 15000).startsWith("12\t345\t2\n"));
    screen.clear();
    readUntil(terminal, screen, ITEM);
    EXPECT_EQ(screen.substr(0, 2), "12"); // the echo holds only what was typed
}

// A terminal that types without end and never reads what the program sends back is
// disconnected once that output passes its bound, and its slot serves the next terminal.
TEST(PluginQuestionnaireRoad, ATerminalThatDoesNotReadIsDisconnected) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", questionnaireServer(port));
    ASSERT_TRUE(road.start());
    QTcpSocket terminal;
    connectTerminal(terminal, port);
    terminal.setReadBufferSize(1); // reads nothing more: the program's screens wait in its queue
    // A full answer, then backspace and a key again and again: each backspace redraws the whole
    // screen, far more than the kernel's buffers hold once repeated.
    send(terminal, std::string(1024, 'x'));
    std::string again;
    for (int i = 0; i < 5000; ++i)
        again += "\bx";
    EXPECT_TRUE(waitUntil(
        [&] {
            // Writing also finds the reset of a connection the program has dropped.
            if (terminal.state() == QAbstractSocket::ConnectedState)
                send(terminal, again);
            return terminal.state() == QAbstractSocket::UnconnectedState;
        },
        60000));

    QTcpSocket next;
    connectTerminal(next, port);
    // The slot's questionnaire state is kept: the screen shows the question and what is left of
    // the answer.
    std::string screen;
    ASSERT_TRUE(waitUntil([&] {
        screen += next.readAll().toStdString();
        return screen.size() >= CLS.size() + 16;
    }));
    EXPECT_EQ(screen.substr(0, CLS.size() + 16), CLS + "Location number:");
}

// A terminal that completes records without pause while reading what the program sends: the
// program reads its keys only as fast as it hands the records over (the link holds the terminal
// back), so its memory stays small, and SIGTERM ends it at once.
TEST(PluginQuestionnaireRoad, ATerminalThatNeverPausesIsHeldBackAndSigtermEndsTheProgram) {
    const int port = freePort();
    SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", questionnaireServer(port));
    ASSERT_TRUE(road.start());
    QTcpSocket terminal;
    connectTerminal(terminal, port);
    std::string keys;
    for (int i = 0; i < 4096; ++i)
        keys += "5\r6\r";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000 && terminal.state() == QAbstractSocket::ConnectedState) {
        if (terminal.bytesToWrite() < static_cast<qint64>(keys.size()))
            terminal.write(keys.data(), static_cast<qint64>(keys.size()));
        terminal.waitForBytesWritten(10);
        terminal.readAll();
    }
    EXPECT_EQ(terminal.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(road.target().waitForLength(10, 10000).startsWith(QStringLiteral("5\t6\t5\n")))
        << road.target().text().left(40).toStdString();
    const long long peakMb = peakRssMb(road.programPid());
    EXPECT_GT(peakMb, 0);
    EXPECT_LT(peakMb, 150);

    clock.restart();
    ASSERT_EQ(::kill(static_cast<pid_t>(road.programPid()), SIGTERM), 0);
    const bool ended = waitUntil(
        [&] {
            terminal.readAll();
            return road.program().state() == QProcess::NotRunning;
        },
        10000);
    EXPECT_TRUE(ended) << "still running " << clock.elapsed() << " ms after SIGTERM";
}
