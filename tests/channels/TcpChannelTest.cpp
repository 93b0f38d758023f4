// The TCP channel: framing of the receive buffer, the status texts and colours, tagged messages,
// and the client and server on real loopback sockets with the supervisor, the send rule, slot
// reuse and the cap on accepted sockets.
#include "channels/TcpChannel.h"
#include "app/MainControls.h"
#include "channels/TaggedMessages.h"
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

using namespace corvane;
using namespace corvane::test;

namespace {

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

TEST(TcpFraming, FillerMarkersAndParentheses) {
    const std::string filler = {'\xFE', '\xF8', '\x08', '\x02', '\x04', '\x03'};
    EXPECT_EQ(tcp::removeFiller("a" + filler + "b" + filler), "ab");
    EXPECT_EQ(tcp::removeFiller(filler.substr(0, 3)), filler.substr(0, 3)); // half a filler stays

    EXPECT_EQ(tcp::removePeerMarkers("[[**RXIP:1.2.3.4**]]word"), "word");
    EXPECT_EQ(tcp::removePeerMarkers("x[[**RXIP:no close"), "xno close");
    // A marker that a removal puts together is removed too.
    EXPECT_EQ(tcp::removePeerMarkers("[[**RX[[**RXIP:**]]IP:9.9.9.9**]]w"), "w");

    struct Case {
        std::string in, out;
    } cases[] = {
        {"(ENTER)", "{ENTER}"},
        {"((x))", "(x)"},
        {"a((b)c", "a(b}c"},
        {std::string("\xF4\xF5"), std::string("\xF4\xF5")}, // bytes 244 and 245 stay themselves
    };
    for (const auto& c : cases)
        EXPECT_EQ(tcp::mapParentheses(c.in), c.out) << c.in;
}

TEST(TaggedMessages, DecodeTable) {
    const std::string m = TAGGED_RX_MARKER();
    ASSERT_EQ(m.size(), 10u);
    struct Case {
        std::string in, out;
        bool acknowledged;
    } cases[] = {
        {"[65]", "[65]", false},
        {m + "[72][105]", "Hi", true},
        {m + "[256][065][ 65][-1]", "[256][065][ 65][-1]", true},
        {m + "[91]100]", "d", true},
        {m + "[91]50]", "[50]", true},
        {m + "a" + m + "b" + m, "ab", true},
        {m, "", true},
        {m + "[0]", std::string(1, '\0'), true},
        {m.substr(0, 5) + "[65]", m.substr(0, 5) + "[65]", false}, // half a marker is not a tag
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        std::vector<std::string> acks;
        DECODE_TAGGED_RX(text, [&](const std::string& ack) { acks.push_back(ack); });
        EXPECT_EQ(text, c.out);
        EXPECT_EQ(acks, c.acknowledged ? std::vector<std::string>{m} : std::vector<std::string>{});
    }
}

TEST_F(TcpChannelTest, EndCharacterModeHandsOverEveryCompletePieceAtOnce) {
    main.setText("INP_TCP_ETX", "13");
    buffer().setTag("A\rB\rC");
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"A\r", "B\r"}));
    EXPECT_EQ(receiver.received[0].second, "TCP");
    EXPECT_EQ(buffer().tag(), "C");
    // No time-out in this mode: C waits for its end character.
    for (int i = 0; i < 5; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines().size(), 2u);
    // A steady sender: complete pieces go at each tick although the buffer keeps changing.
    buffer().setTag(buffer().tag() + "\rD");
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines().back(), "C\r");
}

TEST_F(TcpChannelTest, TextArrivingDuringAHandOverIsKeptAfterTheRest) {
    main.setText("INP_TCP_ETX", "13");
    buffer().setTag("1\r2");
    receiver.onLine = [&](const std::string& line) {
        if (line == "1\r")
            buffer().setTag(buffer().tag() + "3\r4"); // a DataArrival while the pipeline yields
    };
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"1\r", "23\r"}));
    EXPECT_EQ(buffer().tag(), "4");
}

// "LOT" asks for the lot number in a prompt ({INPUT_BOX[); the peer's next scan arrives while the
// prompt waits. A receive tick inside the hand-over goes on only when the prompt in front was
// opened by this channel's own line, and hands over only the piece that answers it (the first
// one): the next scan, in the same arrival or a later one, waits for the asking line to finish
// and follows it. A prompt of another channel's line, or none, keeps the tick waiting for the
// hand-over to end. In quiet-time mode the answer is the one text complete first.
TEST_F(TcpChannelTest, ATickInsideHandsOverOnlyTheAnswerToItsOwnLinesPrompt) {
    enum class Prompt { Own, Other, None };
    struct Case {
        Prompt prompt;
        std::string etx;
        std::string first;                    // the text that brings LOT
        std::vector<std::string> arrivals;    // arrivals while the prompt waits, a tick after each
        std::vector<std::string> whileAsking; // lines handed over while the prompt waits
        std::vector<std::string> all;
    };
    using L = std::vector<std::string>;
    const Case cases[] = {
        {Prompt::Own, "13", "LOT\rA\rB", {"L4711\r", ""}, {"A\r"}, {"LOT\r", "A\r", "BL4711\r"}},
        {Prompt::Own, "13", "LOT\r", {"L4711\rNEXT\r", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {Prompt::Own, "13", "LOT\r", {"L4711\r", "NEXT\r", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {Prompt::Other, "13", "LOT\rA\rB", {"L4711\r", ""}, {}, {"LOT\r", "A\r", "BL4711\r"}},
        {Prompt::None, "13", "LOT\rA\rB", {"L4711\r", ""}, {}, {"LOT\r", "A\r", "BL4711\r"}},
        // Quiet time: a text goes once it has stayed unchanged for a tick.
        {Prompt::Own, "T", "LOT\r", {"L4711\r", "", "NEXT\r", "", ""}, {"L4711\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
    };
    for (const Case& c : cases) {
        main.setText("INP_TCP_ETX", c.etx);
        receiver.received.clear();
        L whileAsking;
        receiver.onLine = [&](const std::string& line) {
            if (line != "LOT\r")
                return;
            const size_t before = receiver.received.size();
            if (c.prompt != Prompt::None)
                receiver.prompts.push_back(c.prompt == Prompt::Own ? receiver.calls : receiver.calls + 100);
            for (const std::string& arrival : c.arrivals) {
                buffer().setTag(buffer().tag() + arrival); // as a DataArrival appends it
                channel.TIM_TX_TCP_Timer();
            }
            const L got = receiver.lines();
            whileAsking.assign(got.begin() + static_cast<long>(before), got.end());
            receiver.prompts.clear();
        };
        buffer().setTag(c.first);
        for (int tick = 0; tick < 4 && receiver.received.empty(); ++tick)
            channel.TIM_TX_TCP_Timer();
        receiver.onLine = nullptr;
        for (int tick = 0; tick < 4; ++tick)
            channel.TIM_TX_TCP_Timer();
        const std::string what = static_cast<char>('0' + static_cast<int>(c.prompt)) + c.etx + " " + c.arrivals.front();
        EXPECT_EQ(whileAsking, c.whileAsking) << what;
        EXPECT_EQ(receiver.lines(), c.all) << what;
        EXPECT_EQ(buffer().tag(), "") << what;
    }
}

TEST_F(TcpChannelTest, QuietTimeModeWaitsForOnePeriodWithoutChange) {
    buffer().setTag("abc");
    channel.TIM_TX_TCP_Timer();
    EXPECT_TRUE(receiver.lines().empty());
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"abc"});
    EXPECT_EQ(buffer().tag(), "");
    channel.TIM_TX_TCP_Timer(); // nothing waits: the timer stops
    EXPECT_FALSE(buffer().enabled());
}

TEST_F(TcpChannelTest, EndCharacterSettingSetsThePeriod) {
    struct Case {
        std::string etx;
        int periodBefore, periodAfter;
    } cases[] = {
        {"T1000", 100, 1000}, {"T", 250, 250}, {"T0", 250, 250}, {"13", 250, 100}, {"t500", 250, 100},
    };
    for (const auto& c : cases) {
        main.setText("INP_TCP_ETX", "x");
        buffer().setInterval(c.periodBefore);
        main.setText("INP_TCP_ETX", c.etx);
        EXPECT_EQ(buffer().interval(), c.periodAfter) << c.etx;
    }
    // "t500" is end-character mode with the end character 0.
    main.setText("INP_TCP_ETX", "t500");
    buffer().setTag(std::string("x\0y", 3));
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{std::string("x\0", 2)});
}

TEST_F(TcpChannelTest, PhoneModeMapsEachPieceOnce) {
    main.setValue("SW_IPOD", 1);
    main.setText("INP_TCP_ETX", "13");
    buffer().setTag("(ENTER)((x))\r((y");
    channel.TIM_TX_TCP_Timer();
    channel.TIM_TX_TCP_Timer();
    buffer().setTag(buffer().tag() + "))\r");
    channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"{ENTER}(x)\r", "(y)\r"}));
}

TEST_F(TcpChannelTest, SearchIpTakesEveryMarkerFromTheLeft) {
    std::string text = "[[**RXIP:1.1.1.1**]][[**RXIP:2.2.2.2**]]A then B";
    EXPECT_EQ(channel.SEARCH_IP(text), "A then B");
    EXPECT_EQ(main.text("AFF_LST_IP"), "2.2.2.2");
    std::string open = "x[[**RXIP:3.3.3.3";
    EXPECT_EQ(channel.SEARCH_IP(open), "x[[**RXIP:3.3.3.3");
}

TEST_F(TcpChannelTest, StatusTextsGiveColoursAndWarning) {
    struct Case {
        const char* text;
        uint32_t colour;
        bool warning;
    } cases[] = {
        {"CONNECT", 0x80FF80, false}, {"02 CONNECTED", 0x80FF80, false}, {"TRY:Connect", 0x8080FF, true},
        {"ERROR", 0x8080FF, true},    {"-----", 0x8000000F, true},       {"LISTEN", 0x8080FF, true},
    };
    for (const auto& c : cases) {
        main.setText("AFF_TCP_STATUS", c.text);
        EXPECT_EQ(main.get("AFF_TCP_STATUS").backColor(), c.colour) << c.text;
        EXPECT_EQ(main.get("FLECHE_TCP").tag(), c.warning ? "1" : "0") << c.text;
    }
}

TEST_F(TcpChannelTest, HelpMessage) {
    channel.B_HELP_TCPETX_Click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "end of text character");
    EXPECT_EQ(dialogs.calls()[0].style, MsgBox::Information);
    EXPECT_NE(dialogs.calls()[0].text.find("255\r\n\r\nIf your string have now ETX"), std::string::npos);
}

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

// Two peers whose lines arrive in two sends each, interleaved: every line stays whole and goes
// on after {TCP_ADR} names its own peer.
TEST_F(TcpChannelTest, InterleavedPeersKeepTheirOwnLinesAndAddresses) {
    main.setText("INP_TCP_ETX", "13");
    const int port = freePort();
    serverMode(port);
    QTcpSocket a, b;
    b.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    a.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    b.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    std::vector<std::pair<std::string, std::string>> got; // line, AFF_LST_IP
    receiver.onLine = [&](const std::string& line) { got.emplace_back(line, main.text("AFF_LST_IP")); };
    for (int i = 0; i < 10; ++i) {
        for (auto [socket, text] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            socket->write((std::string(text) + std::to_string(i)).c_str());
            socket->waitForBytesWritten(2000);
            settle();
        }
        for (QTcpSocket* socket : {&a, &b}) {
            socket->write("00\r");
            socket->waitForBytesWritten(2000);
            settle();
        }
        channel.TIM_TX_TCP_Timer();
    }
    ASSERT_TRUE(ticksUntil(20));
    ASSERT_EQ(got.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(got[2 * i].first, "A" + std::to_string(i) + "00\r");
        EXPECT_EQ(got[2 * i].second, "127.0.0.1");
        EXPECT_EQ(got[2 * i + 1].first, "B" + std::to_string(i) + "00\r");
        EXPECT_EQ(got[2 * i + 1].second, "127.0.0.2");
    }
}

// In end-character mode a connection's rest without its end character can never be completed:
// when the peer closes, it is dropped with one debug line naming the peer and the byte count,
// and the next connection's line goes on alone. A text of which whole parts already went on
// goes on to its end. In quiet-time mode the rest goes on once, as it stands.
TEST_F(TcpChannelTest, ARestWithoutItsEndCharacterIsDroppedWhenThePeerCloses) {
    main.setText("INP_TCP_ETX", "13");
    // Client: the server sends an unended text and closes; the next connection sends a line.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    for (const char* text : {"PARTIAL", "NEXT01\r"}) {
        if (channel.TCPIP().state() != Socket::Closed)
            channel.TIM_IP_Timer(); // closes the link the peer left
        channel.TIM_IP_Timer();
        ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
        std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
        remote->write(text);
        remote->waitForBytesWritten(2000);
        settle();
        remote->close();
        ASSERT_TRUE(waitUntil([&] { return status() == "CLOSE"; }));
    }
    ASSERT_TRUE(ticksUntil(1));
    for (int i = 0; i < 3; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"NEXT01\r"}));
    EXPECT_EQ(debugLines("connection of 127.0.0.1 ended: 7 byte(s) received without the end character were dropped"),
              1);

    // Server: five peers each leave a rest and close; the next peer sends a line.
    receiver.received.clear();
    main.setText("AFF_TCP_STATUS", "");
    const int port = freePort();
    serverMode(port);
    for (const char* text : {"PART", "PART", "PART", "PART", "PART", "NEW\r"}) {
        QTcpSocket remote;
        remote.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(remote.waitForConnected(2000));
        remote.write(text);
        remote.waitForBytesWritten(2000);
        remote.disconnectFromHost();
        settle();
    }
    ASSERT_TRUE(ticksUntil(1));
    for (int i = 0; i < 3; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"NEW\r"}));
    EXPECT_EQ(debugLines("ended: 4 byte(s) received without the end character were dropped"), 5);
    EXPECT_EQ(channel.listenCount(), 1);

    // A text longer than one part without its end character: its parts go on, and so does its
    // last part when the peer closes.
    receiver.received.clear();
    const std::string big(tcp::kMaxPart + 5, 'b');
    {
        QTcpSocket remote;
        remote.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(remote.waitForConnected(2000));
        remote.write(big.data(), static_cast<qint64>(big.size()));
        remote.waitForBytesWritten(2000);
        remote.disconnectFromHost();
        settle();
    }
    ASSERT_TRUE(ticksUntil(2));
    std::string got;
    for (const auto& line : receiver.lines())
        got += line;
    EXPECT_EQ(got, big);

    // Quiet-time mode: the rest goes on once, as it stands.
    receiver.received.clear();
    main.setText("INP_TCP_ETX", "");
    {
        QTcpSocket remote;
        remote.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(remote.waitForConnected(2000));
        remote.write("REST");
        remote.waitForBytesWritten(2000);
        remote.disconnectFromHost();
        settle();
    }
    ASSERT_TRUE(ticksUntil(1));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"REST"}));
}

// Complete lines of several peers go on in the order their last byte arrived, also when one tick
// finds several lines of one peer.
TEST_F(TcpChannelTest, CompleteLinesOfSeveralPeersGoInTheOrderTheyArrived) {
    main.setText("INP_TCP_ETX", "13");
    const int port = freePort();
    serverMode(port);
    QTcpSocket a, b;
    b.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    a.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    b.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    std::vector<std::pair<std::string, std::string>> got; // line, AFF_LST_IP
    receiver.onLine = [&](const std::string& line) { got.emplace_back(line, main.text("AFF_LST_IP")); };
    // Each text is sent once the one before is in the channel, so their order of arrival is known.
    auto send = [&](QTcpSocket& socket, const char* text) {
        const size_t before = channel.pendingBytes();
        socket.write(text);
        socket.waitForBytesWritten(2000);
        ASSERT_TRUE(waitUntil([&] { return channel.pendingBytes() >= before + std::strlen(text); }));
    };
    send(a, "a1\r");
    send(b, "b1\r");
    channel.TIM_TX_TCP_Timer();
    send(b, "b2\r");
    send(a, "a2\r");
    channel.TIM_TX_TCP_Timer();
    send(a, "a3\r");
    send(b, "b3\r");
    send(a, "a4\r");
    channel.TIM_TX_TCP_Timer();
    const std::string A = "127.0.0.1", B = "127.0.0.2";
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"a1\r", A}, {"b1\r", B}, {"b2\r", B}, {"a2\r", A}, {"a3\r", A}, {"b3\r", B}, {"a4\r", A}}));
}

// A peer marker that a peer sends in several reads is removed without effect: {TCP_ADR} names
// the server's own peer that sent the line, and nothing a peer sends changes it on the client.
TEST_F(TcpChannelTest, APeerMarkerSentInPiecesNamesNoAddress) {
    main.setText("INP_TCP_ETX", "13");
    std::vector<std::pair<std::string, std::string>> got; // line, AFF_LST_IP
    receiver.onLine = [&](const std::string& line) { got.emplace_back(line, main.text("AFF_LST_IP")); };
    auto forge = [&](QTcpSocket& socket) {
        for (const char* part : {"[[**RX", "IP:6.6.6.6**]]two\r"}) {
            socket.write(part);
            socket.waitForBytesWritten(2000);
            settle();
        }
    };
    // Client: AFF_LST_IP keeps its value.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    clientOf(server);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(server.nextPendingConnection());
    forge(*remote);
    ASSERT_TRUE(ticksUntil(1));
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"two\r", "10.10.10.10"}}));

    // Server: the address of the peer that sent the line.
    got.clear();
    main.setText("AFF_LST_IP", "10.10.10.10");
    const int port = freePort();
    serverMode(port);
    QTcpSocket peer;
    peer.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
    peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    receiver.received.clear();
    forge(peer);
    ASSERT_TRUE(ticksUntil(1));
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"two\r", "127.0.0.3"}}));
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

// A text without its end character, or a quiet-time text, goes on in parts of at most 64 KiB,
// nothing lost, and the channel reads the peer only as far as the parts go on.
TEST_F(TcpChannelTest, LongTextsGoOnInBoundedParts) {
    const size_t kPart = 64 * 1024;
    for (const char* etx : {"13", "", "T50"}) {
        receiver.received.clear();
        main.setText("INP_TCP_ETX", etx);
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        channel.TCPIP().close();
        clientOf(peer);
        channel.TIM_IP_Timer();
        ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
        std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
        std::string big;
        for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
            big += std::to_string(i) + ",";
        size_t mostPending = 0;
        receiver.onLine = [&](const std::string&) { mostPending = std::max(mostPending, buffer().tag().size()); };
        remote->write(big.data(), static_cast<qint64>(big.size()));
        std::string got;
        ASSERT_TRUE(waitUntil(
            [&] {
                remote->flush();
                channel.TIM_TX_TCP_Timer();
                got.clear();
                for (const auto& line : receiver.lines())
                    got += line;
                return got.size() + buffer().tag().size() >= big.size() &&
                       (std::string(etx) == "13" || buffer().tag().empty());
            },
            60000))
            << etx;
        got += buffer().tag();
        EXPECT_EQ(got, big) << etx;
        for (const auto& line : receiver.lines())
            EXPECT_LE(line.size(), kPart) << etx;
        EXPECT_LE(mostPending, 5 * kPart) << etx;
        buffer().setTag("");
        receiver.onLine = nullptr;
    }
}

// A connection whose read-ahead filled up and was then read dry goes on reading the peer, whether
// the program takes all it holds at once or a part at a time: a peer that sent everything and
// waits gets the rest of its text read, the kernel's buffers included.
TEST(QtSocketReadAhead, AFullReadAheadReadDryKeepsReadingThePeer) {
    for (const size_t most : {size_t(QtSocket::kReadAhead), size_t(1000), size_t(QtSocket::kReadAhead) + 1}) {
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        QtSocketFactory sockets;
        std::unique_ptr<Socket> socket = sockets.create();
        int arrivals = 0;
        Socket::Events events;
        events.dataArrival = [&](int) { ++arrivals; };
        socket->setEvents(events);
        socket->connectTo("127.0.0.1", peer.serverPort());
        ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && socket->state() == Socket::Connected; }));
        std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
        std::string sent;
        for (int i = 0; sent.size() < 4 * 1024 * 1024; ++i)
            sent += std::to_string(i) + ",";
        remote->write(sent.data(), static_cast<qint64>(sent.size()));
        // The read-ahead fills; the socket's next look at the link finds no room.
        ASSERT_TRUE(waitUntil([&] {
            remote->flush();
            return socket->bytesAvailable() >= static_cast<size_t>(QtSocket::kReadAhead);
        }));
        waitUntil(
            [&] {
                remote->flush();
                return false;
            },
            300);
        // Like the channel: read when told of an arrival, and on while anything is held.
        std::string got;
        ASSERT_TRUE(waitUntil(
            [&] {
                remote->flush();
                while (socket->bytesAvailable() > 0)
                    got += socket->getData(most);
                return got.size() >= sent.size();
            },
            20000))
            << most << ": " << got.size() << " of " << sent.size() << " bytes read";
        EXPECT_EQ(got, sent) << most;
        EXPECT_GT(arrivals, 0);
    }
}

// Tagged text decodes in one pass per escape: megabytes of escapes take no time to speak of.
TEST(TaggedMessages, LargeTextsDecodeInLinearPasses) {
    std::string text = TAGGED_RX_MARKER();
    std::string expected;
    while (expected.size() < 12 * 1024 * 1024) {
        text += "abcdefghijk[65]";
        expected += "abcdefghijkA";
    }
    text += "[91]100]";
    expected += "d";
    DECODE_TAGGED_RX(text, nullptr);
    EXPECT_EQ(text, expected);
}

// A peer that does not read is disconnected once its unsent output passes the bound, with one
// debug line, and the send rule then reports nothing sent to it.
TEST_F(TcpChannelTest, APeerThatDoesNotReadIsDisconnectedPastTheBound) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1); // reads nothing: its window closes
    const std::string chunk(1024 * 1024, 'x');
    int sends = 0;
    while (channel.send(chunk) && sends < 64)
        ++sends;
    EXPECT_LT(sends, 32);
    EXPECT_EQ(channel.TCPIP().state(), Socket::Closed);
    EXPECT_EQ(debugLines("waiting to be sent"), 1);
    EXPECT_TRUE(closedByTheProgram(*remote));
}

// A sender that can wait sends only while the send rule's sockets have room: a peer that does not
// read then holds it back instead of being dropped, and what left counts only what its link took.
TEST_F(TcpChannelTest, RoomAndLeftFollowAPeerThatDoesNotRead) {
    EXPECT_EQ(channel.room(), std::numeric_limits<size_t>::max()) << "no socket connected";
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1); // reads nothing: its window closes
    const std::string chunk(64 * 1024, 'x');
    int sends = 0;
    // The link takes a lot at first; then the room shrinks and the sender stops short of the bound.
    while (sends < 4096 && channel.room() >= chunk.size()) {
        ASSERT_TRUE(channel.send(chunk));
        ++sends;
    }
    EXPECT_LT(sends, 4096);
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected) << "never dropped";
    EXPECT_EQ(debugLines("waiting to be sent"), 0);
    EXPECT_EQ(channel.sent(), static_cast<uint64_t>(sends) * chunk.size());
    EXPECT_LT(channel.left(), channel.sent());
    // The peer reads everything: all of it has left.
    remote->setReadBufferSize(0);
    qint64 got = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            got += remote->readAll().size();
            return channel.left() == channel.sent() && got == static_cast<qint64>(channel.sent());
        },
        30000));
    EXPECT_EQ(channel.room(), TcpChannel::kMaxUnsent - TcpChannel::kRoomHeadroom);
}

// A peer that takes nothing while a sender waits for room (so no send reaches it and checks it):
// the channel's own watch drops it once it took nothing for ten seconds at its bound, with one
// debug line; a peer that took some meanwhile is counted afresh and stays.
TEST_F(TcpChannelTest, APeerThatTakesNothingAtItsBoundIsDroppedAfterTenSeconds) {
    channel.setClock(&clock);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1); // reads nothing: its window closes
    const std::string chunk(64 * 1024, 'x');
    // The sender waits for room, as the watched file does.
    for (int sends = 0; sends < 4096 && channel.room() >= chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    ASSERT_LT(channel.room(), chunk.size());
    channel.checkStalledPeers();
    clock.advance(9);
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected) << "nine seconds";
    // It takes a little: counted afresh from here.
    const size_t before = channel.room();
    remote->setReadBufferSize(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            remote->read(16 * 1024);
            return channel.room() > before;
        },
        10000));
    remote->setReadBufferSize(1);
    channel.checkStalledPeers();
    // The sender fills it up to its bound again; the link takes what the read made room for.
    for (int sends = 0; sends < 4096 && channel.room() >= chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    channel.checkStalledPeers();
    clock.advance(9);
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected) << "it moved nine seconds ago";
    EXPECT_EQ(debugLines("took nothing"), 0);
    clock.advance(2);
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Closed);
    EXPECT_EQ(debugLines("took nothing"), 1);
    EXPECT_EQ(status(), "CLOSE");
    // What it had not taken counts as gone (told): nothing holds a sender back any more.
    EXPECT_EQ(channel.left(), channel.sent());
    EXPECT_EQ(channel.room(), std::numeric_limits<size_t>::max());
    channel.checkStalledPeers();
    EXPECT_EQ(debugLines("took nothing"), 1) << "told once";
    EXPECT_TRUE(closedByTheProgram(*remote));
}

// A peer well within its bound is never dropped while nobody waits for what it holds, whatever
// the time: only one that holds someone back can be dropped for taking nothing.
TEST_F(TcpChannelTest, APeerWithinItsBoundIsNotDroppedForBeingSlow) {
    channel.setClock(&clock);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1);
    ASSERT_TRUE(channel.send(std::string(64 * 1024, 'x')));
    for (int k = 0; k < 3; ++k) {
        channel.checkStalledPeers();
        clock.advance(60);
    }
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected);
    EXPECT_EQ(debugLines("took nothing"), 0);
}

// A peer of the program's server on a plain socket: from an address of its own, with a receive
// buffer as small as asked (so that the kernel takes little for it when it does not read), reading
// only when told.
class RawPeer {
public:
    RawPeer(int port, const char* from, int receiveBuffer) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool connected() const { return m_connected; }
    // Reads what the kernel holds for it now, up to `most` bytes; the bytes read so far.
    size_t read(size_t most = std::numeric_limits<size_t>::max()) {
        char buffer[65536];
        for (ssize_t n; most > 0 && (n = ::recv(m_fd, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT)) > 0;) {
            m_got += static_cast<size_t>(n);
            most -= static_cast<size_t>(n);
        }
        return m_got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    size_t m_got = 0;
};

// The accepted socket of the peer from that address; null when there is none.
Socket* slotFrom(TcpChannel& channel, const std::string& address) {
    for (int i = 0; i < channel.listenCount(); ++i)
        if (Socket* socket = channel.TCPIPLISTEN(i);
            socket->state() == Socket::Connected && socket->remoteHostIP() == address)
            return socket;
    return nullptr;
}

// Far below its bound, a peer that takes nothing of what it holds while a line waits for its
// arrival (a look at what has left) is dropped once it took nothing for ten seconds, with one
// debug line that names it; meanwhile the file section can name it as what holds the wait. The
// peer beside it that reads everything stays, and what the dropped one had not taken no longer
// holds anyone back.
TEST_F(TcpChannelTest, APeerThatTakesNothingBelowItsBoundIsDroppedWhileALineWaitsForIt) {
    channel.setClock(&clock);
    const int port = freePort();
    serverMode(port);
    RawPeer reader(port, "127.0.0.1", 0);
    RawPeer silent(port, "127.0.0.2", 4096);
    ASSERT_TRUE(reader.connected() && silent.connected());
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    Socket* held = slotFrom(channel, "127.0.0.2");
    ASSERT_NE(held, nullptr);
    // Past what the kernel takes for it (megabytes on loopback), a little waits in the program.
    const std::string chunk(64 * 1024, 'x');
    for (int sends = 0; sends < 256 && held->unsentBytes() < 4 * chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    ASSERT_TRUE(waitUntil([&] {
        channel.room(); // hands the links what they take
        return reader.read() == channel.sent();
    }));
    ASSERT_GT(held->unsentBytes(), 0u) << "the kernel took everything: the peer holds nothing";
    ASSERT_LT(held->unsentBytes() + 2 * TcpChannel::kRoomHeadroom, TcpChannel::kMaxUnsent) << "below its bound";
    EXPECT_EQ(channel.holdUp(), "");

    EXPECT_LT(channel.left(), channel.sent()) << "a line waits for the silent peer";
    clock.advance(5);
    EXPECT_LT(channel.left(), channel.sent());
    channel.checkStalledPeers();
    EXPECT_NE(channel.holdUp().find("127.0.0.2 takes nothing"), std::string::npos) << channel.holdUp();
    EXPECT_EQ(channel.holdUp().find("127.0.0.1"), std::string::npos) << "the reader holds nobody back";
    clock.advance(4.5);
    channel.left();
    channel.checkStalledPeers();
    EXPECT_EQ(slotFrom(channel, "127.0.0.2"), held) << "nine and a half seconds";
    EXPECT_EQ(debugLines("took nothing"), 0);
    clock.advance(1);
    channel.left();
    channel.checkStalledPeers();
    EXPECT_EQ(slotFrom(channel, "127.0.0.2"), nullptr);
    EXPECT_EQ(debugLines("disconnected 127.0.0.2: it took nothing"), 1);
    EXPECT_EQ(status(), "01 CONNECTED");
    EXPECT_NE(slotFrom(channel, "127.0.0.1"), nullptr);
    EXPECT_EQ(channel.left(), channel.sent());
    EXPECT_EQ(channel.holdUp(), "");
    channel.checkStalledPeers();
    EXPECT_EQ(debugLines("took nothing"), 1) << "told once";
}

// What counts is what the peer takes, not what waits for it: a slow peer that takes a little at
// each look stays while a line waits for it, though more is sent to it than it takes and what it
// holds grows; and a peer that takes nothing stays while nobody waits for it.
TEST_F(TcpChannelTest, ASlowPeerStaysThoughWhatWaitsForItGrowsAndASilentOneWhileNobodyWaits) {
    channel.setClock(&clock);
    const int port = freePort();
    serverMode(port);
    RawPeer slow(port, "127.0.0.1", 4096);
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    Socket* slot = slotFrom(channel, "127.0.0.1");
    ASSERT_NE(slot, nullptr);
    const std::string chunk(64 * 1024, 'x');
    // Past what the kernel takes for it, a little waits in the program.
    for (int sends = 0; sends < 256 && slot->unsentBytes() < 4 * chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    size_t held = slot->unsentBytes();
    ASSERT_GT(held, 0u);
    for (int round = 0; round < 6; ++round) {
        const uint64_t taken = channel.sent() - slot->unsentBytes();
        // It reads a little; its link then takes a little more of what the program holds.
        const size_t before = slow.read(0);
        ASSERT_TRUE(waitUntil([&] {
            slow.read(8 * 1024 - (slow.read(0) - before));
            return channel.sent() - slot->unsentBytes() > taken;
        })) << "round "
            << round;
        // More is sent to it than it took: what it holds grows from look to look.
        while (slot->unsentBytes() <= held)
            ASSERT_TRUE(channel.send(chunk));
        held = slot->unsentBytes();
        ASSERT_LT(held + 2 * TcpChannel::kRoomHeadroom, TcpChannel::kMaxUnsent) << "round " << round;
        EXPECT_LT(channel.left(), channel.sent());
        channel.checkStalledPeers();
        clock.advance(9);
    }
    EXPECT_EQ(slotFrom(channel, "127.0.0.1"), slot);
    EXPECT_EQ(debugLines("took nothing"), 0);

    // It stops reading; nobody waits for what it holds: it stays, whatever the time.
    for (int k = 0; k < 6; ++k) {
        channel.checkStalledPeers();
        clock.advance(30);
    }
    EXPECT_EQ(slotFrom(channel, "127.0.0.1"), slot);
    EXPECT_EQ(debugLines("took nothing"), 0);
    EXPECT_EQ(channel.holdUp(), "");
}

// The same for an accepted peer: a questionnaire terminal past 1 MiB, its slot freed.
TEST_F(TcpChannelTest, AQuestionnaireTerminalThatDoesNotReadIsDisconnectedPastOneMebibyte) {
    TcpQuestionnaireHooks hooks;
    hooks.QST_RX_ANSWER = [](int, const std::string&) {};
    channel.setQuestionnaire(hooks);
    main.setValue("SW_Telnet_Qst", 1);
    const int port = freePort();
    serverMode(port);
    QTcpSocket terminal;
    terminal.setReadBufferSize(1);
    terminal.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    const std::string screen(64 * 1024, 's');
    int sends = 0;
    while (channel.send(screen) && sends < 1024)
        ++sends;
    EXPECT_LT(sends, 512);
    EXPECT_NE(channel.TCPIPLISTEN(0)->state(), Socket::Connected);
    EXPECT_EQ(status(), "00 CONNECTED");
    EXPECT_EQ(debugLines("waiting to be sent"), 1);
}

// A questionnaire terminal is read one small piece at a time, and not at all while its previous
// piece is being answered (a record handed over yields): its further keys wait in the link.
TEST_F(TcpChannelTest, AQuestionnaireTerminalIsReadOnePieceAtATime) {
    int depth = 0, deepest = 0;
    size_t largest = 0;
    std::string got;
    TcpQuestionnaireHooks hooks;
    hooks.answering = [&](int) { return depth > 0; }; // the questionnaire's guard
    hooks.QST_RX_ANSWER = [&](int, const std::string& text) {
        ++depth;
        deepest = std::max(deepest, depth);
        largest = std::max(largest, text.size());
        got += text;
        waitUntil([] { return false; }, 20); // the record's hand-over yields
        --depth;
    };
    channel.setQuestionnaire(hooks);
    main.setValue("SW_Telnet_Qst", 1);
    const int port = freePort();
    serverMode(port);
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    std::string keys;
    while (keys.size() < 64 * 1024)
        keys += "5\r6\r";
    terminal.write(keys.data(), static_cast<qint64>(keys.size()));
    ASSERT_TRUE(waitUntil(
        [&] {
            terminal.flush();
            channel.TIM_TX_TCP_Timer();
            return got.size() >= keys.size();
        },
        30000));
    EXPECT_EQ(got, keys);
    EXPECT_EQ(deepest, 1);
    EXPECT_LE(largest, tcp::kQuestionnaireRead);
}

// Peers that do not read are each dropped once their unsent output passes a bound of a few
// mebibytes, so 31 of them stay far from the memory 31 times a large bound would take; a peer
// that reads gets everything and stays.
TEST_F(TcpChannelTest, SilentPeersAreDroppedPastASmallBoundAndAReadingPeerStays) {
    const int port = freePort();
    serverMode(port);
    constexpr int kSilent = TcpChannel::kMaxClients - 1;
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->setReadBufferSize(1);
        silent.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    ASSERT_TRUE(waitUntil([&] { return status() == "31 CONNECTED"; }));
    QTcpSocket reader;
    reader.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    reader.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "32 CONNECTED"; }));
    const size_t kPerPeer = 4 * 1024 * 1024; // the most a peer that does not read may hold
    const std::string chunk(256 * 1024, 'o');
    size_t sent = 0, got = 0, most = 0;
    auto silentConnected = [&] {
        int n = 0;
        for (int i = 0; i < channel.listenCount(); ++i)
            if (channel.TCPIPLISTEN(i)->state() == Socket::Connected &&
                channel.TCPIPLISTEN(i)->remoteHostIP() == "127.0.0.1")
                ++n;
        return n;
    };
    for (int round = 0; round < 400 && silentConnected() > 0; ++round) {
        ASSERT_TRUE(channel.send(chunk));
        sent += chunk.size();
        size_t queued = 0;
        for (int i = 0; i < channel.listenCount(); ++i)
            queued += channel.TCPIPLISTEN(i)->unsentBytes();
        most = std::max(most, queued);
        if (most > kSilent * kPerPeer)
            break;
        ASSERT_TRUE(waitUntil([&] {
            got += static_cast<size_t>(reader.readAll().size());
            return got >= sent;
        }));
    }
    EXPECT_LE(most, kSilent * kPerPeer);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(reader.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(debugLines("waiting to be sent"), kSilent);
    EXPECT_EQ(status(), "01 CONNECTED");
}

} // namespace
