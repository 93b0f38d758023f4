// The TCP client and server on real loopback sockets: the supervisor, the send rule, slot reuse,
// the cap on accepted sockets, the listening port and the questionnaire's sockets.
#include "tests/channels/TcpChannelFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

TEST_F(TcpChannelTest, ClientConnectsReceivesSendsAndReconnects) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    main.setText("INP_TCP_ETX", "13");
    udp.setRemotePort(2024);

    channel.TIM_IP_Timer();
    EXPECT_EQ(status(), "TRY:Connect");
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    QTcpSocket* remote = peer.nextPendingConnection();
    EXPECT_EQ(main.get("AFF_TCP_STATUS").toolTip(), "TCP CONNECTION OK");

    // A tagged text is decoded and acknowledged on this link; a forged peer marker is dropped.
    const std::string m = TAGGED_RX_MARKER();
    remote->write(QByteArray::fromStdString(m + "[72]i\r[[**RXIP:6.6.6.6**]]ok\r"));
    ASSERT_TRUE(waitUntil([&] { return !buffer().tag().empty(); }));
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"Hi\r", "ok\r"}));
    EXPECT_EQ(main.text("AFF_LST_IP"), "10.10.10.10");
    ASSERT_TRUE(waitUntil([&] { return remote->bytesAvailable() >= 10; }));
    EXPECT_EQ(remote->readAll().toStdString(), m);

    EXPECT_TRUE(channel.send("out"));
    ASSERT_TRUE(waitUntil([&] { return remote->bytesAvailable() >= 3; }));
    EXPECT_EQ(remote->readAll().toStdString(), "out");

    // The peer drops: "CLOSE", then the supervisor closes (one nudge) and connects again.
    remote->close();
    ASSERT_TRUE(waitUntil([&] { return status() == "CLOSE"; }));
    channel.TIM_IP_Timer();
    EXPECT_EQ(status(), "TRY:Close");
    ASSERT_EQ(udp.sent.size(), 1u);
    EXPECT_EQ(udp.sent[0].first, "127.0.0.1");
    EXPECT_EQ(udp.sent[0].second, std::string("\xFE\xFF\x06", 3) + "127.0.0.1");
    channel.TIM_IP_Timer();
    EXPECT_EQ(status(), "TRY:Connect");
    ASSERT_TRUE(waitUntil([&] { return status() == "CONNECT"; }));
}

TEST_F(TcpChannelTest, ClientReconnectsWhateverTheStatusTextSays) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    main.setText("AFF_TCP_STATUS", "CONNECT"); // as a skin restores it
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections(); }));
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected);
}

TEST_F(TcpChannelTest, NoAddressMeansNoAttemptAndNoNudgeWithoutPort) {
    for (const char* address : {"0.0.0.0", "", "  "}) {
        main.setText("INP_IP_TCP", address);
        main.setText("AFF_TCP_STATUS", "CLOSE");
        channel.TIM_IP_Timer();
        EXPECT_EQ(status(), "CLOSE") << address;
        EXPECT_EQ(channel.TCPIP().state(), Socket::Closed);
    }
    // A broken link with no UDP port set: closed, but no datagram.
    main.setText("INP_IP_TCP", "127.0.0.1");
    main.setText("INP_IP_PORT", "70000");
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return status() == "ERROR"; }));
    channel.TIM_IP_Timer();
    EXPECT_EQ(status(), "TRY:Close");
    EXPECT_TRUE(udp.sent.empty());
}

TEST_F(TcpChannelTest, BadHostOrPortGivesTheErrorStatus) {
    struct Case {
        const char* host;
        const char* port;
    } cases[] = {{"127.0.0.1", "0"}, {"127.0.0.1", "65536"}, {"bad host!", "3333"}, {"a..b", "3333"}};
    for (const auto& c : cases) {
        channel.TCPIP().close();
        main.setText("INP_IP_TCP", c.host);
        main.setText("INP_IP_PORT", c.port);
        main.setText("AFF_TCP_STATUS", "CLOSE");
        channel.TIM_IP_Timer();
        ASSERT_TRUE(waitUntil([&] { return status() == "ERROR"; }, 3000)) << c.host << ":" << c.port;
        EXPECT_FALSE(main.get("AFF_TCP_STATUS").toolTip().empty());
    }
}

// The one send rule of the router's TCP output and "{TX_TCP[": the client connection, else in
// server mode every connected peer in slot order (a peer that left is skipped), else nothing.
TEST_F(TcpChannelTest, TheSendRuleTakesTheClientElseEveryConnectedPeerInServerMode) {
    EXPECT_FALSE(channel.send("nobody")); // client mode, not connected
    const int port = freePort();
    serverMode(port);
    EXPECT_FALSE(channel.send("nobody")); // listening, no peer yet

    QTcpSocket a, b, c;
    a.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    b.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    c.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "03 CONNECTED"; }));
    b.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return channel.TCPIPLISTEN(1)->state() != Socket::Connected; }));

    EXPECT_TRUE(channel.send("x"));
    ASSERT_TRUE(waitUntil([&] { return a.bytesAvailable() >= 1 && c.bytesAvailable() >= 1; }));
    EXPECT_EQ(a.readAll().toStdString(), "x");
    EXPECT_EQ(c.readAll().toStdString(), "x");
    EXPECT_EQ(channel.TCPIPLISTEN(0)->state(), Socket::Connected);
    EXPECT_EQ(channel.TCPIPLISTEN(2)->state(), Socket::Connected);
}

TEST_F(TcpChannelTest, ServerAcceptsCountsMarksAndReusesSlots) {
    const int port = freePort();
    serverMode(port);
    EXPECT_EQ(status(), "LISTEN");
    EXPECT_FALSE(main.get("INP_IP_TCP").enabled());
    EXPECT_TRUE(main.get("SW_Telnet_Qst").visible());
    ASSERT_EQ(channel.TCPIP().state(), Socket::Listening);

    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    b.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; })) << status();
    EXPECT_EQ(channel.listenCount(), 2);

    // Quiet time: A's pending text and B's go in two hand-overs, A's first (it was complete
    // first), each after {TCP_ADR} names its own peer.
    std::vector<std::string> addresses;
    receiver.onLine = [&](const std::string&) { addresses.push_back(main.text("AFF_LST_IP")); };
    a.write("from A;");
    ASSERT_TRUE(a.waitForBytesWritten(2000));
    settle();
    b.write("from B");
    ASSERT_TRUE(b.waitForBytesWritten(2000));
    settle();
    channel.TIM_TX_TCP_Timer();
    ASSERT_TRUE(waitUntil([&] {
        channel.TIM_TX_TCP_Timer();
        return receiver.lines().size() >= 2;
    }));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"from A;", "from B"}));
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    receiver.onLine = nullptr;
    receiver.received.clear();

    // The send rule reaches both peers.
    EXPECT_TRUE(channel.send("all"));
    ASSERT_TRUE(waitUntil([&] { return a.bytesAvailable() >= 3 && b.bytesAvailable() >= 3; }));

    // A leaves: its slot is freed and the next peer takes it.
    a.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return channel.TCPIPLISTEN(0)->state() == Socket::Connected; }));
    EXPECT_EQ(channel.listenCount(), 2);
    // The accept counts only the connected slots before the one it takes; the next event of an
    // accepted socket counts them all.
    EXPECT_EQ(status(), "01 CONNECTED");
    c.write("x");
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
}

TEST_F(TcpChannelTest, AFailedListenIsRetriedByTheSupervisor) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    serverMode(squatter.serverPort());
    ASSERT_TRUE(waitUntil([&] { return status() == "ERROR"; }));
    EXPECT_EQ(channel.TCPIP().state(), Socket::Error);
    squatter.close();
    channel.TIM_IP_Timer();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Listening);
}

TEST_F(TcpChannelTest, ServerRefusesPeersBeyondTheCap) {
    const int port = freePort();
    serverMode(port);
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < TcpChannel::kMaxClients + 1; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    ASSERT_TRUE(waitUntil([&] { return status() == "32 CONNECTED"; }));
    // The 33rd is closed by the server.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(peers.begin(), peers.end(),
                             [](const auto& p) { return p->state() == QAbstractSocket::UnconnectedState; }) == 1;
    }));
    EXPECT_EQ(channel.listenCount(), TcpChannel::kMaxClients);
}

TEST_F(TcpChannelTest, QuestionnaireServesAcceptedSocketsWhenSwitchedOn) {
    std::vector<std::string> events;
    TcpQuestionnaireHooks hooks;
    hooks.INIT_TERM = [&](int i) { events.push_back("init " + std::to_string(i)); };
    hooks.QST_RX_ANSWER = [&](int i, const std::string& text) { events.push_back(std::to_string(i) + ":" + text); };
    hooks.setInitTermCaption = [&](const std::string& caption) { events.push_back(caption); };
    channel.setQuestionnaire(hooks);
    main.setValue("SW_Telnet_Qst", 1);
    const int port = freePort();
    serverMode(port);
    EXPECT_TRUE(main.get("B_Telnet_Qst").enabled());
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    terminal.write("12\r");
    auto answered = [&] { return std::find(events.begin(), events.end(), "0:12\r") != events.end(); };
    ASSERT_TRUE(waitUntil(answered));
    EXPECT_EQ(events[0], "Initialize the 01 terminal(s) connected");
    EXPECT_EQ(events[1], "init 0");
    EXPECT_TRUE(buffer().tag().empty());
}

// The server listens only on a port from 1 to 65535: port 0 (or a text without a number) would
// listen on a port of the system's choosing; each is refused like any port out of range, also by
// the supervisor.
TEST_F(TcpChannelTest, TheServerListensOnlyOnAPortFrom1To65535) {
    serverMode(freePort());
    ASSERT_EQ(channel.TCPIP().state(), Socket::Listening);
    for (const char* port : {"0", "", "abc", "-5", "0.4", "70000", "4294970629"}) {
        main.setText("INP_IP_PORT", port);
        ASSERT_TRUE(waitUntil([&] { return status() == "ERROR"; })) << port;
        EXPECT_NE(channel.TCPIP().state(), Socket::Listening) << port;
        channel.TIM_IP_Timer();
        settle();
        EXPECT_NE(channel.TCPIP().state(), Socket::Listening) << port;
        EXPECT_EQ(status(), "ERROR") << port;
    }
    main.setText("INP_IP_PORT", std::to_string(freePort()));
    EXPECT_EQ(channel.TCPIP().state(), Socket::Listening);
}

// The program closing a connection (here the mode switch) drops its rest, with one debug line.
TEST_F(TcpChannelTest, ARestTheProgramClosesOnIsDroppedWithOneDebugLine) {
    main.setText("INP_TCP_ETX", "13");
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->write("UNENDED");
    remote->waitForBytesWritten(2000);
    ASSERT_TRUE(waitUntil([&] { return buffer().tag() == "UNENDED"; }));
    main.setText("INP_IP_PORT", std::to_string(peer.serverPort())); // the mode applied again
    channel.SW_IP_CL_SE_Click();
    EXPECT_EQ(buffer().tag(), "");
    EXPECT_EQ(debugLines("7 byte(s) received and not handed on were dropped"), 1);
    for (int i = 0; i < 3; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_TRUE(receiver.lines().empty());
}

// Peers that connected, sent a line and hung up while the program was busy still look
// connected; the cap counts them out once their lines are taken, so every line arrives.
TEST_F(TcpChannelTest, TheCapCountsOnlyPeersThatAreStillThere) {
    main.setText("INP_TCP_ETX", "13");
    const int port = freePort();
    serverMode(port);
    std::vector<std::unique_ptr<QTcpSocket>> steady;
    for (int i = 0; i < 4; ++i) {
        steady.push_back(std::make_unique<QTcpSocket>());
        steady.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    ASSERT_TRUE(waitUntil([&] { return status() == "04 CONNECTED"; }));
    // While a hand-over yields, a burst of 40 peers connect, send a line and close before the
    // program gets to them; then a second burst.
    int sent = 0;
    int bursts = 0;
    receiver.onLine = [&](const std::string& line) {
        if (line.rfind("first", 0) != 0 || bursts == 2)
            return;
        ++bursts;
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int k = 0; k < 40; ++k) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            ASSERT_TRUE(peers.back()->waitForConnected(5000));
            peers.back()->write(("P" + std::to_string(sent++) + "\r").c_str());
            peers.back()->waitForBytesWritten(2000);
            peers.back()->disconnectFromHost();
        }
    };
    for (auto* text : {"first1\r", "first2\r"}) {
        steady[0]->write(text);
        steady[0]->waitForBytesWritten(2000);
        ASSERT_TRUE(waitUntil([&] {
            channel.TIM_TX_TCP_Timer();
            return bursts == (text[5] - '0');
        }));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            channel.TIM_TX_TCP_Timer();
            return receiver.received.size() >= 2 + 80u || debugLines("Connection refused") > 0;
        },
        60000));
    std::vector<std::string> lines = receiver.lines();
    std::sort(lines.begin(), lines.end());
    for (int i = 0; i < 80; ++i)
        EXPECT_TRUE(std::binary_search(lines.begin(), lines.end(), "P" + std::to_string(i) + "\r")) << i;
    EXPECT_EQ(debugLines("Connection refused"), 0);
}

} // namespace
