#pragma once
// The TCP channel's test fixture: MainControls with a channel on real loopback sockets, a UDP
// sender that records, and the helpers the TCP channel's tests share.
#include "app/MainControls.h"
#include "channels/TaggedMessages.h"
#include "channels/TcpChannel.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/UdpSender.h"
#include "platform/qt/QtSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WaitUntil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {

// UDP_TX without the network: the datagrams it would send.
class RecordingUdp : public UdpSender {
public:
    void setRemoteHost(const std::string& host) override { m_host = host; }
    std::string remoteHost() const override { return m_host; }
    void setRemotePort(int port) override { m_port = port; }
    int remotePort() const override { return m_port; }
    bool send(const std::string& bytes) override {
        sent.emplace_back(m_host, bytes);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> sent;

private:
    std::string m_host = "255.255.255.255";
    int m_port = 0;
};

class TcpChannelTest : public ::testing::Test {
protected:
    TcpChannelTest() {
        channel.setReceiver(&receiver);
        channel.install();
    }
    ~TcpChannelTest() override { channel.closeAll(); }

    Control& buffer() { return main.get("TIM_TX_TCP"); }
    std::string status() { return main.text("AFF_TCP_STATUS"); }
    // A port nothing listens on now.
    static int freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // Client mode towards a loopback server.
    void clientOf(const QTcpServer& peer) {
        main.setText("INP_IP_TCP", "127.0.0.1");
        main.setText("INP_IP_PORT", std::to_string(peer.serverPort()));
    }
    void serverMode(int port) {
        main.setText("INP_IP_PORT", std::to_string(port));
        main.setValue("SW_IP_CL_SE", Control::True, 1);
    }

    // Lets the sockets' events run for a moment (the peers' bytes reach the channel).
    static void settle() {
        waitUntil([] { return false; }, 300);
    }
    // Runs receive ticks until the receiver holds n lines.
    bool ticksUntil(size_t n) {
        return waitUntil([&] {
            channel.TIM_TX_TCP_Timer();
            return receiver.received.size() >= n;
        });
    }
    // Debug entries that hold the text.
    int debugLines(const std::string& holding) {
        int n = 0;
        const Control& list = main.get("LST_DEBUG");
        for (int i = 0; i < list.listCount(); ++i)
            if (list.item(i).find(holding) != std::string::npos)
                ++n;
        return n;
    }
    // Reads until the peer has nothing more to read and the program's side is gone.
    static bool closedByTheProgram(QTcpSocket& peer) {
        peer.setReadBufferSize(0);
        return waitUntil([&] {
            peer.readAll();
            return peer.state() == QAbstractSocket::UnconnectedState;
        });
    }

    MainControls main;
    QtSocketFactory sockets;
    RecordingUdp udp;
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{main, state, clock};
    TcpChannel channel{main, sockets, &udp, &debug, &dialogs};
};

} // namespace corvane::test
